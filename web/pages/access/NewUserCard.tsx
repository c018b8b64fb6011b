// The form that creates a local user in the signed-in store, with the help
// text of the chosen role.
import type { FormEvent } from 'react';
import { PasswordField } from './PasswordField';
import type { NewUserForm } from './useUsuarios';
import { RoleField } from './UsersList';
import { ROLE_HELP, USUARIOS_TEXTS } from './usuarios-texts';

interface NewUserCardProps {
  principalSession: boolean;
  form: NewUserForm;
  setForm: (update: (form: NewUserForm) => NewUserForm) => void;
  creating: boolean;
  onCreate: (e: FormEvent) => Promise<void>;
}

export function NewUserCard({ principalSession, form, setForm, creating, onCreate }: NewUserCardProps) {
  const help = ROLE_HELP[form.role];
  return (
    <section className="usuarios-card usuarios-new">
      <h2>{USUARIOS_TEXTS.newTitle}</h2>
      <p className="usuarios-muted">{principalSession ? USUARIOS_TEXTS.newHintPrincipal : USUARIOS_TEXTS.newHint}</p>
      <form className="usuarios-form" onSubmit={(e) => void onCreate(e)} noValidate>
        <label className="form-field">
          <span className="field-label">{USUARIOS_TEXTS.email}</span>
          <input
            type="email"
            name="email"
            value={form.email}
            placeholder={USUARIOS_TEXTS.emailPlaceholder}
            autoComplete="off"
            onChange={(e) => setForm((f) => ({ ...f, email: e.target.value }))}
          />
        </label>
        <RoleField name="role" value={form.role} onChange={(role) => setForm((f) => ({ ...f, role }))} />
        <PasswordField
          look="form"
          label={USUARIOS_TEXTS.initialPassword}
          name="password"
          value={form.password}
          placeholder={USUARIOS_TEXTS.passwordPlaceholder}
          autoComplete="new-password"
          onChange={(password) => setForm((f) => ({ ...f, password }))}
        />
        {help ? (
          <div className={`usuarios-role-help usuarios-role-help--${help.tone}`}>
            <strong>{help.title}</strong>
            <p>{help.description}</p>
            {form.role === 'admin' ? <p>{USUARIOS_TEXTS.adminExtra}</p> : null}
          </div>
        ) : null}
        <button type="submit" className="btn btn-primary" disabled={creating}>
          {creating ? USUARIOS_TEXTS.creating : USUARIOS_TEXTS.create}
        </button>
      </form>
    </section>
  );
}
