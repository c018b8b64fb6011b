// The sign-in form's state and its submit: the fields start from the
// remembered user name (or a prefill handed over by the registration page),
// a submit signs in through web/access, plays the start-up animation and
// goes where the guard came from, else /painel.
//
// Easy to get wrong:
// - a second submit while one runs is ignored (useSubmitOnce: a ref, since two
//   clicks can land before a render);
// - the store identifier is the installation's own, never a form field;
// - a submit made while the start still loads the users waits for them.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { isValidStoreId, localUsersSettled, login, persistStoreId, resolveStoreId } from '../../access';
import { playSound } from '../../ui';
import { useSubmitOnce } from '../../ui/useSubmitOnce';
import { LOGIN_BOOT_SETTLE_MS, LOGIN_BOOT_TICK_MS, LOGIN_BOOT_TOTAL_MS, loginBootView, type LoginBootView } from './login-boot';
import { LOGIN_PAGE_TEXTS } from './login-texts';
import { forgetRememberedLogin, loadRememberedLogin, saveRememberedLogin } from './remembered-login';

interface LoginLocationState {
  from?: unknown;
  prefill?: { username?: unknown; password?: unknown; storeId?: unknown };
}

function nextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

async function twoFrames(): Promise<void> {
  await nextFrame();
  await nextFrame();
}

function wait(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function installationStoreId(): string {
  try {
    return String(resolveStoreId().storeId ?? '').trim();
  } catch {
    return '';
  }
}

function initialFields(state: LoginLocationState | null) {
  const remembered = loadRememberedLogin();
  let storeId = remembered.storeId;
  const installation = installationStoreId();
  if (!storeId && installation) storeId = installation;
  let { username } = remembered;
  let password = '';
  const prefill = state?.prefill;
  if (prefill && typeof prefill === 'object') {
    if (typeof prefill.username === 'string') username = prefill.username;
    if (typeof prefill.password === 'string') password = prefill.password;
    if (typeof prefill.storeId === 'string') storeId = prefill.storeId;
  }
  return { username, password, storeId, remember: remembered.remember };
}

export function useLoginForm() {
  const navigate = useNavigate();
  const location = useLocation();
  const state = (location.state ?? null) as LoginLocationState | null;

  const [initial] = useState(() => initialFields(state));
  const [username, setUsername] = useState(initial.username);
  const [password, setPassword] = useState(initial.password);
  const [remember, setRemember] = useState(initial.remember);
  const [error, setError] = useState('');
  const [boot, setBoot] = useState<LoginBootView | null>(null);
  const { busy, run } = useSubmitOnce();
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const runBootAnimation = async () => {
    const started = Date.now();
    setBoot(loginBootView(0));
    await new Promise<void>((resolve) => {
      const timer = setInterval(() => {
        const elapsed = Date.now() - started;
        if (elapsed >= LOGIN_BOOT_TOTAL_MS) {
          clearInterval(timer);
          resolve();
          return;
        }
        if (alive.current) setBoot(loginBootView(elapsed));
      }, LOGIN_BOOT_TICK_MS);
    });
    if (alive.current) setBoot(loginBootView(LOGIN_BOOT_TOTAL_MS));
    await wait(LOGIN_BOOT_SETTLE_MS);
    await twoFrames();
  };

  const signIn = async () => {
    setError('');
    setBoot(null);
    try {
      await twoFrames();
      // A submit made while the start still loads the store identifier and the users waits for them.
      await localUsersSettled();
      const storeId = installationStoreId();
      if (!isValidStoreId(storeId)) {
        setError(LOGIN_PAGE_TEXTS.invalidStore);
        return;
      }
      const result = await login(username, password, storeId);
      if (!result.success) {
        setError(result.error || LOGIN_PAGE_TEXTS.loginFailed);
        return;
      }
      persistStoreId(storeId, { reason: 'login-page-submit' });
      if (remember) saveRememberedLogin(username, storeId);
      else forgetRememberedLogin();
      playSound('success');
      await runBootAnimation();
      const from = typeof state?.from === 'string' && state.from ? state.from : '/painel';
      navigate(from, { replace: true });
    } finally {
      if (alive.current) setBoot(null);
    }
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    return run(signIn);
  };

  const toggleRemember = (checked: boolean) => {
    setRemember(checked);
    if (!checked) forgetRememberedLogin();
  };

  /** After the first start: the principal account signs in next, with an empty password. */
  const offerPrincipal = (user: string) => {
    setUsername(user);
    setPassword('');
  };

  return { username, setUsername, password, setPassword, remember, toggleRemember, error, setError, busy, boot, submit, offerPrincipal };
}

export type LoginForm = ReturnType<typeof useLoginForm>;
