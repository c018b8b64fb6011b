// The attention centre's one read of the backup state (alert and run state,
// and their subscriptions). The automatic backup owns both; where this
// build does not carry them yet, the state reads as "no alert, idle" and no
// subscription is made, so the backup card simply does not appear.
import * as backup from '../backup';

interface BackupAlertStateLike {
  daysSinceBackup: number;
  showAlert: boolean;
  lastBackupMs: number;
  message: string;
}

interface BackupRuntimeStateLike {
  lastBackupMs?: number;
  nextScheduledRunAtMs?: number | null;
  running?: boolean;
  runningReason?: string | null;
  lastRunOk?: boolean | null;
  lastRunError?: string | null;
  lastRunFinishedAtMs?: number | null;
}

export interface BackupAttentionState {
  alert: BackupAlertStateLike;
  runtime: BackupRuntimeStateLike;
}

const NO_ALERT: BackupAlertStateLike = { daysSinceBackup: 0, showAlert: false, lastBackupMs: 0, message: '' };

function op<T>(name: string): (() => T) | null {
  const fn = (backup as unknown as Record<string, unknown>)[name];
  return typeof fn === 'function' ? (fn as () => T) : null;
}

export function readBackupAttentionState(): BackupAttentionState {
  let alert = NO_ALERT;
  let runtime: BackupRuntimeStateLike = {};
  try {
    alert = op<BackupAlertStateLike>('getBackupAlertState')?.() ?? NO_ALERT;
  } catch {
    alert = NO_ALERT;
  }
  try {
    runtime = op<BackupRuntimeStateLike>('getAutoBackupRuntimeState')?.() ?? {};
  } catch {
    runtime = {};
  }
  return { alert, runtime };
}

/** Subscribes to both backup changes; answers the function that ends both. */
export function onBackupAttentionChange(callback: () => void): () => void {
  const offs: Array<() => void> = [];
  for (const name of ['onBackupAlertChange', 'onAutoBackupRuntimeChange']) {
    const subscribe = (backup as unknown as Record<string, unknown>)[name];
    if (typeof subscribe !== 'function') continue;
    try {
      const off = (subscribe as (cb: () => void) => unknown)(() => callback());
      if (typeof off === 'function') offs.push(off as () => void);
    } catch {
      // no subscription
    }
  }
  return () => offs.forEach((off) => off());
}
