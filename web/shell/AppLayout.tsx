// The element of the "/" route: every signed-in page stands inside it, under
// the route guard and the company provider, with the menu its role may use.
//
// Easy to get wrong:
// - AuthProvider does not follow a sign-in made inside this page, so the
//   layout reads the session itself on every path change;
// - the menu is recomputed only when the user, the role or the store's route
//   rights change, never per render;
// - the navigation sound skips the first path of the layout's life, and
//   "private_shell" is marked once per page load;
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Outlet, useLocation } from 'react-router';
import { RouteGuard, getCurrentSession, onStoreAccessChange } from '../access';
import { CompanyProvider } from '../access/CompanyProvider';
import { markPerfOnce, measurePerf } from '../diagnostics';
import { playSound } from '../ui/sounds';
import { markRouteNoticesRead } from './attention';
import { AttentionQuickButtons } from './AttentionQuickButtons';
import { useAttention } from './useAttention';
import { BottomNav } from './BottomNav';
import { ClassicStatusBar } from './ClassicStatusBar';
import { visibleMenuSections } from './menu';
import { MobileDrawer } from './MobileDrawer';
import { PageModuleErrorBoundary } from './PageModuleErrorBoundary';
import { Sidebar } from './Sidebar';
import { Topbar } from './Topbar';
import { useBackupMark } from './useBackupMark';
import { useShellWarmUp } from './useShellWarmUp';
import { useWidthClass } from './useWidthClass';
import { useHasUpdate } from '../updates/UpdateProvider';
import { WelcomeAfterLoginModal } from './WelcomeAfterLoginModal';

const PRIVATE_SHELL_MARK = 'private_shell';
const AUTH_READY_MARK = 'auth_ready';

/** The update provider's mark on the menu entry while something newer is known. */
const UPDATE_MARK = { text: '●', label: 'Atualização disponível' } as const;

const LAYOUTLESS_PREFIXES = ['/login', '/setup', '/configurar-loja', '/s/'];

function isLayoutlessPath(path: string): boolean {
  return path === '/' || LAYOUTLESS_PREFIXES.some((p) => path.startsWith(p));
}

function SignedInLayout() {
  const { pathname } = useLocation();
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the session is read again on each navigation
  const session = useMemo(() => getCurrentSession(), [pathname]);
  const [accessVersion, setAccessVersion] = useState(0);
  useEffect(() => onStoreAccessChange(() => setAccessVersion((v) => v + 1)), []);
  const userId = session?.userId ?? null;
  const role = session?.role ?? null;
  // eslint-disable-next-line react-hooks/exhaustive-deps -- a new user or a change of the store's rights redraws the menu
  const sections = useMemo(() => visibleMenuSections(role), [userId, role, accessVersion]);

  const widthClass = useWidthClass();
  const desktop = widthClass === 'desktop';
  const [drawerOpen, setDrawerOpen] = useState(false);
  useEffect(() => {
    if (desktop) setDrawerOpen(false);
  }, [desktop]);

  useEffect(() => {
    markPerfOnce(PRIVATE_SHELL_MARK);
    measurePerf(`${AUTH_READY_MARK}→${PRIVATE_SHELL_MARK}`, AUTH_READY_MARK, PRIVATE_SHELL_MARK);
  }, []);

  const attention = useAttention();
  const attentionFor = useCallback((path: string) => attention.byPath[path] ?? null, [attention]);

  const firstPath = useRef(true);
  useEffect(() => {
    setDrawerOpen(false);
    try {
      markRouteNoticesRead(pathname);
    } catch {
      // notices are bookkeeping only
    }
    if (firstPath.current) {
      firstPath.current = false;
      return;
    }
    playSound('navigation');
  }, [pathname]);

  const backupMarks = useBackupMark();
  const hasUpdate = useHasUpdate();
  const itemMarks = useMemo(() => (hasUpdate ? { ...backupMarks, '/atualizacoes': UPDATE_MARK } : backupMarks), [backupMarks, hasUpdate]);

  const toggleDrawer = useCallback(() => setDrawerOpen((o) => !o), []);
  const closeDrawer = useCallback(() => setDrawerOpen(false), []);

  return (
    <div className={`app app--${widthClass}`}>
      <Topbar onMenuToggle={toggleDrawer} widthClass={widthClass} quickButtons={<AttentionQuickButtons summary={attention} />} />
      <WelcomeAfterLoginModal session={session} />
      <div className="app-container">
        {desktop ? (
          <Sidebar sections={sections} role={role} itemMarks={itemMarks} attentionFor={attentionFor} />
        ) : drawerOpen ? (
          <MobileDrawer onClose={closeDrawer} sections={sections} itemMarks={itemMarks} />
        ) : null}
        <main className={desktop ? 'main-content with-sidebar' : 'main-content'}>
          <PageModuleErrorBoundary>
            <Outlet />
          </PageModuleErrorBoundary>
        </main>
        {widthClass === 'mobile' ? <BottomNav onOpenMenu={toggleDrawer} /> : null}
      </div>
      <ClassicStatusBar />
    </div>
  );
}

export function AppLayout() {
  useShellWarmUp();
  const { pathname } = useLocation();
  if (isLayoutlessPath(pathname)) {
    return (
      <PageModuleErrorBoundary>
        <Outlet />
      </PageModuleErrorBoundary>
    );
  }
  return (
    <RouteGuard>
      <CompanyProvider>
        <SignedInLayout />
      </CompanyProvider>
    </RouteGuard>
  );
}
