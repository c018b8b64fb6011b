// The labelled password input of the access pages, with an optional button
// that shows what was typed, and the check a new password passes before it
// is sent (length, then the repeat). The services check the length again.
import { useState, type InputHTMLAttributes } from 'react';
import { MIN_PASSWORD_LENGTH } from '../../access';

export const PASSWORD_FIELD_TEXTS = {
  shortPassword: 'A senha precisa ter pelo menos 6 caracteres.',
  mismatch: 'As senhas nao coincidem.',
  show: 'Mostrar senha',
  hide: 'Ocultar senha',
} as const;

/** The page's message for a new password and its repeat, or null when both may be sent. */
export function newPasswordError(password: string, confirm: string): string | null {
  if (password.length < MIN_PASSWORD_LENGTH) return PASSWORD_FIELD_TEXTS.shortPassword;
  if (password !== confirm) return PASSWORD_FIELD_TEXTS.mismatch;
  return null;
}

// The field's, the label's and the input's class in each look.
const LOOKS = {
  login: ['login-field', undefined, 'form-input'],
  form: ['form-field', 'field-label', undefined],
  config: ['config-field', undefined, undefined],
} as const;

type InputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'type' | 'value' | 'onChange' | 'className'>;

interface PasswordFieldProps extends InputProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
  /** `login`: the sign-in and first-run forms; `form`: a form of the signed-in area; `config`: a settings card. */
  look?: keyof typeof LOOKS;
  /** Offers a button that shows and hides what was typed. */
  reveal?: boolean;
  /** The show/hide button is off while the form is busy; the input stays as it is. */
  revealDisabled?: boolean;
}

export function PasswordField({ label, value, onChange, look = 'login', reveal = false, revealDisabled, ...input }: PasswordFieldProps) {
  const [shown, setShown] = useState(false);
  const toggleLabel = shown ? PASSWORD_FIELD_TEXTS.hide : PASSWORD_FIELD_TEXTS.show;
  const [fieldClass, labelClass, inputClass] = LOOKS[look];
  const field = (
    <input {...input} className={inputClass} type={shown ? 'text' : 'password'} value={value} onChange={(e) => onChange(e.target.value)} />
  );
  return (
    <label className={fieldClass}>
      <span className={labelClass}>{label}</span>
      {reveal ? (
        <span className="input-with-action">
          {field}
          <button
            type="button"
            className="login-password-toggle"
            aria-label={toggleLabel}
            title={toggleLabel}
            disabled={revealDisabled}
            onClick={() => setShown((v) => !v)}
          >
            {shown ? '🙈' : '👁'}
          </button>
        </span>
      ) : (
        field
      )}
    </label>
  );
}
