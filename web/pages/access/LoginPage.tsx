// The login page (/login, outside the signed-in area). Thin: the rules live
// in web/access. At the very first start it asks for the principal
// account's password instead. After a successful login it plays a short
// start-up animation, then goes where the guard came from, else /painel.
//
// Easy to get wrong:
// - only the user name is ever remembered; the password keys are removed
//   whenever the remembered data is saved or loaded;
// - the store identifier is the installation's own, never a form field;
// - a second submit while one runs is ignored (a ref, not state: two clicks
//   can land before a render).
import { errorText } from '../../platform';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useLocation, useNavigate } from 'react-router';
import {
  createPrincipalAccount,
  hasPrincipalAccount,
  isValidStoreId,
  localUsersSettled,
  login,
  persistStoreId,
  resolveStoreId,
} from '../../access';
import { storageGet, storageRemove, storageSet } from '../../access/storage';
import { readScopedJson } from '../../data';
import { markSinceStart } from '../../diagnostics';
import { playSound } from '../../ui';
import { APP_BASE_VERSION } from '../../updates';
import { THEME_KEY } from '../../ui/theme';

export const REMEMBER_KEYS = {
  flag: 'kestrova-remember-login',
  email: 'kestrova-remember-email',
  storeId: 'kestrova-remember-store-id',
  password: 'kestrova-remember-password',
  legacyPassword: 'kestrova:remember-password',
  scopedFlag: 'remember-login',
  scopedEmail: 'remember-email',
} as const;

export const LOGIN_PAGE_TEXTS = {
  windowTitle: 'Kestrova PDV - Login',
  kicker: 'Desktop local · visual clássico',
  brandTitle: 'Kestrova PDV',
  brandSubtitle: 'Sistema de gestão comercial',
  brandText: 'Acesso local com foco em desempenho, clareza e uso simples no balcão.',
  cardTitle: 'Acesso local ao sistema',
  cardText: 'Entre com o usuário do computador desta loja. Seus dados permanecem salvos neste PC.',
  initialAccess: 'Acesso inicial:',
  userLabel: 'Usuário de acesso',
  userPlaceholder: 'Digite o usuário local',
  passwordLabel: 'Senha de acesso',
  passwordPlaceholder: 'Digite a senha local',
  showPassword: 'Mostrar senha',
  hidePassword: 'Ocultar senha',
  remember: 'Salvar usuário neste dispositivo',
  rememberHint: 'Somente o usuário é lembrado. A senha não fica salva.',
  submit: 'Entrar no sistema',
  busy: 'Carregando sistema...',
  resetPassword: 'Redefinir senha local',
  resetPasswordInfo:
    'No Desktop offline, a senha deve ser redefinida por um usuário administrador em Configurações > Usuários. Se perdeu o acesso admin, use a rotina de suporte/restauração local.',
  configure: 'Configurar sistema local',
  loadingTitle: 'Carregando sistema local',
  version: 'Versão',
  environment: 'Ambiente',
  production: 'Produção',
  invalidStore: 'Store ID interno inválido. Reinicie o app ou acione o suporte antes de vender.',
  loginFailed: 'Erro ao entrar.',
  firstStartTitle: 'Primeiro acesso',
  firstStartText: 'Defina a senha da conta principal deste computador. Ela dá acesso total ao sistema.',
  confirmLabel: 'Confirmar senha',
  confirmPlaceholder: 'Repita a senha',
  firstStartSubmit: 'Definir senha e continuar',
  shortPassword: 'A senha precisa ter pelo menos 6 caracteres.',
  mismatch: 'As senhas nao coincidem.',
  stepPrompt: 'PS C:\\Kestrova> ',
} as const;

export const PRINCIPAL_LOGIN = 'admin';
const MIN_PASSWORD_LENGTH = 6;

export const LOGIN_BOOT_STEPS = [
  'kestrova-auth --validar-credenciais',
  'sqlite-local-store --abrir-cofre',
  'pdv-session --preparar-painel',
  'desktop-shell --liberar-sistema',
] as const;
export const LOGIN_BOOT_TOTAL_MS = 3000;
export const LOGIN_BOOT_TICK_MS = 80;
export const LOGIN_BOOT_STEP_MS = 550;
export const LOGIN_BOOT_HOLD_PERCENT = 96;
export const LOGIN_BOOT_SETTLE_MS = 350;

export type StepMarker = 'ok' | '...' | '--';

export interface LoginBootView {
  percent: number;
  running: number;
}

/** The bar and the running step `elapsed` ms into the animation; the end shows 100 % and the last step. */
export function loginBootView(elapsed: number): LoginBootView {
  if (elapsed >= LOGIN_BOOT_TOTAL_MS) return { percent: 100, running: LOGIN_BOOT_STEPS.length - 1 };
  return {
    percent: Math.min(LOGIN_BOOT_HOLD_PERCENT, Math.round((elapsed / LOGIN_BOOT_TOTAL_MS) * LOGIN_BOOT_HOLD_PERCENT)),
    running: Math.floor(elapsed / LOGIN_BOOT_STEP_MS) % LOGIN_BOOT_STEPS.length,
  };
}

export function stepMarker(index: number, view: LoginBootView): StepMarker {
  if (view.percent >= 100 || view.percent >= Math.round((index + 1) * 25)) return 'ok';
  if (index === view.running) return '...';
  return '--';
}

// ------------------------------------------------------- remembered login

export interface RememberedLogin {
  remember: boolean;
  username: string;
  storeId: string;
}

function logRememberFailure(what: string): void {
  console.warn(`[RememberLogin] ${what}`);
}

function forgetPasswords(): void {
  storageRemove(REMEMBER_KEYS.password);
  storageRemove(REMEMBER_KEYS.legacyPassword);
}

export function loadRememberedLogin(): RememberedLogin {
  forgetPasswords();
  let flag = storageGet(REMEMBER_KEYS.flag);
  let email = storageGet(REMEMBER_KEYS.email);
  // Older versions kept these as store-scoped JSON: read once, move to the plain keys.
  try {
    if (flag !== 'true' && readScopedJson<boolean>(REMEMBER_KEYS.scopedFlag).data === true) {
      flag = 'true';
      if (!storageSet(REMEMBER_KEYS.flag, 'true')) logRememberFailure('não foi possível copiar a marca antiga');
    }
    if (!email?.trim()) {
      const legacy = readScopedJson<unknown>(REMEMBER_KEYS.scopedEmail).data;
      if (typeof legacy === 'string' && legacy.trim()) {
        email = legacy;
        if (!storageSet(REMEMBER_KEYS.email, legacy)) logRememberFailure('não foi possível copiar o usuário antigo');
      }
    }
  } catch (err) {
    logRememberFailure(errorText(err));
  }
  if (flag === 'true' && email && email.trim()) {
    return { remember: true, username: email, storeId: storageGet(REMEMBER_KEYS.storeId) ?? '' };
  }
  return { remember: false, username: PRINCIPAL_LOGIN, storeId: '' };
}

export function forgetRememberedLogin(): void {
  storageRemove(REMEMBER_KEYS.flag);
  storageRemove(REMEMBER_KEYS.email);
  storageRemove(REMEMBER_KEYS.storeId);
  storageRemove(REMEMBER_KEYS.password);
}

export function saveRememberedLogin(username: string, storeId: string): void {
  const ok = storageSet(REMEMBER_KEYS.email, username) && storageSet(REMEMBER_KEYS.flag, 'true');
  if (!ok) logRememberFailure('não foi possível salvar o usuário');
  storageRemove(REMEMBER_KEYS.password);
  if (storeId) storageSet(REMEMBER_KEYS.storeId, storeId);
  else storageRemove(REMEMBER_KEYS.storeId);
}

// ------------------------------------------------------------------ page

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

function FirstStartForm({ onDone }: { onDone: () => void }) {
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (savingRef.current) return;
    setError('');
    if (password.length < MIN_PASSWORD_LENGTH) return setError(LOGIN_PAGE_TEXTS.shortPassword);
    if (password !== confirm) return setError(LOGIN_PAGE_TEXTS.mismatch);
    savingRef.current = true;
    setSaving(true);
    try {
      const result = await createPrincipalAccount(password);
      if (!result.success) {
        setError(result.error ?? LOGIN_PAGE_TEXTS.loginFailed);
        return;
      }
      onDone();
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  return (
    <form className="login-form login-first-start" onSubmit={(e) => void submit(e)} noValidate>
      <h2 className="login-card__title">{LOGIN_PAGE_TEXTS.firstStartTitle}</h2>
      <p className="login-card__text">{LOGIN_PAGE_TEXTS.firstStartText}</p>
      {error && (
        <div className="login-alert" role="alert">
          {error}
        </div>
      )}
      <label className="login-field">
        <span>{LOGIN_PAGE_TEXTS.userLabel}</span>
        <input className="form-input" name="username" value={PRINCIPAL_LOGIN} readOnly />
      </label>
      <label className="login-field">
        <span>{LOGIN_PAGE_TEXTS.passwordLabel}</span>
        <input
          className="form-input"
          name="password"
          type="password"
          autoComplete="new-password"
          placeholder={LOGIN_PAGE_TEXTS.passwordPlaceholder}
          value={password}
          onChange={(e) => setPassword(e.target.value)}
          autoFocus
        />
      </label>
      <label className="login-field">
        <span>{LOGIN_PAGE_TEXTS.confirmLabel}</span>
        <input
          className="form-input"
          name="confirm"
          type="password"
          autoComplete="new-password"
          placeholder={LOGIN_PAGE_TEXTS.confirmPlaceholder}
          value={confirm}
          onChange={(e) => setConfirm(e.target.value)}
        />
      </label>
      <button type="submit" className="btn btn-primary login-submit" disabled={saving}>
        {LOGIN_PAGE_TEXTS.firstStartSubmit}
      </button>
    </form>
  );
}

function BootPanel({ view }: { view: LoginBootView }) {
  return (
    <div className="login-boot" role="status">
      <div className="login-boot__head">
        <span>{LOGIN_PAGE_TEXTS.loadingTitle}</span>
        <span className="login-boot__percent">{view.percent}%</span>
      </div>
      <div className="login-boot__bar">
        <div className="login-boot__fill" style={{ width: `${view.percent}%` }} />
      </div>
      <ol className="login-boot__steps">
        {LOGIN_BOOT_STEPS.map((step, i) => {
          const marker = stepMarker(i, view);
          return (
            <li key={step} className="login-boot__step" data-marker={marker}>
              <span className="login-boot__line">
                {LOGIN_PAGE_TEXTS.stepPrompt}
                {step}
              </span>
              <span className="login-boot__marker">{marker}</span>
            </li>
          );
        })}
      </ol>
    </div>
  );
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

  const [firstStart, setFirstStart] = useState(() => {
    try {
      return !hasPrincipalAccount();
    } catch {
      return false;
    }
  });
  const [username, setUsername] = useState(initial.username);
  const [password, setPassword] = useState(initial.password);
  const [remember, setRemember] = useState(initial.remember);
  const [showPassword, setShowPassword] = useState(false);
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
        if (alive.current) setFirstStart(!hasPrincipalAccount());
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

  const toggleRemember = (checked: boolean) => {
    setRemember(checked);
    if (!checked) forgetRememberedLogin();
  };

  const passwordToggleLabel = showPassword ? LOGIN_PAGE_TEXTS.hidePassword : LOGIN_PAGE_TEXTS.showPassword;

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
          {firstStart ? (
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
              <label className="login-field">
                <span>{LOGIN_PAGE_TEXTS.passwordLabel}</span>
                <span className="input-with-action">
                  <input
                    className="form-input"
                    name="password"
                    type={showPassword ? 'text' : 'password'}
                    autoComplete="current-password"
                    placeholder={LOGIN_PAGE_TEXTS.passwordPlaceholder}
                    value={password}
                    onChange={(e) => setPassword(e.target.value)}
                    autoFocus
                  />
                  <button
                    type="button"
                    className="login-password-toggle"
                    aria-label={passwordToggleLabel}
                    title={passwordToggleLabel}
                    disabled={busy}
                    onClick={() => setShowPassword((v) => !v)}
                  >
                    {showPassword ? '🙈' : '👁'}
                  </button>
                </span>
              </label>
              <label className="login-remember">
                <input
                  type="checkbox"
                  name="remember"
                  checked={remember}
                  disabled={busy}
                  onChange={(e) => toggleRemember(e.target.checked)}
                />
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
                <button
                  type="button"
                  className="btn btn-secondary"
                  disabled={busy}
                  onClick={() => setError(LOGIN_PAGE_TEXTS.resetPasswordInfo)}
                >
                  {LOGIN_PAGE_TEXTS.resetPassword}
                </button>
                <button type="button" className="btn btn-secondary" disabled={busy} onClick={() => navigate('/configurar-loja')}>
                  {LOGIN_PAGE_TEXTS.configure}
                </button>
              </div>
              {boot && <BootPanel view={boot} />}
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
