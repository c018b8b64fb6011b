// The guard around every signed-in page. Each change of path, store status
// or required role starts a run; only the newest run may decide (an older
// one still waiting on its route list is ignored). Redirects replace the
// history entry and happen at most once per path.
//
// Easy to get wrong: nothing of a page may render before the guard has
// decided on its path, not even for a frame (an administrator page opened
// by a technician's click would show its buttons until the run ends). A
// path renders once its own run let it in; after the first page, a path the
// session's role plainly may open renders at once (the layout stays put),
// and any other path waits for its run.
//
// Unlike `canAccessRoute`, the guard matches a role's routes as a plain text
// prefix ("/vendas-antigas" passes for "/vendas").

import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { ALWAYS_ALLOWED_ROUTES, ROLE_ROUTES, getRoleRoutesAsync, isPublicRoute, type Role } from './permissions';
import { ensureWizardFlag } from './prefs';
import { getCurrentSession, type Session } from './session';
import { useStoreStatus } from './useStoreStatus';
import { markPerfOnce, measurePerf } from '../diagnostics/perf';

const GUARD_PATHS = {
  setup: '/configurar-loja',
  login: '/login',
  home: '/painel',
} as const;
const GUARD_WAITING_TEXT = 'Carregando…';
const PRINCIPAL_ONLY_PREFIXES = ['/lojas', '/permissoes-loja'];

function markAuthReady(): void {
  markPerfOnce('auth_ready');
  measurePerf('app_start→auth_ready', 'app_start', 'auth_ready');
}

/**
 * The run's answer where it needs nothing asynchronous: may this session
 * plainly open this path? False whenever the run could refuse it.
 */
function plainlyAllowed(path: string, session: Session | null, storeId: string | null, requireRole?: string): boolean {
  const isPublic = isPublicRoute(path);
  if (!storeId && !isPublic) return false;
  if (!session) return isPublic;
  if (path === GUARD_PATHS.login) return false;
  if (requireRole && session.role !== requireRole) return false;
  if (session.isSuperAdmin === true && PRINCIPAL_ONLY_PREFIXES.some((p) => path.startsWith(p))) return true;
  const routes = ROLE_ROUTES[session.role as Role] ?? [];
  return ALWAYS_ALLOWED_ROUTES.includes(path) || routes.some((r) => path.startsWith(r)) || isPublic;
}

function useRouteGuard(requireRole?: Role | string): { shown: boolean } {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const store = useStoreStatus();
  const [letInPath, setLetInPath] = useState<string | null>(null);
  const shownForGood = useRef(false);
  const redirected = useRef(false);
  const runs = useRef(0);

  useEffect(() => {
    redirected.current = false;
  }, [pathname]);

  useEffect(() => {
    const run = ++runs.current;
    const newest = () => run === runs.current;
    const path = pathname;

    const redirect = (to: string, state?: unknown) => {
      if (!newest() || redirected.current) return;
      redirected.current = true;
      navigate(to, { replace: true, state });
    };
    const letIn = (mark: boolean) => {
      if (!newest()) return;
      shownForGood.current = true;
      setLetInPath(path);
      if (mark) markAuthReady();
    };

    const decide = async () => {
      ensureWizardFlag();
      if (store.status === 'loading') return;
      const isPublic = isPublicRoute(path);
      if (!store.storeId && !isPublic) return redirect(GUARD_PATHS.setup);
      const session = getCurrentSession();
      if (!session && !isPublic) return redirect(GUARD_PATHS.login, { from: path });
      if (session && path === GUARD_PATHS.login) return redirect(GUARD_PATHS.home);
      if (requireRole && session?.role !== requireRole) return redirect(GUARD_PATHS.home);
      if (session) {
        if (session.isSuperAdmin === true && PRINCIPAL_ONLY_PREFIXES.some((p) => path.startsWith(p))) return letIn(false);
        let routes = await getRoleRoutesAsync(session.role, store.storeId ?? session.storeId);
        if (!newest()) return;
        if (routes.length === 0) routes = [...(ROLE_ROUTES[session.role as Role] ?? [])];
        const allowed = ALWAYS_ALLOWED_ROUTES.includes(path) || routes.some((r) => path.startsWith(r)) || isPublic;
        if (!allowed) return redirect(GUARD_PATHS.home);
      }
      letIn(true);
    };

    decide().catch(() => {
      // A failed run leaves the waiting row; the next run decides.
    });
  }, [pathname, store.status, store.storeId, requireRole, navigate]);

  const shown = letInPath === pathname || (shownForGood.current && plainlyAllowed(pathname, getCurrentSession(), store.storeId, requireRole));
  return { shown };
}

function WaitingRow() {
  return (
    <div
      className="route-guard-waiting"
      role="status"
      style={{ display: 'flex', alignItems: 'center', gap: 10, padding: 18, color: 'var(--text-secondary)' }}
    >
      <span
        className="route-guard-spinner"
        aria-hidden="true"
        style={{
          width: 14,
          height: 14,
          boxSizing: 'border-box',
          borderRadius: '50%',
          border: '2px solid var(--text)',
          borderTopColor: 'transparent',
        }}
      />
      {GUARD_WAITING_TEXT}
    </div>
  );
}

export function RouteGuard({ children, requireRole }: { children?: ReactNode; requireRole?: Role | string }) {
  const { shown } = useRouteGuard(requireRole);
  return shown ? <>{children}</> : <WaitingRow />;
}
