// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { hostDouble } from '../test-support/setup';
import type { CloseBackupProgress, CloseBackupRequest, CloseChoice } from './close-guard';

const STORE = '12121212-1212-4121-8121-121212121212';

interface Setup {
  backup?: () => Promise<boolean>;
  dialogMounted?: boolean;
}

async function setup({ backup = async () => true, dialogMounted = true }: Setup = {}) {
  localStorage.clear();
  const fresh = await freshData();
  fresh.data.persistStoreId(STORE, { force: true });
  const runBackupBeforeClose = vi.fn(backup);
  (globalThis as Record<string, unknown>).__kestrovaCloseBackupDialogListeners = dialogMounted ? 1 : 0;
  await fresh.data.registerDesktopPersistenceCloseGuard({ runBackupBeforeClose });
  const progress: Array<[string, number]> = [];
  const requests: CloseBackupRequest[] = [];
  const onProgress = (e: Event) => {
    const d = (e as CustomEvent<CloseBackupProgress>).detail;
    progress.push([d.stage, d.progress]);
  };
  const onRequest = (e: Event) => requests.push((e as CustomEvent<CloseBackupRequest>).detail);
  window.addEventListener('kestrova:close-backup-progress', onProgress);
  window.addEventListener('kestrova:close-backup-request', onRequest);
  cleanups.push(() => {
    window.removeEventListener('kestrova:close-backup-progress', onProgress);
    window.removeEventListener('kestrova:close-backup-request', onRequest);
  });
  return { ...fresh, runBackupBeforeClose, progress, requests };
}

const cleanups: Array<() => void> = [];

/** Lets the host double answer and fake time run until the condition holds. */
async function until(condition: () => boolean, limitMs = 20000): Promise<number> {
  const started = Date.now();
  for (let waited = 0; !condition(); waited += 50) {
    if (waited > limitMs) throw new Error('condition not reached');
    await hostDouble().settle();
    await new Promise((r) => setImmediate(r));
    await vi.advanceTimersByTimeAsync(50);
  }
  return Date.now() - started;
}

async function answer(requests: CloseBackupRequest[], choice: CloseChoice) {
  await until(() => requests.length > 0);
  requests.shift()!.resolve(choice);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  for (const level of ['error', 'warn', 'log', 'info'] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterEach(() => {
  cleanups.splice(0).forEach((c) => c());
  // The host-event table lives on the global object, across fresh modules:
  // an earlier test's guard must not answer this test's close requests.
  (globalThis as unknown as Record<symbol, Map<string, Set<unknown>> | undefined>)[Symbol.for('kestrova.hostEventHandlers')]?.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('protected close', () => {
  it('a pending mandatory update shows its message, asks nothing and keeps the window', async () => {
    const { requests } = await setup();
    localStorage.setItem('kestrova:desktop-update-pending', JSON.stringify({ pending: true, version: '1.1.0' }));
    hostDouble().window.requestClose();
    await until(() => hostDouble().dialogs.shown.length > 0);
    expect(hostDouble().dialogs.shown[0]).toMatchObject({
      kind: 'message',
      args: { title: 'Atualização obrigatória', message: expect.stringContaining('Instale a nova versão') },
    });
    expect(requests).toEqual([]);
    expect(hostDouble().window.closed).toBe(false);
  });

  it('a pending update whose install failed no longer holds the window: the close asks as usual and closes', async () => {
    const { requests } = await setup();
    localStorage.setItem('kestrova:desktop-update-pending', JSON.stringify({ pending: true, version: '1.1.0', installFailed: true }));
    hostDouble().window.requestClose();
    await answer(requests, 'skip');
    await until(() => hostDouble().window.closed);
    expect(hostDouble().dialogs.shown).toEqual([]);
  });

  it('"Continuar usando" keeps the window open and the next close asks again', async () => {
    const { requests, progress } = await setup();
    hostDouble().window.requestClose();
    await answer(requests, 'cancel');
    await until(() => progress.some(([stage]) => stage === 'idle'));
    expect(hostDouble().window.closed).toBe(false);
    hostDouble().window.requestClose();
    await until(() => requests.length > 0);
    expect(requests).toHaveLength(1);
  });

  it('"Sair sem backup" closes after at least 3 s through 12, 34, 92 and 100 percent, without a backup', async () => {
    const { requests, progress, runBackupBeforeClose } = await setup();
    hostDouble().window.requestClose();
    await answer(requests, 'skip');
    const chosenAt = Date.now();
    await until(() => hostDouble().window.closed);
    expect(Date.now() - chosenAt).toBeGreaterThanOrEqual(3000);
    expect(progress.map(([, p]) => p)).toEqual([0, 12, 34, 92, 100]);
    expect(runBackupBeforeClose).not.toHaveBeenCalled();
    expect((globalThis as Record<string, unknown>).__kestrovaAllowImmediateClose).toBe(true);
  });

  it.each<[string, () => Promise<boolean>, string]>([
    ['a refused backup', async () => false, 'Backup cancelado ou não concluído.'],
    ['a thrown backup', async () => Promise.reject(new Error('Disco cheio')), 'Disco cheio'],
  ])('%s is shown and the window closes all the same', async (_name, backup, text) => {
    const { requests, runBackupBeforeClose } = await setup({ backup });
    hostDouble().window.requestClose();
    await answer(requests, 'backup');
    await until(() => hostDouble().window.closed);
    expect(runBackupBeforeClose).toHaveBeenCalledTimes(1);
    expect(hostDouble().dialogs.shown).toContainEqual({
      kind: 'message',
      args: expect.objectContaining({
        title: 'Backup não concluído',
        message: `Não foi possível concluir o backup.\n\n${text}\n\nO aplicativo será fechado sem backup.`,
      }),
    });
  });

  it('without a mounted dialog the native question decides, OK meaning backup', async () => {
    const { runBackupBeforeClose } = await setup({ dialogMounted: false });
    hostDouble().dialogs.answerNext('confirm', true);
    hostDouble().window.requestClose();
    await until(() => hostDouble().window.closed);
    expect(hostDouble().dialogs.shown[0]).toMatchObject({
      kind: 'confirm',
      args: { title: 'Fechar Kestrova PDV', okLabel: 'Fazer backup e sair', cancelLabel: 'Sair sem backup' },
    });
    expect(runBackupBeforeClose).toHaveBeenCalledTimes(1);
  });

  it('close requests during a running close are ignored', async () => {
    const { requests, runBackupBeforeClose } = await setup();
    hostDouble().window.requestClose();
    await until(() => requests.length > 0);
    hostDouble().window.requestClose();
    hostDouble().window.requestClose();
    await until(() => false, 200).catch(() => undefined);
    expect(requests).toHaveLength(1);
    requests[0].resolve('backup');
    await until(() => hostDouble().window.closed);
    expect(runBackupBeforeClose).toHaveBeenCalledTimes(1);
  });

  it('an unexpected failure keeps the window open and reports the close guard', async () => {
    const { requests, progress, faults } = await setup();
    faults.fail((cmd) => cmd === 'window|destroy', 'janela presa');
    const failures: unknown[] = [];
    window.addEventListener('kestrova:persistence-write-failed', (e) => failures.push((e as CustomEvent).detail));
    hostDouble().window.requestClose();
    await answer(requests, 'skip');
    await until(() => progress.some(([stage]) => stage === 'error'));
    expect(hostDouble().window.closed).toBe(false);
    expect(failures).toContainEqual({ context: 'close-guard', error: 'janela presa' });
  });
});
