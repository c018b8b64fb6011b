// The first start: the principal account gets its password before anyone
// can sign in. A second submit while one runs is ignored.
import { useState, type FormEvent } from 'react';
import { createPrincipalAccount } from '../../access';
import { LOGIN_PAGE_TEXTS, PRINCIPAL_LOGIN } from './login-texts';
import { PasswordField, newPasswordError } from './PasswordField';
import { useSubmitOnce } from '../../ui/useSubmitOnce';

export function FirstStartForm({ onDone }: { onDone: () => void }) {
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [error, setError] = useState('');
  const { busy: saving, run } = useSubmitOnce();

  const submit = (e: FormEvent) => {
    e.preventDefault();
    return run(async () => {
      setError('');
      const refused = newPasswordError(password, confirm);
      if (refused) return setError(refused);
      const result = await createPrincipalAccount(password);
      if (!result.success) {
        setError(result.error ?? LOGIN_PAGE_TEXTS.loginFailed);
        return;
      }
      onDone();
    });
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
      <PasswordField
        label={LOGIN_PAGE_TEXTS.passwordLabel}
        name="password"
        autoComplete="new-password"
        placeholder={LOGIN_PAGE_TEXTS.passwordPlaceholder}
        value={password}
        onChange={setPassword}
        autoFocus
      />
      <PasswordField
        label={LOGIN_PAGE_TEXTS.confirmLabel}
        name="confirm"
        autoComplete="new-password"
        placeholder={LOGIN_PAGE_TEXTS.confirmPlaceholder}
        value={confirm}
        onChange={setConfirm}
      />
      <button type="submit" className="btn btn-primary login-submit" disabled={saving}>
        {LOGIN_PAGE_TEXTS.firstStartSubmit}
      </button>
    </form>
  );
}
