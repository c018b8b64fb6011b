// The boot's runner: one ordered list of named steps (see boot.tsx for the
// order and why), each guarded so that a throw skips that step only.
export const ROOT_MISSING_MESSAGE = '[Kestrova] Elemento #root não encontrado no HTML.';
const BOOT_STEP_FAILED = (step: string) => `[Boot] ${step} falhou; a inicialização continua:`;

interface BootStep {
  name: string;
  /** Absent (and no `runAfter`): a slot whose owner is not built yet. */
  run?: () => unknown;
  /**
   * For an awaited step that takes its place in a queue the page also uses:
   * called before the mount with the moment the steps before it settle, and
   * waits for that moment itself.
   */
  runAfter?: (previous: Promise<void>) => unknown;
}

interface BootConsole {
  error: (...args: unknown[]) => void;
  warn: (...args: unknown[]) => void;
}

export interface BootPlan {
  steps: BootStep[];
  mount: (root: HTMLElement) => void;
  afterRender: BootStep[];
  awaited: BootStep[];
  afterSettled: BootStep[];
}

interface BootEnv {
  document: Document;
  console: BootConsole;
}

type BootOutcome = 'mounted' | 'no-root';

export async function runBoot(plan: BootPlan, env: BootEnv): Promise<BootOutcome> {
  const failed = (name: string, err: unknown) => {
    try {
      env.console.warn(BOOT_STEP_FAILED(name), err);
    } catch {
      // nothing left to tell
    }
  };
  const runEach = (steps: BootStep[]) => {
    for (const step of steps) {
      if (!step.run) continue;
      try {
        step.run();
      } catch (err) {
        failed(step.name, err);
      }
    }
  };
  const guarded = async (step: BootStep, body: () => unknown) => {
    try {
      await body();
    } catch (err) {
      failed(step.name, err);
    }
  };
  runEach(plan.steps);
  const root = env.document.getElementById('root');
  if (!root) {
    env.console.error(ROOT_MISSING_MESSAGE);
    return 'no-root';
  }
  // The awaited steps are chained before the mount, so a `runAfter` step is
  // queued before anything the page starts.
  let settled: Promise<void> = Promise.resolve();
  for (const step of plan.awaited) {
    const { run, runAfter } = step;
    const previous = settled;
    if (runAfter) settled = guarded(step, () => runAfter(previous));
    else if (run) settled = previous.then(() => guarded(step, run));
  }
  plan.mount(root);
  runEach(plan.afterRender);
  await settled;
  runEach(plan.afterSettled);
  return 'mounted';
}
