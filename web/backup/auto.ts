// Backups nobody asks for: the daily one at the user's time and the one at
// close. One run at a time (a close during a scheduled run gets that run's
// answer), one daily timer, the last successful backup's time in `kv`, and
// the alert state every page reads through `getBackupAlertState`.
import { kvGetMany, kvSet, kvSetMany } from '../data';
import { logger } from '../diagnostics';
import { errorText } from '../platform';
import { BACKUPS_FOLDER, askAnotherFolderOnClose, saveBackup } from './create';
import { removeStaleBackupTemps } from './backup-folder';

export interface AutoBackupSchedule {
  enabled: boolean;
  time: string;
}

type AutoBackupReason = 'scheduled' | 'close';

export interface AutoBackupRuntimeState {
  lastBackupMs: number;
  nextScheduledRunAtMs: number;
  running: boolean;
  runningReason: AutoBackupReason | null;
  lastRunReason: AutoBackupReason | 'manual' | null;
  lastRunStartedAtMs: number;
  lastRunFinishedAtMs: number;
  lastRunOk: boolean | null;
  lastRunError: string;
}

export interface BackupAlertState {
  daysSinceBackup: number;
  showAlert: boolean;
  lastBackupMs: number;
  message: string;
}

const AUTO_BACKUP_KV = {
  enabled: 'auto_backup_schedule_enabled',
  time: 'auto_backup_schedule_time',
  lastMs: 'auto_backup_last_ms',
} as const;

export const DEFAULT_BACKUP_TIME = '18:00';
const ALERT_DAYS = 3;
const DAY_MS = 86_400_000;
const TIME_FORM = /^\d\d:\d\d$/;

const AUTO_BACKUP_TEXTS = {
  none: '⚠️ Nenhum backup realizado. Faça um backup agora para proteger seus dados.',
  today: '✅ Backup realizado hoje',
  yesterday: '⚠️ Último backup: ontem',
  old: (n: number) => `🔴 Último backup há ${n} dias — faça um backup agora`,
  other: (n: number) => `Último backup há ${n} dia(s)`,
  starting: (reason: string) => `[AutoBackup] Iniciando backup automático (${reason})...`,
  done: (name: string) => `[AutoBackup] Backup automático concluído: ${name}`,
  failed: '[AutoBackup] Backup automático falhou:',
  failedDefault: 'Falha ao executar backup automático',
  exception: '[AutoBackup] Exceção no backup automático:',
  timestampFailed: '[AutoBackup] Falha ao salvar timestamp de backup:',
  catchUp: '[AutoBackup] Executando catch-up do agendamento diário no boot.',
  initFailed: '[AutoBackup] Falha na inicialização:',
} as const;

const runtime: AutoBackupRuntimeState = {
  lastBackupMs: 0,
  nextScheduledRunAtMs: 0,
  running: false,
  runningReason: null,
  lastRunReason: null,
  lastRunStartedAtMs: 0,
  lastRunFinishedAtMs: 0,
  lastRunOk: null,
  lastRunError: '',
};

type Listener<T> = (state: T) => void;
const alertListeners = new Set<Listener<BackupAlertState>>();
const runtimeListeners = new Set<Listener<AutoBackupRuntimeState>>();
let inFlight: Promise<boolean> | null = null;
let timer: ReturnType<typeof setTimeout> | null = null;
let armedSchedule: AutoBackupSchedule = { enabled: false, time: DEFAULT_BACKUP_TIME };
let initialised = false;

function notify<T>(listeners: Set<Listener<T>>, state: () => T): void {
  for (const listener of [...listeners]) {
    try {
      listener(state());
    } catch {
      // one failing subscriber never stops the others
    }
  }
}

const notifyRuntime = () => notify(runtimeListeners, getAutoBackupRuntimeState);
const notifyAlert = () => notify(alertListeners, getBackupAlertState);

export function getAutoBackupRuntimeState(): AutoBackupRuntimeState {
  return { ...runtime };
}

/**
 * How old the last backup is, computed now. This is the one place that
 * says whether the shop needs a backup (the notices, the close dialog and
 * the diagnostics read it).
 */
export function getBackupAlertState(now: number = Date.now()): BackupAlertState {
  const lastBackupMs = runtime.lastBackupMs;
  if (!lastBackupMs) return { daysSinceBackup: -1, showAlert: true, lastBackupMs: 0, message: AUTO_BACKUP_TEXTS.none };
  const days = Math.floor((now - lastBackupMs) / DAY_MS);
  if (days === 0) return { daysSinceBackup: 0, showAlert: false, lastBackupMs, message: AUTO_BACKUP_TEXTS.today };
  if (days === 1) return { daysSinceBackup: 1, showAlert: false, lastBackupMs, message: AUTO_BACKUP_TEXTS.yesterday };
  if (days >= ALERT_DAYS) return { daysSinceBackup: days, showAlert: true, lastBackupMs, message: AUTO_BACKUP_TEXTS.old(days) };
  return { daysSinceBackup: days, showAlert: false, lastBackupMs, message: AUTO_BACKUP_TEXTS.other(days) };
}

export function onAutoBackupRuntimeChange(callback: Listener<AutoBackupRuntimeState>): () => void {
  runtimeListeners.add(callback);
  return () => runtimeListeners.delete(callback);
}

export function onBackupAlertChange(callback: Listener<BackupAlertState>): () => void {
  alertListeners.add(callback);
  return () => alertListeners.delete(callback);
}

function readTime(value: unknown): string {
  const text = typeof value === 'string' ? value.trim() : '';
  return TIME_FORM.test(text) ? text : DEFAULT_BACKUP_TIME;
}

export async function getAutoBackupSchedule(): Promise<AutoBackupSchedule> {
  try {
    const stored = await kvGetMany([AUTO_BACKUP_KV.enabled, AUTO_BACKUP_KV.time]);
    const enabled = stored[AUTO_BACKUP_KV.enabled];
    return { enabled: enabled === '1' || enabled === 'true', time: readTime(stored[AUTO_BACKUP_KV.time]) };
  } catch {
    return { enabled: false, time: DEFAULT_BACKUP_TIME };
  }
}

/** Hours and minutes of a schedule's time, clamped only here, when arming. */
function scheduledParts(time: string): [number, number] {
  const [h, m] = readTime(time).split(':').map(Number);
  return [Math.min(23, Math.max(0, h)), Math.min(59, Math.max(0, m))];
}

function atTime(base: Date, time: string, dayOffset: number): number {
  const [h, m] = scheduledParts(time);
  const moment = new Date(base.getFullYear(), base.getMonth(), base.getDate() + dayOffset, h, m, 0, 0);
  return moment.getTime();
}

function arm(schedule: AutoBackupSchedule): void {
  armedSchedule = schedule;
  if (timer !== null) {
    clearTimeout(timer);
    timer = null;
  }
  if (runtime.nextScheduledRunAtMs !== 0) {
    runtime.nextScheduledRunAtMs = 0;
    notifyRuntime();
  }
  if (!schedule.enabled) return;
  const now = Date.now();
  const today = atTime(new Date(now), schedule.time, 0);
  const next = today > now ? today : atTime(new Date(now), schedule.time, 1);
  runtime.nextScheduledRunAtMs = next;
  notifyRuntime();
  timer = setTimeout(() => {
    timer = null;
    void runAutoBackup('scheduled').finally(() => arm(armedSchedule));
  }, next - now);
}

export async function setAutoBackupSchedule(schedule: { enabled?: unknown; time?: unknown }): Promise<void> {
  const next: AutoBackupSchedule = { enabled: Boolean(schedule.enabled), time: readTime(schedule.time) };
  try {
    await kvSetMany({ [AUTO_BACKUP_KV.enabled]: next.enabled ? '1' : '0', [AUTO_BACKUP_KV.time]: next.time });
  } catch {
    // the schedule still holds for this window's life
  }
  arm(next);
  notifyRuntime();
}

async function recordBackupTime(ms: number): Promise<void> {
  runtime.lastBackupMs = ms;
  try {
    await kvSet(AUTO_BACKUP_KV.lastMs, String(ms));
  } catch (error) {
    logger.warn(AUTO_BACKUP_TEXTS.timestampFailed, error);
  }
}

/** One silent, compressed backup; a call during a run answers that run. Never throws. */
export function runAutoBackup(reason: AutoBackupReason): Promise<boolean> {
  if (inFlight) return inFlight;
  runtime.running = true;
  runtime.runningReason = reason;
  runtime.lastRunReason = reason;
  runtime.lastRunStartedAtMs = Date.now();
  runtime.lastRunFinishedAtMs = 0;
  runtime.lastRunOk = null;
  runtime.lastRunError = '';
  notifyRuntime();
  const run = (async () => {
    try {
      logger.info(AUTO_BACKUP_TEXTS.starting(reason));
      // At close nothing may wait on a save dialog the user was not told about.
      const result = await saveBackup(true, { silentDesktop: true, ...(reason === 'close' ? { askAnotherFolder: askAnotherFolderOnClose } : {}) });
      if (result.success) {
        await recordBackupTime(Date.now());
        notifyAlert();
        runtime.lastRunOk = true;
        runtime.lastRunError = '';
        logger.info(AUTO_BACKUP_TEXTS.done(result.filename || 'ok'));
        return true;
      }
      runtime.lastRunOk = false;
      runtime.lastRunError = result.error || AUTO_BACKUP_TEXTS.failedDefault;
      logger.error(AUTO_BACKUP_TEXTS.failed, runtime.lastRunError);
      return false;
    } catch (error) {
      runtime.lastRunOk = false;
      runtime.lastRunError = errorText(error, AUTO_BACKUP_TEXTS.failedDefault);
      logger.error(AUTO_BACKUP_TEXTS.exception, error);
      return false;
    } finally {
      runtime.lastRunFinishedAtMs = Date.now();
      runtime.running = false;
      runtime.runningReason = null;
      inFlight = null;
      notifyRuntime();
    }
  })();
  inFlight = run;
  return run;
}

export function runBackupBeforeClose(): Promise<boolean> {
  return runAutoBackup('close');
}

export async function recordManualBackup(): Promise<void> {
  const now = Date.now();
  runtime.lastRunReason = 'manual';
  runtime.lastRunStartedAtMs = now;
  runtime.lastRunFinishedAtMs = now;
  runtime.lastRunOk = true;
  runtime.lastRunError = '';
  await recordBackupTime(now);
  notifyAlert();
  notifyRuntime();
}

export async function initAutoBackup(): Promise<void> {
  if (initialised) return;
  initialised = true;
  void removeStaleBackupTemps([BACKUPS_FOLDER]);
  try {
    try {
      const stored = await kvGetMany([AUTO_BACKUP_KV.lastMs]);
      const ms = Number(stored[AUTO_BACKUP_KV.lastMs]);
      runtime.lastBackupMs = Number.isFinite(ms) && ms > 0 ? ms : 0;
    } catch {
      runtime.lastBackupMs = 0;
    }
    notifyAlert();
    notifyRuntime();
    const schedule = await getAutoBackupSchedule();
    arm(schedule);
    if (schedule.enabled && !inFlight) {
      const now = Date.now();
      const today = atTime(new Date(now), schedule.time, 0);
      const latest = today <= now ? today : atTime(new Date(now), schedule.time, -1);
      if (runtime.lastBackupMs < latest) {
        logger.info(AUTO_BACKUP_TEXTS.catchUp);
        void runAutoBackup('scheduled');
      }
    }
  } catch (error) {
    logger.error(AUTO_BACKUP_TEXTS.initFailed, error);
  }
}
