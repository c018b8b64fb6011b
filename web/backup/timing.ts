// Where a backup or a restore spends its time: each stage leaves one
// performance measure named "backup:<stage>" (the latest run's only), which
// the benchmark reads from the window. Timing never changes what the work does
// nor how it fails.
const PREFIX = 'backup:';

function record(stage: string, start: number): void {
  try {
    const perf = globalThis.performance;
    if (typeof perf?.measure !== 'function') return;
    perf.clearMeasures?.(PREFIX + stage);
    perf.measure(PREFIX + stage, { start, end: perf.now() });
  } catch {
    // a runtime without user timing measures nothing
  }
}

function now(): number {
  return typeof globalThis.performance?.now === 'function' ? globalThis.performance.now() : Date.now();
}

/** Runs `work` as the stage `stage`, measured whether it resolves or throws. */
export async function timed<T>(stage: string, work: () => Promise<T> | T): Promise<T> {
  const start = now();
  try {
    return await work();
  } finally {
    record(stage, start);
  }
}

/** The synchronous form of `timed`. */
export function timedSync<T>(stage: string, work: () => T): T {
  const start = now();
  try {
    return work();
  } finally {
    record(stage, start);
  }
}

/** A stage's start, for a stage that spans several steps; close it with `endStage`. */
export function startStage(): number {
  return now();
}

export function endStage(stage: string, start: number): void {
  record(stage, start);
}
