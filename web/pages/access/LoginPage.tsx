// The login page (/login, outside the signed-in area). Thin: the rules live
// in web/access. At the very first start it asks for the principal
// account's password instead. After a successful login it plays a short
// start-up animation, then goes where the guard came from, else /painel.
//
// Easy to get wrong:
// - only the user name is ever remembered (remembered-login.ts);
// - the store identifier is the installation's own, never a form field;
// - a second submit while one runs is ignored (a ref, not state: two clicks
//   can land before a render);
// - a store the start could not read (a full or closed disk) shows why and
//   what to do, never the first-access form.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { hasPrincipalAccount, isValidStoreId, localUsersSettled, login, persistStoreId, resolveStoreId } from '../../access';
import { storageGet } from '../../access/storage';
import { forgetStoreLost, STORAGE_START_TEXTS, storageStartFault, type StorageFault } from '../../data';
import { markSinceStart } from '../../diagnostics';
import { playSound } from '../../ui';
import { APP_BASE_VERSION } from '../../updates';
import { THEME_KEY } from '../../ui/theme';
import { FirstStartForm } from './FirstStartForm';
import { LOGIN_BOOT_SETTLE_MS, LOGIN_BOOT_TICK_MS, LOGIN_BOOT_TOTAL_MS, loginBootView, type LoginBootView } from './login-boot';
import { LoginBootPanel } from './LoginBootPanel';
import { LOGIN_PAGE_TEXTS, PRINCIPAL_LOGIN } from './login-texts';
import { PasswordField } from './PasswordField';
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

function applyStoredTheme(): void {
  try {
    const theme = storageGet(THEME_KEY) === 'light' ? 'light' : 'dark';
    document.documentElement.setAttribute('data-theme', theme);
  } catch {
    // the start document already set dark
  }
}

function installationStoreId(): string {
  try {
    return String(resolveStoreId().storeId ?? '').trim();
  } catch {
    return '';
  }
}

export function LoginPage() {
  const navigate = useNavigate();
  const location = useLocation();
  const state = (location.state ?? null) as LoginLocationState | null;

  const [initial] = useState(() => {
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
  });

  // A store that could not be read at start is never a first start.
  const [startFault, setStartFault] = useState<StorageFault | null>(storageStartFault);
  const [firstStart, setFirstStart] = useState(() => {
    try {
      return storageStartFault() === null && !hasPrincipalAccount();
    } catch {
      return false;
    }
  });
  const [username, setUsername] = useState(initial.username);
  const [password, setPassword] = useState(initial.password);
  const [remember, setRemember] = useState(initial.remember);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [boot, setBoot] = useState<LoginBootView | null>(null);
  const busyRef = useRef(false);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    applyStoredTheme();
    let second = 0;
    const first = requestAnimationFrame(() => {
      markSinceStart('login_visible');
      second = requestAnimationFrame(() => markSinceStart('login_interactive'));
    });
    return () => {
      alive.current = false;
      cancelAnimationFrame(first);
      if (second) cancelAnimationFrame(second);
    };
  }, []);

  // At start the page shows before the users are loaded; the form follows them.
  useEffect(() => {
    localUsersSettled()
      .then(() => {
        if (!alive.current) return;
        const fault = storageStartFault();
        setStartFault(fault);
        setFirstStart(fault === null && !hasPrincipalAccount());
      })
      .catch(() => undefined);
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

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busyRef.current) return;
    busyRef.current = true;
    setError('');
    setBoot(null);
    setBusy(true);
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
      busyRef.current = false;
      if (alive.current) {
        setBoot(null);
        setBusy(false);
      }
    }
  };

  // The shop read that its data vanished and starts over (to restore a backup).
  const startAnew = async () => {
    try {
      await forgetStoreLost();
    } catch {
      return; // the note stays: the next start says it again
    }
    setStartFault(null);
    setFirstStart(!hasPrincipalAccount());
  };

  const toggleRemember = (checked: boolean) => {
    setRemember(checked);
    if (!checked) forgetRememberedLogin();
  };

  return (
    <div className="login-page">
      <div className="login-titlebar">
        <img className="login-titlebar__icon" src="/icons/favicon-32.png" alt="" width={16} height={16} />
        <span>{LOGIN_PAGE_TEXTS.windowTitle}</span>
      </div>
      <div className="login-main">
        <section className="login-brand">
          <span className="login-brand__kicker">{LOGIN_PAGE_TEXTS.kicker}</span>
          <img className="login-brand__icon" src="/icons/icon-192.png" alt="" width={72} height={72} />
          <h1 className="login-brand__title">{LOGIN_PAGE_TEXTS.brandTitle}</h1>
          <p className="login-brand__subtitle">{LOGIN_PAGE_TEXTS.brandSubtitle}</p>
          <p className="login-brand__text">{LOGIN_PAGE_TEXTS.brandText}</p>
        </section>
        <section className="login-card">
          {startFault ? (
            <div className="login-form">
              <h2 className="login-card__title">{STORAGE_START_TEXTS.title}</h2>
              <div className="login-alert" role="alert">
                {STORAGE_START_TEXTS[startFault]}
              </div>
              {startFault === 'gone' && (
                <button type="button" className="btn btn-secondary" onClick={() => void startAnew()}>
                  {STORAGE_START_TEXTS.startAnew}
                </button>
              )}
            </div>
          ) : firstStart ? (
            <FirstStartForm
              onDone={() => {
                setFirstStart(false);
                setUsername(PRINCIPAL_LOGIN);
                setPassword('');
              }}
            />
          ) : (
            <form className="login-form" onSubmit={(e) => void submit(e)} noValidate>
              <h2 className="login-card__title">{LOGIN_PAGE_TEXTS.cardTitle}</h2>
              <p className="login-card__text">{LOGIN_PAGE_TEXTS.cardText}</p>
              <p className="login-card__hint">
                {LOGIN_PAGE_TEXTS.initialAccess} <strong>{PRINCIPAL_LOGIN}</strong>
              </p>
              {error && (
                <div className="login-alert" role="alert">
                  {error}
                </div>
              )}
              <label className="login-field">
                <span>{LOGIN_PAGE_TEXTS.userLabel}</span>
                <input
                  className="form-input"
                  name="username"
                  autoComplete="username"
                  placeholder={LOGIN_PAGE_TEXTS.userPlaceholder}
                  value={username}
                  onChange={(e) => setUsername(e.target.value)}
                />
              </label>
              <PasswordField
                label={LOGIN_PAGE_TEXTS.passwordLabel}
                name="password"
                autoComplete="current-password"
                placeholder={LOGIN_PAGE_TEXTS.passwordPlaceholder}
                value={password}
                onChange={setPassword}
                autoFocus
                reveal
                revealDisabled={busy}
              />
              <label className="login-remember">
                <input type="checkbox" name="remember" checked={remember} disabled={busy} onChange={(e) => toggleRemember(e.target.checked)} />
                <span>
                  <strong>{LOGIN_PAGE_TEXTS.remember}</strong>
                  <small>{LOGIN_PAGE_TEXTS.rememberHint}</small>
                </span>
              </label>
              <button type="submit" className="btn btn-primary login-submit" aria-busy={busy}>
                {busy ? (
                  <>
                    {LOGIN_PAGE_TEXTS.busy}
                    <span className="login-dots" aria-hidden="true">
                      {[0, 1, 2, 3, 4].map((i) => (
                        <span key={i} className="login-dots__dot" />
                      ))}
                    </span>
                  </>
                ) : (
                  LOGIN_PAGE_TEXTS.submit
                )}
              </button>
              <div className="login-footer-actions">
                <button type="button" className="btn btn-secondary" disabled={busy} onClick={() => setError(LOGIN_PAGE_TEXTS.resetPasswordInfo)}>
                  {LOGIN_PAGE_TEXTS.resetPassword}
                </button>
                <button type="button" className="btn btn-secondary" disabled={busy} onClick={() => navigate('/configurar-loja')}>
                  {LOGIN_PAGE_TEXTS.configure}
                </button>
              </div>
              {boot && <LoginBootPanel view={boot} />}
            </form>
          )}
        </section>
      </div>
      <footer className="login-statusbar">
        <span>
          {LOGIN_PAGE_TEXTS.version} <strong>{APP_BASE_VERSION}</strong>
        </span>
        <span>
          {LOGIN_PAGE_TEXTS.environment} <strong>{LOGIN_PAGE_TEXTS.production}</strong>
        </span>
      </footer>
    </div>
  );
}

export default LoginPage;
