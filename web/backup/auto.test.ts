// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';

const save = vi.hoisted(() => ({ fn: vi.fn() }));
vi.mock('./create', () => ({
  BACKUPS_FOLDER: 'backups',
  askAnotherFolderOnClose: async () => false,
  saveBackup: (...args: unknown[]) => save.fn(...args),
}));

// 2026-12-17 10:00 in São Paulo (UTC-3).
const NOW = new Date('2026-12-17T10:00:00-03:00').getTime();
const DAY = 86_400_000;

async function setup(kv: Record<string, string> = {}) {
  const fresh = await freshData();
  for (const [key, value] of Object.entries(kv)) await fresh.data.kvSet(key, value);
  const auto = await import('./auto');
  return { ...fresh, auto };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'] });
  vi.setSystemTime(NOW);
  save.fn.mockReset();
  save.fn.mockResolvedValue({ success: true, method: 'folder', filename: 'backup-kestrova-local-2026-12-17.json.gz' });
  for (const level of ['error', 'warn', 'log', 'info'] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('backup alert state', () => {
  it.each<[string, number, Partial<{ daysSinceBackup: number; showAlert: boolean; message: string }>]>([
    [
      'no backup alerts',
      0,
      { daysSinceBackup: -1, showAlert: true, message: '⚠️ Nenhum backup realizado. Faça um backup agora para proteger seus dados.' },
    ],
    ['a backup an hour ago is today', NOW - 3_600_000, { daysSinceBackup: 0, showAlert: false, message: '✅ Backup realizado hoje' }],
    ['one day', NOW - DAY - 1, { daysSinceBackup: 1, showAlert: false, message: '⚠️ Último backup: ontem' }],
    ['2 days 23 hours does not alert yet', NOW - 3 * DAY + 3_600_000, { daysSinceBackup: 2, showAlert: false, message: 'Último backup há 2 dia(s)' }],
    ['3 days alerts', NOW - 3 * DAY, { daysSinceBackup: 3, showAlert: true, message: '🔴 Último backup há 3 dias — faça um backup agora' }],
    [
      'a clock set back gives a negative count without alert',
      NOW + 2 * DAY,
      { daysSinceBackup: -2, showAlert: false, message: 'Último backup há -2 dia(s)' },
    ],
  ])('%s', async (_name, last, expected) => {
    const { auto } = await setup(last ? { auto_backup_last_ms: String(last) } : {});
    await auto.initAutoBackup();
    expect(auto.getBackupAlertState()).toMatchObject({ ...expected, lastBackupMs: last });
  });
});

describe('daily schedule', () => {
  it.each<[string, { enabled: boolean; time: string }, string, number]>([
    ['a one-digit hour is stored and used as 18:00', { enabled: true, time: '9:30' }, '18:00', new Date('2026-12-17T18:00:00-03:00').getTime()],
    ['24:75 is stored unchanged and armed at 23:59', { enabled: true, time: '24:75' }, '24:75', new Date('2026-12-17T23:59:00-03:00').getTime()],
    ['the current minute arms for tomorrow', { enabled: true, time: '10:00' }, '10:00', new Date('2026-12-18T10:00:00-03:00').getTime()],
    ['a disabled schedule arms nothing', { enabled: false, time: '08:00' }, '08:00', 0],
  ])('%s', async (_name, schedule, storedTime, next) => {
    const { auto, data } = await setup();
    await auto.setAutoBackupSchedule(schedule);
    expect(await data.kvGet('auto_backup_schedule_time')).toBe(storedTime);
    expect(await auto.getAutoBackupSchedule()).toEqual({ enabled: schedule.enabled, time: storedTime === '24:75' ? '24:75' : storedTime });
    expect(auto.getAutoBackupRuntimeState().nextScheduledRunAtMs).toBe(next);
  });

  it('disabling the schedule sets the next run to 0 and notifies', async () => {
    const { auto } = await setup();
    await auto.setAutoBackupSchedule({ enabled: true, time: '18:00' });
    const seen: number[] = [];
    auto.onAutoBackupRuntimeChange((s) => seen.push(s.nextScheduledRunAtMs));
    await auto.setAutoBackupSchedule({ enabled: false, time: '18:00' });
    expect(seen).toContain(0);
    expect(auto.getAutoBackupRuntimeState().nextScheduledRunAtMs).toBe(0);
  });

  it('the armed timer runs a scheduled backup and arms again for the next day', async () => {
    const { auto } = await setup();
    await auto.setAutoBackupSchedule({ enabled: true, time: '18:00' });
    await vi.advanceTimersByTimeAsync(8 * 3_600_000);
    expect(save.fn).toHaveBeenCalledTimes(1);
    expect(save.fn).toHaveBeenCalledWith(true, { silentDesktop: true });
    await vi.waitFor(() => expect(auto.getAutoBackupRuntimeState().lastRunOk).toBe(true));
    expect(auto.getAutoBackupRuntimeState().nextScheduledRunAtMs).toBe(new Date('2026-12-18T18:00:00-03:00').getTime());
  });

  it.each<[string, number, number]>([
    ['a backup missed yesterday evening runs at start-up', NOW - 2 * DAY, 1],
    ['a backup made after the last scheduled moment does not', new Date('2026-12-16T19:00:00-03:00').getTime(), 0],
  ])('%s', async (_name, last, runs) => {
    const { auto } = await setup({ auto_backup_schedule_enabled: '1', auto_backup_schedule_time: '18:00', auto_backup_last_ms: String(last) });
    await auto.initAutoBackup();
    expect(save.fn).toHaveBeenCalledTimes(runs);
  });
});

describe('runs', () => {
  it('a close during a scheduled run answers that run and starts no second save', async () => {
    const { auto } = await setup();
    let finish!: (v: unknown) => void;
    save.fn.mockReturnValueOnce(new Promise((resolve) => (finish = resolve)));
    const scheduled = auto.runAutoBackup('scheduled');
    const close = auto.runBackupBeforeClose();
    expect(auto.getAutoBackupRuntimeState()).toMatchObject({ running: true, runningReason: 'scheduled' });
    finish({ success: true, method: 'folder', filename: 'x.json.gz' });
    expect(await Promise.all([scheduled, close])).toEqual([true, true]);
    expect(save.fn).toHaveBeenCalledTimes(1);
    expect(auto.getBackupAlertState().message).toBe('✅ Backup realizado hoje');
  });

  it.each<[string, () => unknown, string]>([
    ['a refused save', () => Promise.resolve({ success: false, method: 'download', error: 'Disco cheio' }), 'Disco cheio'],
    ['a thrown failure', () => Promise.reject(new Error('quebrou')), 'quebrou'],
  ])('%s at close answers false, keeps the message and does not throw', async (_name, answer, message) => {
    const { auto, data } = await setup();
    save.fn.mockImplementationOnce(answer);
    expect(await auto.runBackupBeforeClose()).toBe(false);
    expect(auto.getAutoBackupRuntimeState()).toMatchObject({ running: false, lastRunOk: false, lastRunError: message, lastRunReason: 'close' });
    expect(await data.kvGet('auto_backup_last_ms')).toBeNull();
  });

  it('a manual backup is recorded in kv and notifies both lists', async () => {
    const { auto, data } = await setup();
    const alerts = vi.fn();
    const runs = vi.fn();
    auto.onBackupAlertChange(alerts);
    auto.onAutoBackupRuntimeChange(runs);
    auto.onBackupAlertChange(() => {
      throw new Error('assinante quebrado');
    });
    await auto.recordManualBackup();
    expect(await data.kvGet('auto_backup_last_ms')).toBe(String(NOW));
    expect(alerts).toHaveBeenCalledWith(expect.objectContaining({ showAlert: false, lastBackupMs: NOW }));
    expect(runs).toHaveBeenCalledWith(expect.objectContaining({ lastRunReason: 'manual', lastRunOk: true }));
  });
});
