// The guard around every signed-in page. Each change of path, store status
// or required role starts a run; only the newest run may decide (an older
// one still waiting on its route list is ignored). Redirects replace the
// history entry and happen at most once per path. Once a page has been let
// in, later pages render at once and a refused path is replaced as soon as
// its run decides.
//
// Unlike `canAccessRoute`, the guard matches a role's routes as a plain text
// prefix ("/vendas-antigas" passes for "/vendas").

import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { ALWAYS_ALLOWED_ROUTES, ROLE_ROUTES, getRoleRoutesAsync, isPublicRoute, type Role } from './permissions';
import { ensureWizardFlag } from './prefs';
import { getCurrentSession } from './session';
import { useStoreStatus } from './useStoreStatus';
import { markPerfOnce, measurePerf } from '../diagnostics/perf';

export const GUARD_PATHS = {
  setup: '/configurar-loja',
  login: '/login',
  home: '/painel',
} as const;
export const GUARD_WAITING_TEXT = 'Carregando…';
const PRINCIPAL_ONLY_PREFIXES = ['/lojas', '/permissoes-loja'];

function markAuthReady(): void {
  markPerfOnce('auth_ready');
  measurePerf('app_start→auth_ready', 'app_start', 'auth_ready');
}

export function useRouteGuard(requireRole?: Role | string): { shown: boolean } {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const store = useStoreStatus();
  const [shown, setShown] = useState(false);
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
      setShown(true);
      if (mark) markAuthReady();
    };

    const decide = async () => {
      if (!shownForGood.current) setShown(false);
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

  return { shown: shown || shownForGood.current };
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

export default RouteGuard;
