// /usuarios: the local users of the signed-in scope, their roles, status and
// passwords, and the route rights of the roles. The rules live in the access
// services; this page only asks and shows their answers.
//
// Easy to get wrong: the page's own checks word their toasts differently from
// the services ("Informe um e-mail válido." here, the service's unaccented
// text when it refuses); the route editor's count includes /autoajuda, which
// has no menu item; saving route rights is refused in this local system, and
// the rights in force stay those of the role table. The menu comes in as a
// property from the route (the page table), which a page never imports.
import { useMemo } from 'react';
import { RouteGuard, getCurrentSession, type Session } from '../../access';
import { PageHeader } from '../../ui/PageHeader';
import { NewUserCard } from './NewUserCard';
import { RouteRightsCard, type MenuArea } from './RouteRightsCard';
import { UsersList } from './UsersList';
import { useUsuarios } from './useUsuarios';
import { USUARIOS_TEXTS, roleLabel, sessionScopeText } from './usuarios-texts';

interface UsuariosPageProps {
  /** The menu's sections, in order, whose areas the route editor offers. */
  menuSections: readonly MenuArea[];
}

const NOTES = [
  [USUARIOS_TEXTS.routesNoteTitle, USUARIOS_TEXTS.routesNoteText],
  [USUARIOS_TEXTS.actionsNoteTitle, USUARIOS_TEXTS.actionsNoteText],
  [USUARIOS_TEXTS.adminNoteTitle, USUARIOS_TEXTS.adminNoteText],
] as const;

function CurrentAccountCard({ session }: { session: Session | null }) {
  const principal = session?.isSuperAdmin === true;
  return (
    <section className="usuarios-card usuarios-current">
      <h2>{USUARIOS_TEXTS.currentTitle}</h2>
      <p className="usuarios-muted">{USUARIOS_TEXTS.currentHint}</p>
      {session ? (
        <dl className="usuarios-facts">
          <div>
            <dt>{USUARIOS_TEXTS.email}</dt>
            <dd>{session.email || session.username}</dd>
          </div>
          <div>
            <dt>{USUARIOS_TEXTS.profile}</dt>
            <dd>{principal ? USUARIOS_TEXTS.superAdmin : roleLabel(session.role)}</dd>
          </div>
          <div>
            <dt>{USUARIOS_TEXTS.scope}</dt>
            <dd>{sessionScopeText(session)}</dd>
          </div>
        </dl>
      ) : null}
    </section>
  );
}

function ModeCards() {
  return (
    <>
      <div className="usuarios-mode-grid">
        <section className="usuarios-card">
          <small className="usuarios-kicker">{USUARIOS_TEXTS.modeKicker}</small>
          <h3>{USUARIOS_TEXTS.modeTitle}</h3>
          <p>{USUARIOS_TEXTS.modeText}</p>
        </section>
        <section className="usuarios-card">
          <small className="usuarios-kicker">{USUARIOS_TEXTS.protectionKicker}</small>
          <h3>{USUARIOS_TEXTS.protectionTitle}</h3>
          <p>{USUARIOS_TEXTS.protectionText}</p>
        </section>
      </div>
      <section className="usuarios-card usuarios-security">
        <div className="usuarios-card__head">
          <div>
            <h2>{USUARIOS_TEXTS.securityTitle}</h2>
            <p className="usuarios-muted">{USUARIOS_TEXTS.securityText}</p>
          </div>
          <span className="usuarios-badge usuarios-badge--success">{USUARIOS_TEXTS.securityBadge}</span>
        </div>
        <div className="usuarios-notes">
          {NOTES.map(([title, text]) => (
            <div key={title} className="usuarios-note">
              <strong>{title}</strong>
              <p>{text}</p>
            </div>
          ))}
        </div>
      </section>
    </>
  );
}

function UsuariosContent({ menuSections }: UsuariosPageProps) {
  const session = useMemo(() => getCurrentSession(), []);
  const principalSession = session?.isSuperAdmin === true;
  const users = useUsuarios(session);

  return (
    <div className="usuarios-page">
      <PageHeader
        kicker={USUARIOS_TEXTS.kicker}
        title={principalSession ? USUARIOS_TEXTS.titlePrincipal : USUARIOS_TEXTS.title}
        subtitle={USUARIOS_TEXTS.subtitle}
      />
      <CurrentAccountCard session={session} />
      <ModeCards />
      <RouteRightsCard session={session} menuSections={menuSections} />
      <NewUserCard
        principalSession={principalSession}
        form={users.form}
        setForm={users.setForm}
        creating={users.creating}
        onCreate={users.onCreate}
      />
      <UsersList users={users.users} loading={users.loadingUsers} session={session} actions={users} />
    </div>
  );
}

export function UsuariosPage({ menuSections }: UsuariosPageProps) {
  return (
    <RouteGuard requireRole="admin">
      <UsuariosContent menuSections={menuSections} />
    </RouteGuard>
  );
}
