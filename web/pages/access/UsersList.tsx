// The list of local users, one card each: role, new password and status.
// The principal account's card offers no role nor status, and its password
// only to the principal session.
import type { PublicLocalUser, Session } from '../../access';
import { Pagination } from '../../ui/Pagination';
import { usePagination } from '../../ui/usePagination';
import { ROLES, USUARIOS_TEXTS, roleLabel, userScopeText } from './usuarios-texts';

interface UserActions {
  newPasswords: Readonly<Record<string, string>>;
  typeNewPassword: (userId: string, value: string) => void;
  onRoleChange: (user: PublicLocalUser, role: string) => Promise<void>;
  onToggle: (user: PublicLocalUser) => Promise<void>;
  onReset: (user: PublicLocalUser) => Promise<void>;
}

interface UsersListProps {
  users: PublicLocalUser[];
  loading: boolean;
  session: Session | null;
  actions: UserActions;
}

export function UsersList({ users, loading, session, actions }: UsersListProps) {
  const isPrincipalSession = session?.isSuperAdmin === true;
  const pager = usePagination(users, { itemsPerPage: 8 });
  return (
    <section className="usuarios-card usuarios-list" aria-label={USUARIOS_TEXTS.listTitle}>
      <h2>{USUARIOS_TEXTS.listTitle}</h2>
      <p className="usuarios-muted">{isPrincipalSession ? USUARIOS_TEXTS.listHintPrincipal : USUARIOS_TEXTS.listHint}</p>
      {loading && users.length === 0 ? (
        <p className="usuarios-muted">{USUARIOS_TEXTS.listLoading}</p>
      ) : users.length === 0 ? (
        <p className="usuarios-muted">{USUARIOS_TEXTS.listEmpty}</p>
      ) : (
        <div className="usuarios-user-list">
          {pager.paginatedItems.map((user) => (
            <UserCard key={user.id} user={user} own={session?.userId === user.id} principalSession={isPrincipalSession} actions={actions} />
          ))}
        </div>
      )}
      <Pagination pager={pager} itemLabelPlural={USUARIOS_TEXTS.pagerMany} />
    </section>
  );
}

/** The profile choice of a user, in the new-user form and on each card. */
export function RoleField({ name, value, onChange }: { name?: string; value: string; onChange: (role: string) => void }) {
  return (
    <label className="form-field">
      <span className="field-label">{USUARIOS_TEXTS.profile}</span>
      <select name={name} value={value} onChange={(e) => onChange(e.target.value)}>
        {ROLES.map((r) => (
          <option key={r} value={r}>
            {roleLabel(r)}
          </option>
        ))}
      </select>
    </label>
  );
}

interface UserCardProps {
  user: PublicLocalUser;
  own: boolean;
  principalSession: boolean;
  actions: UserActions;
}

function UserCard({ user, own, principalSession, actions }: UserCardProps) {
  const principal = user.isSuperAdmin === true;
  const name = user.email || user.username;
  const inactive = user.active === false;
  return (
    <article className="usuarios-user" data-user={name}>
      <div className="usuarios-user__head">
        <strong className="usuarios-user__email">{name}</strong>
        <span className={inactive ? 'usuarios-badge usuarios-badge--danger' : 'usuarios-badge usuarios-badge--success'}>
          {inactive ? USUARIOS_TEXTS.inactive : USUARIOS_TEXTS.active}
        </span>
        <span className="usuarios-badge">{principal ? USUARIOS_TEXTS.superAdmin : roleLabel(user.role)}</span>
        {own ? <span className="usuarios-badge usuarios-badge--info">{USUARIOS_TEXTS.currentSession}</span> : null}
      </div>
      <small className="usuarios-user__scope">{userScopeText(user)}</small>
      {principal ? <p className="usuarios-muted">{USUARIOS_TEXTS.principalNote}</p> : null}
      <div className="usuarios-user__controls">
        {!principal ? <RoleField value={user.role} onChange={(role) => void actions.onRoleChange(user, role)} /> : null}
        {!principal || principalSession ? (
          <div className="form-field">
            <span className="field-label">{USUARIOS_TEXTS.newPassword}</span>
            <div className="usuarios-inline">
              <input
                type="password"
                placeholder={USUARIOS_TEXTS.newPassword}
                aria-label={`${USUARIOS_TEXTS.newPassword} ${name}`}
                autoComplete="new-password"
                value={actions.newPasswords[user.id] ?? ''}
                onChange={(e) => actions.typeNewPassword(user.id, e.target.value)}
              />
              <button type="button" className="btn btn-secondary" onClick={() => void actions.onReset(user)}>
                {USUARIOS_TEXTS.resetPassword}
              </button>
            </div>
          </div>
        ) : null}
        {!principal ? (
          <div className="form-field">
            <span className="field-label">{USUARIOS_TEXTS.status}</span>
            <button type="button" className={inactive ? 'btn btn-primary' : 'btn btn-danger'} onClick={() => void actions.onToggle(user)}>
              {inactive ? USUARIOS_TEXTS.reactivate : USUARIOS_TEXTS.deactivate}
            </button>
          </div>
        ) : null}
      </div>
    </article>
  );
}
