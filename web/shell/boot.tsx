// The boot: one ordered list of named steps, run by one runner.
//
//   1. synchronous preparation steps, each in its own guard (a throw skips
//      the rest of that step only);
//   2. the root lookup: without #root nothing is mounted and the splash stays;
//   3. the awaited steps, strictly one after another, each guarded;
//   4. the mount;
//   5. the after-render steps, each guarded.
//
// A step without `run` is a slot: its owner is not built yet and fills it in
// one line when it is (the list keeps the order the whole boot needs).
//
// Easy to get wrong:
// - the session is cleared once per program start, not per page load: the
//   print route and a user's reload load the page again inside one run;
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
import { appWindow } from '../platform';
import { ToastHost, installSoundListeners, playSound } from '../ui';
import { DesktopUpdateStartupOverlay } from '../updates/DesktopUpdateStartupOverlay';
import { UpdateProvider } from '../updates/UpdateProvider';
import { storageGet, storageSet } from '../access/storage';
import { initAutoBackup, runBackupBeforeClose } from '../backup';
import {
  preloadCoreRepositories,
  registerDesktopPersistenceCloseGuard,
  runWhenIdle,
  setPersistenceSnapshotLogger,
} from '../data';
import { CloseBackupDialog } from './CloseBackupDialog';
import { connectShellDiagnosticSources } from './diagnostics-sources';
import { connectUsadosAttachments } from './usados-attachments';
import { removePreloadSplash } from './splash';
import {
  applyBrightness,
  applyDarkTheme,
  applyPerformanceMode,
  detectLowEndHardware,
  installKioskHardening,
} from '../ui/theme';

export const ROOT_MISSING_MESSAGE = '[Kestrova] Elemento #root não encontrado no HTML.';
export const BOOT_STEP_FAILED = (step: string) => `[Boot] ${step} falhou; a inicialização continua:`;
/** Session-storage mark of this program run's first boot (session storage ends with the process). */
export const SIGNED_OUT_MARK_KEY = 'kestrova:boot-signed-out';

const POST_HYDRATE_IDLE_TIMEOUT_MS = 1200;
const POST_HYDRATE_FALLBACK_MS = 400;

export interface BootStep {
  name: string;
  /** Absent: a slot whose owner is not built yet. */
  run?: () => unknown;
}

export interface BootConsole {
  error: (...args: unknown[]) => void;
  warn: (...args: unknown[]) => void;
}

export interface BootPlan {
  steps: BootStep[];
  awaited: BootStep[];
  mount: (root: HTMLElement) => void;
  afterRender: BootStep[];
}

export interface BootEnv {
  document: Document;
  console: BootConsole;
}

export type BootOutcome = 'mounted' | 'no-root';

const slot = (name: string): BootStep => ({ name });

export async function runBoot(plan: BootPlan, env: BootEnv): Promise<BootOutcome> {
  const failed = (name: string, err: unknown) => {
    try {
      env.console.warn(BOOT_STEP_FAILED(name), err);
    } catch {
      // nothing left to tell
    }
  };
  for (const step of plan.steps) {
    if (!step.run) continue;
    try {
      step.run();
    } catch (err) {
      failed(step.name, err);
    }
  }
  const root = env.document.getElementById('root');
  if (!root) {
    env.console.error(ROOT_MISSING_MESSAGE);
    return 'no-root';
  }
  for (const step of plan.awaited) {
    if (!step.run) continue;
    try {
      await step.run();
    } catch (err) {
      failed(step.name, err);
    }
  }
  plan.mount(root);
  for (const step of plan.afterRender) {
    if (!step.run) continue;
    try {
      step.run();
    } catch (err) {
      failed(step.name, err);
    }
  }
  return 'mounted';
}

const noop = () => undefined;

/** Unless diagnostics are on, log, info and debug print nothing; warnings and errors stay. */
export function silenceConsole(target: Pick<Console, 'log' | 'info' | 'debug'>, diagnosticsOn: boolean): void {
  if (diagnosticsOn) return;
  target.log = noop;
  target.info = noop;
  target.debug = noop;
}

/** Clears the session at the first boot of a program run; reloads inside the run keep it. */
export function signOutOncePerRun(signOut: () => void = logout): void {
  if (storageGet(SIGNED_OUT_MARK_KEY, 'session') === '1') return;
  signOut();
  storageSet(SIGNED_OUT_MARK_KEY, '1', 'session');
}

function afterFrames(count: number, then: () => void): void {
  if (count <= 0) return then();
  requestAnimationFrame(() => afterFrames(count - 1, then));
}

export interface BootTreeParts {
  router: ReactNode;
}

/** The component tree, outermost first. */
export function BootTree({ router }: BootTreeParts) {
  return (
    <ErrorBoundary>
      <AuthProvider>
        <UpdateProvider closeTimeBackup={runBackupBeforeClose}>
          {router}
          <DesktopUpdateStartupOverlay />
          <CloseBackupDialog />
          <ToastHost />
        </UpdateProvider>
      </AuthProvider>
    </ErrorBoundary>
  );
}

export interface DefaultPlanOptions {
  console: Pick<Console, 'log' | 'info' | 'debug'>;
  router: Parameters<typeof RouterProvider>[0]['router'];
  window?: Window;
}

export function createBootPlan({ console: target, router, window: win = window }: DefaultPlanOptions): BootPlan {
  return {
    steps: [
      { name: 'applyDarkTheme', run: applyDarkTheme },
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
          (['pagehide', 'beforeunload'] as const).forEach((reason) =>
            win.addEventListener(reason, () => void logPersistenceSnapshot(reason)),
          ),
      },
    ],
    awaited: [
      { name: 'ensureDeviceId', run: ensureDeviceId },
      { name: 'hydrateDesktopIds', run: hydrateDesktopIds },
      { name: 'hydrateLocalUsersFromDesktopKv', run: hydrateLocalUsersFromDesktopKv },
      { name: 'setWindowTheme', run: () => appWindow.setTheme('dark') },
      { name: 'registerDesktopPersistenceCloseGuard', run: () => registerDesktopPersistenceCloseGuard({ runBackupBeforeClose }) },
      { name: 'initAutoBackup', run: initAutoBackup },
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
            runWhenIdle(
              () => {
                void logPersistenceSnapshot('post-hydrate');
                preloadCoreRepositories().catch(noop);
              },
              POST_HYDRATE_IDLE_TIMEOUT_MS,
              POST_HYDRATE_FALLBACK_MS,
            );
          }),
      },
    ],
  };
}
