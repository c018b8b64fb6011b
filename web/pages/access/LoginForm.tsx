// The sign-in form: user name, password, "remember", the submit with its busy
// dots, the two footer actions and the start-up animation panel. The state
// and the submit are `useLoginForm`'s; this only shows them.
import { useNavigate } from 'react-router';
import { LoginBootPanel } from './LoginBootPanel';
import { LOGIN_PAGE_TEXTS, PRINCIPAL_LOGIN } from './login-texts';
import { PasswordField } from './PasswordField';
import type { LoginForm as LoginFormState } from './useLoginForm';

export function LoginForm({ form }: { form: LoginFormState }) {
  const navigate = useNavigate();
  const { username, setUsername, password, setPassword, remember, toggleRemember, error, setError, busy, boot, submit } = form;

  return (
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
  );
}
