// The boot: one ordered list of named steps, run by one runner.
//
//   1. synchronous preparation steps, each in its own guard (a throw skips
//      the rest of that step only);
//   2. the root lookup: without #root nothing is mounted and the splash stays;
//   3. the mount, at once: the login needs none of the awaited steps to show;
//   4. the after-render steps, each guarded;
//   5. the awaited steps, strictly one after another, each guarded, while
//      the login is already on screen;
//   6. the after-settled steps (the core preload), each guarded.
//
// A step without `run` is a slot: its owner is not built yet and fills it in
// one line when it is (the list keeps the order the whole boot needs).
//
// Easy to get wrong:
// - the session is cleared once per program start, not per page load: the
//   print route and a user's reload load the page again inside one run;
// - the login shows before the store identifier and the users are loaded:
//   the users' load is queued (`runAfter`) before the mount, so a sign-in
//   or a first password submitted meanwhile waits behind it, and the login
//   page waits for the same queue before it reads the store identifier;
// - the first start of a run opens at /login itself, not through the
//   signed-in area's guard, which would send a store without an identifier
//   yet to the store setup;
// - the awaited steps settle the store identifier the core preload is
//   scoped by, so the preload waits for them, then two frames, then idle;
// - the console is injected, so tests keep theirs while the boot silences
//   log, info and debug of the real one.
import type { ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { RouterProvider } from 'react-router';
import { AuthProvider, ensureDeviceId, hydrateDesktopIds, hydrateLocalUsersFromDesktopKv, logout } from '../access';
import {
  APP_START_MARK,
  RENDER_MARK,
  applyDiagnosticsAttribute,
  initPerfMonitor,
  installDiagnosticListeners,
  installErrorCapture,
  isDesktopApp,
  isDiagnosticsEnabled,
  logPersistenceSnapshot,
  markPerfOnce,
  markSinceStart,
} from '../diagnostics';
import { ErrorBoundary } from '../diagnostics/ErrorBoundary';
import { appWindow, hasHostBridge, hasSessionToken, hostSessionAlive, setSessionToken } from '../platform';
import { ToastHost, installSoundListeners, playSound } from '../ui';
import { DesktopUpdateStartupOverlay } from '../updates/DesktopUpdateStartupOverlay';
import { UpdateProvider } from '../updates/UpdateProvider';
import { storageGet, storageSet } from '../access/storage';
import { initAutoBackup, runBackupBeforeClose } from '../backup';
import { checkStoreAtStart, preloadCoreRepositories, registerDesktopPersistenceCloseGuard, runWhenIdle, setPersistenceSnapshotLogger } from '../data';
import { CloseBackupDialog } from './CloseBackupDialog';
import { StoreGoneDialog } from './StoreGoneDialog';
import { StoreIndexProgress } from './StoreIndexProgress';
import { connectShellDiagnosticSources } from './diagnostics-sources';
import { connectUsadosAttachments } from './usados-attachments';
import { loadShopFonts, removePreloadSplash } from './splash';
import type { BootPlan } from './boot-runner';
import { applyBrightness, applyDarkTheme, applyPerformanceMode, detectLowEndHardware, installKioskHardening } from '../ui/theme';

export { ROOT_MISSING_MESSAGE, runBoot, type BootPlan } from './boot-runner';

/** Session-storage mark of this program run's first boot (session storage ends with the process). */
export const SIGNED_OUT_MARK_KEY = 'kestrova:boot-signed-out';

const POST_HYDRATE_IDLE_TIMEOUT_MS = 1200;
const POST_HYDRATE_FALLBACK_MS = 400;

const noop = () => undefined;

/** Unless diagnostics are on, log, info and debug print nothing; warnings and errors stay. */
export function silenceConsole(target: Pick<Console, 'log' | 'info' | 'debug'>, diagnosticsOn: boolean): void {
  if (diagnosticsOn) return;
  target.log = noop;
  target.info = noop;
  target.debug = noop;
}

/** Clears the session at the first boot of a program run; reloads inside the run keep it while the host's session lives. */
export function signOutOncePerRun(signOut: () => void = logout): void {
  if (storageGet(SIGNED_OUT_MARK_KEY, 'session') === '1') {
    // A reload inside the run: the page keeps its session only while the
    // host still knows the token (it forgets it when the web process dies,
    // and this page is then the one loaded after it).
    if (!hasHostBridge()) return;
    if (!hasSessionToken()) {
      signOut();
      return;
    }
    void hostSessionAlive().then((alive) => {
      if (alive) return;
      setSessionToken(null);
      signOut();
      window.location.reload();
    });
    return;
  }
  signOut();
  storageSet(SIGNED_OUT_MARK_KEY, '1', 'session');
}

/** Where the host opens the start document, and where a program run starts. */
const START_DOCUMENT_PATHS: readonly string[] = ['/index.html', '/'];
const FIRST_PAGE_PATH = '/login';

/**
 * At the first boot of a program run the session is cleared, so the first
 * page is the login: the start address becomes /login before the router
 * reads it, instead of passing through the signed-in area and its guard. A
 * reload inside the run keeps its address. Runs before the router is made.
 */
export function openLoginAtFirstStart(win: Window = window): void {
  try {
    if (storageGet(SIGNED_OUT_MARK_KEY, 'session') === '1') return;
    const { pathname, search, hash } = win.location;
    if (!START_DOCUMENT_PATHS.includes(pathname)) return;
    win.history.replaceState(null, '', FIRST_PAGE_PATH + search + hash);
  } catch {
    // the guard still sends a signed-out start to the login
  }
}

function afterFrames(count: number, then: () => void): void {
  if (count <= 0) return then();
  requestAnimationFrame(() => afterFrames(count - 1, then));
}

interface BootTreeParts {
  router: ReactNode;
}

/** The component tree, outermost first. */
function BootTree({ router }: BootTreeParts) {
  return (
    <ErrorBoundary>
      <AuthProvider>
        <UpdateProvider closeTimeBackup={runBackupBeforeClose}>
          {router}
          <DesktopUpdateStartupOverlay />
          <CloseBackupDialog />
          <StoreGoneDialog />
          <StoreIndexProgress />
          <ToastHost />
        </UpdateProvider>
      </AuthProvider>
    </ErrorBoundary>
  );
}

interface DefaultPlanOptions {
  console: Pick<Console, 'log' | 'info' | 'debug'>;
  router: Parameters<typeof RouterProvider>[0]['router'];
  window?: Window;
}

export function createBootPlan({ console: target, router, window: win = window }: DefaultPlanOptions): BootPlan {
  return {
    steps: [
      { name: 'applyDarkTheme', run: applyDarkTheme },
      // The faces load while the tree is built; the splash waits for them.
      { name: 'loadShopFonts', run: () => void loadShopFonts() },
      {
        name: 'initPerfMonitor',
        run: () => {
          initPerfMonitor();
          markPerfOnce(APP_START_MARK);
        },
      },
      { name: 'applyBrightness', run: applyBrightness },
      { name: 'detectLowEndHardware', run: () => detectLowEndHardware() },
      { name: 'applyDiagnosticsAttribute', run: applyDiagnosticsAttribute },
      { name: 'installDiagnosticListeners', run: installDiagnosticListeners },
      { name: 'installSoundListeners', run: installSoundListeners },
      { name: 'silenceConsole', run: () => silenceConsole(target, isDiagnosticsEnabled()) },
      {
        name: 'directRenderFlag',
        run: () => {
          (win as unknown as { __kestrovaDirectRender?: boolean }).__kestrovaDirectRender = true;
        },
      },
      { name: 'applyPerformanceMode', run: applyPerformanceMode },
      {
        name: 'installKioskHardening',
        run: () => {
          if (!isDesktopApp()) return;
          installKioskHardening(win);
          installErrorCapture();
        },
      },
      { name: 'signOutOncePerRun', run: () => signOutOncePerRun() },
      { name: 'connectShellDiagnosticSources', run: connectShellDiagnosticSources },
      { name: 'connectUsadosAttachments', run: connectUsadosAttachments },
      { name: 'setPersistenceSnapshotLogger', run: () => setPersistenceSnapshotLogger(logPersistenceSnapshot) },
      {
        name: 'logPersistenceSnapshot on pagehide and beforeunload',
        run: () =>
          (['pagehide', 'beforeunload'] as const).forEach((reason) => win.addEventListener(reason, () => void logPersistenceSnapshot(reason))),
      },
    ],
    mount: (root) => {
      createRoot(root).render(<BootTree router={<RouterProvider router={router} />} />);
    },
    afterRender: [
      { name: 'removePreloadSplash', run: () => removePreloadSplash() },
      { name: 'renderMark', run: () => markSinceStart(RENDER_MARK) },
      {
        name: 'afterFirstFrame',
        run: () =>
          afterFrames(2, () => {
            try {
              playSound('startup');
            } catch {
              // a silent start
            }
            try {
              markSinceStart('first_frame');
            } catch {
              // marks are diagnostics only
            }
          }),
      },
    ],
    awaited: [
      { name: 'checkStoreAtStart', run: checkStoreAtStart },
      { name: 'ensureDeviceId', run: ensureDeviceId },
      { name: 'hydrateDesktopIds', run: hydrateDesktopIds },
      { name: 'hydrateLocalUsersFromDesktopKv', runAfter: (previous) => hydrateLocalUsersFromDesktopKv(previous) },
      { name: 'setWindowTheme', run: () => appWindow.setTheme('dark') },
      { name: 'registerDesktopPersistenceCloseGuard', run: () => registerDesktopPersistenceCloseGuard({ runBackupBeforeClose }) },
      { name: 'initAutoBackup', run: initAutoBackup },
    ],
    afterSettled: [
      {
        name: 'preloadCoreRepositories',
        run: () =>
          afterFrames(2, () =>
            runWhenIdle(
              () => {
                void logPersistenceSnapshot('post-hydrate');
                preloadCoreRepositories().catch(noop);
              },
              POST_HYDRATE_IDLE_TIMEOUT_MS,
              POST_HYDRATE_FALLBACK_MS,
            ),
          ),
      },
    ],
  };
}
