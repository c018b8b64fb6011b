// Pending writes and checkpoints. Every SQL write of the data store is
// registered under a label from before its statement until after its
// verification, so closing, updating and backing up can wait for them.
//
// `endWrite` of a label with no registration of its own releases the oldest
// other registration, and a flush that times out with release asked for drops
// everything: both are what callers rely on, not accidents.
import { errorText } from '../platform';
import { logger } from '../diagnostics/logger';
import { emitEvent } from '../events';
import { setDataStoreFlag } from './flags';
import { getValidStoreId } from './store-id';
import { openStoreDatabase } from './db';

interface PendingWrite {
  id: number;
  label: string;
  startedAt: number;
  ageMs: number;
}

interface PersistenceGuardState {
  pendingWrites: number;
  closeDrainInProgress: boolean;
  allowImmediateClose: boolean;
  pendingWriteLabels: string[];
}

interface FlushResult {
  ok: boolean;
  timedOut: boolean;
  released: PendingWrite[];
}

interface FlushOptions {
  releaseStaleOnTimeout?: boolean;
  staleMs?: number;
  context?: string;
}

const PENDING_EVENTS = {
  pendingChanged: 'kestrova:persistence-pending-changed',
  stateChanged: 'kestrova:persistence-state-changed',
  staleCleared: 'kestrova:persistence-stale-writes-cleared',
  writeFailed: 'kestrova:persistence-write-failed',
} as const;

const PENDING_TEXTS = {
  timeout: (n: number, labels: string[]) => `Timeout aguardando persistência (${n} pendente(s))${labels.length > 0 ? `: ${labels.join(', ')}` : ''}`,
  released: (message: string) => `[PersistenceGate] ${message}. Fechamento controlado continuará após liberar pendência stale.`,
  stale: (message: string) => `[PersistenceGate] ${message}. Pendências stale detectadas:`,
  cleared: (reason: string) => `[PersistenceGate] Pendências de escrita liberadas por ${reason}:`,
  reportContext: (context: string) => `[PersistenceGate] ${context}:`,
  reportFallback: 'Falha de persistência',
  checkpointFailed: '[SQLiteMaintenance] checkpoint falhou:',
} as const;

const DEFAULT_FLUSH_TIMEOUT_MS = 15000;
const DEFAULT_STALE_MS = 8000;
const FLUSH_POLL_MS = 50;
const CHECKPOINT_MIN_INTERVAL_MS = 120000;
const IDLE_TIMEOUT_MS = 1200;
const IDLE_FALLBACK_DELAY_MS = 400;

// ---------------------------------------------------------------------------
// Registry

const pending = new Map<number, { label: string; startedAt: number }>();
const labelStacks = new Map<string, number[]>();
let counter = 0;

// Owned by the protected close; kept here so the guard state is one record.
const closeState = { closeDrainInProgress: false, allowImmediateClose: false };

export function setCloseGuardState(next: Partial<typeof closeState>): void {
  Object.assign(closeState, next);
  publish();
}

function normaliseLabel(label: unknown): string {
  const text = typeof label === 'string' ? label.trim() : '';
  return text || 'write';
}

export function getPendingWriteDiagnostics(): PendingWrite[] {
  const now = Date.now();
  return [...pending.entries()].map(([id, entry]) => ({
    id,
    label: entry.label,
    startedAt: entry.startedAt,
    ageMs: Math.max(0, now - entry.startedAt),
  }));
}

export function displayLabel(write: PendingWrite): string {
  return `${write.label} (${Math.round(write.ageMs / 1000)}s)`;
}

export function getPersistenceGuardState(): PersistenceGuardState {
  return {
    pendingWrites: pending.size,
    closeDrainInProgress: closeState.closeDrainInProgress,
    allowImmediateClose: closeState.allowImmediateClose,
    pendingWriteLabels: getPendingWriteDiagnostics().map(displayLabel),
  };
}

function publish(): void {
  const diagnostics = getPendingWriteDiagnostics();
  setDataStoreFlag('__kestrovaPendingWrites', pending.size);
  setDataStoreFlag('__kestrovaPendingWriteDiagnostics', diagnostics);
  emitEvent(PENDING_EVENTS.pendingChanged, {
    pendingWrites: pending.size,
    pendingWriteLabels: diagnostics.map(displayLabel),
    diagnostics,
  });
  emitEvent(PENDING_EVENTS.stateChanged, getPersistenceGuardState());
}

export function beginWrite(label?: string): number {
  const name = normaliseLabel(label);
  counter += 1;
  pending.set(counter, { label: name, startedAt: Date.now() });
  const stack = labelStacks.get(name) ?? [];
  stack.push(counter);
  labelStacks.set(name, stack);
  publish();
  return counter;
}

export function endWrite(label?: string): void {
  const name = normaliseLabel(label);
  const stack = labelStacks.get(name);
  let chosen: number | undefined;
  while (stack && stack.length > 0) {
    const top = stack.pop()!;
    if (pending.has(top)) {
      chosen = top;
      break;
    }
  }
  if (stack && stack.length === 0) labelStacks.delete(name);
  if (chosen === undefined) {
    const oldest = pending.keys().next();
    if (!oldest.done) {
      chosen = oldest.value;
      const entry = pending.get(chosen)!;
      const other = labelStacks.get(entry.label);
      if (other) {
        const at = other.indexOf(chosen);
        if (at >= 0) other.splice(at, 1);
        if (other.length === 0) labelStacks.delete(entry.label);
      }
    }
  }
  if (chosen !== undefined) pending.delete(chosen);
  publish();
}

export function forceClearPendingWrites(reason = 'manual'): PendingWrite[] {
  const dropped = getPendingWriteDiagnostics();
  pending.clear();
  labelStacks.clear();
  if (dropped.length > 0) {
    logger.warn(PENDING_TEXTS.cleared(reason), dropped);
    emitEvent(PENDING_EVENTS.staleCleared, { reason, diagnostics: dropped });
  }
  publish();
  return dropped;
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export async function flushPendingWrites(timeoutMs: number = DEFAULT_FLUSH_TIMEOUT_MS, options: FlushOptions = {}): Promise<FlushResult> {
  const startedAt = Date.now();
  const staleMs = options.staleMs ?? DEFAULT_STALE_MS;
  while (pending.size > 0) {
    if (Date.now() - startedAt > timeoutMs) {
      const writes = getPendingWriteDiagnostics();
      const message = PENDING_TEXTS.timeout(writes.length, writes.map(displayLabel));
      if (options.releaseStaleOnTimeout) {
        const released = forceClearPendingWrites(options.context || 'flush-timeout');
        logger.warn(PENDING_TEXTS.released(message), released);
        return { ok: false, timedOut: true, released };
      }
      const stale = writes.filter((w) => w.ageMs >= staleMs);
      if (stale.length > 0) logger.warn(PENDING_TEXTS.stale(message), stale);
      throw new Error(message);
    }
    await sleep(FLUSH_POLL_MS);
  }
  return { ok: true, timedOut: false, released: [] };
}

export function reportPersistenceError(context: string, error: unknown): void {
  const message = errorText(error, PENDING_TEXTS.reportFallback);
  logger.error(PENDING_TEXTS.reportContext(context), error);
  setDataStoreFlag('__kestrovaSqliteError', message);
  emitEvent(PENDING_EVENTS.writeFailed, { context, error: message });
}

// ---------------------------------------------------------------------------
// Checkpoints

let lastCheckpointAt = 0;
let checkpointScheduled = false;

async function runCheckpoint(reason: string, mode: string): Promise<void> {
  const storeId = getValidStoreId();
  if (!storeId) return;
  let conn;
  try {
    conn = await openStoreDatabase(storeId);
  } catch (err) {
    logger.warn(PENDING_TEXTS.checkpointFailed, reason, err);
    return;
  }
  try {
    await conn.execute(`PRAGMA wal_checkpoint(${mode});`, []);
  } catch {
    // a bridge that refuses a row-returning statement has run it all the same
  }
  try {
    await conn.execute('PRAGMA optimize;', []);
  } catch {
    // ignored
  }
}

const CHECKPOINT_MODES = new Set(['PASSIVE', 'FULL', 'RESTART', 'TRUNCATE']);

function checkpointMode(mode: unknown): string {
  const text = typeof mode === 'string' ? mode.trim().toUpperCase() : '';
  return CHECKPOINT_MODES.has(text) ? text : 'TRUNCATE';
}

export async function forceSqliteCheckpoint(reason: string, mode = 'TRUNCATE'): Promise<void> {
  lastCheckpointAt = Date.now();
  try {
    await runCheckpoint(reason, checkpointMode(mode));
  } catch {
    // a checkpoint never fails its caller
  }
}

type IdleWindow = { requestIdleCallback?: (cb: () => void, opts?: { timeout: number }) => number };

// The page's next idle moment: an idle callback with a time-out (1200 ms
// unless given), or a timer (400 ms unless given) where idle callbacks do not
// exist (WebKitGTK has none, so the timer is the real path there).
export function runWhenIdle(callback: () => void, timeoutMs = IDLE_TIMEOUT_MS, fallbackMs = IDLE_FALLBACK_DELAY_MS): void {
  const idle = (globalThis as unknown as IdleWindow).requestIdleCallback;
  if (typeof idle === 'function') idle(callback, { timeout: timeoutMs });
  else setTimeout(callback, fallbackMs);
}

export function scheduleSqliteCheckpoint(reason: string, mode = 'TRUNCATE'): void {
  try {
    if (checkpointScheduled || Date.now() - lastCheckpointAt < CHECKPOINT_MIN_INTERVAL_MS) return;
    checkpointScheduled = true;
    runWhenIdle(() => {
      checkpointScheduled = false;
      lastCheckpointAt = Date.now();
      void runCheckpoint(reason, checkpointMode(mode)).catch(() => undefined);
    });
  } catch {
    checkpointScheduled = false;
  }
}
