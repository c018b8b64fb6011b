// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFaults, sqlCall } from '../test-support/data-faults';
import {
  beginWrite,
  endWrite,
  flushPendingWrites,
  forceClearPendingWrites,
  forceSqliteCheckpoint,
  getPendingWriteDiagnostics,
  getPersistenceGuardState,
  scheduleSqliteCheckpoint,
} from './pending';
import { STORE_ID_GLOBAL } from './store-id';
import { connectDiagLogKv } from '../diagnostics/logger';
import './kv';

// The ring's own `kv` writes register pending writes too; keep them out of
// the registry these cases count.
connectDiagLogKv({ get: async () => null, set: async () => undefined });

const realImmediate = setImmediate;
async function drain(rounds = 60): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((resolve) => realImmediate(resolve));
}

const labels = () => getPendingWriteDiagnostics().map((w) => `${w.id}:${w.label}`);

beforeEach(() => {
  forceClearPendingWrites('test');
});

afterEach(() => {
  vi.useRealTimers();
});

describe('releasing pending writes', () => {
  it.each([
    {
      name: 'two registrations of one label and one end leave the older one',
      run: () => {
        const first = beginWrite('a');
        beginWrite('a');
        endWrite('a');
        return [`${first}:a`];
      },
    },
    {
      name: 'ending a label that was never registered releases the oldest other registration',
      run: () => {
        beginWrite('b');
        const c = beginWrite('c');
        endWrite('never');
        return [`${c}:c`];
      },
    },
    {
      name: 'a label released by another end is skipped on its own stack',
      run: () => {
        beginWrite('x');
        beginWrite('y');
        endWrite('z'); // takes the oldest: x
        endWrite('x'); // x is gone: takes the oldest again, y
        const w = beginWrite('w');
        return [`${w}:w`];
      },
    },
    {
      name: 'an empty or blank label counts as "write"',
      run: () => {
        const id = beginWrite('  ');
        beginWrite(undefined);
        endWrite('');
        return [`${id}:write`];
      },
    },
  ])('$name', ({ run }) => {
    const expected = run();
    expect(labels()).toEqual(expected);
  });

  it('publishes the count and the labels with their age on every change', () => {
    vi.useFakeTimers({ now: 1_000_000 });
    const seen: unknown[] = [];
    const listener = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener('kestrova:persistence-pending-changed', listener);
    beginWrite('sales:upsert');
    vi.advanceTimersByTime(2600);
    endWrite('nothing-else');
    window.removeEventListener('kestrova:persistence-pending-changed', listener);
    expect(seen[0]).toMatchObject({ pendingWrites: 1, pendingWriteLabels: ['sales:upsert (0s)'] });
    expect(seen[1]).toMatchObject({ pendingWrites: 0, pendingWriteLabels: [] });
    expect((globalThis as Record<string, unknown>).__kestrovaPendingWrites).toBe(0);
    beginWrite('kv');
    vi.advanceTimersByTime(2600);
    expect(getPersistenceGuardState()).toEqual({
      pendingWrites: 1,
      closeDrainInProgress: false,
      allowImmediateClose: false,
      pendingWriteLabels: ['kv (3s)'],
    });
  });
});

describe('flushing pending writes', () => {
  it('answers at once when nothing is pending', async () => {
    await expect(flushPendingWrites()).resolves.toEqual({ ok: true, timedOut: false, released: [] });
  });

  it('waits for a write that ends during the wait', async () => {
    vi.useFakeTimers();
    beginWrite('products:upsert');
    const flushed = flushPendingWrites(15000);
    await vi.advanceTimersByTimeAsync(1000);
    endWrite('products:upsert');
    await vi.advanceTimersByTimeAsync(50);
    await expect(flushed).resolves.toEqual({ ok: true, timedOut: false, released: [] });
  });

  it('on time-out with release drops every registration, however young', async () => {
    vi.useFakeTimers();
    const cleared: unknown[] = [];
    window.addEventListener('kestrova:persistence-stale-writes-cleared', (e) => cleared.push((e as CustomEvent).detail));
    beginWrite('old');
    await vi.advanceTimersByTimeAsync(13000);
    beginWrite('young');
    const flushed = flushPendingWrites(2000, { releaseStaleOnTimeout: true, context: 'close-guard' });
    await vi.advanceTimersByTimeAsync(2100);
    const result = await flushed;
    expect(result.ok).toBe(false);
    expect(result.timedOut).toBe(true);
    expect(result.released.map((w) => w.label)).toEqual(['old', 'young']);
    expect(getPendingWriteDiagnostics()).toEqual([]);
    expect(cleared).toMatchObject([{ reason: 'close-guard' }]);
  });

  it('without release fails after the time-out with the message naming each pending label', async () => {
    vi.useFakeTimers();
    beginWrite('sales:upsert');
    beginWrite('desktop-kv:set:local_users_v1');
    const flushed = flushPendingWrites(15000);
    const failure = expect(flushed).rejects.toThrow(
      'Timeout aguardando persistência (2 pendente(s)): sales:upsert (15s), desktop-kv:set:local_users_v1 (15s)',
    );
    await vi.advanceTimersByTimeAsync(15100);
    await failure;
    expect(getPendingWriteDiagnostics()).toHaveLength(2);
  });
});

describe('checkpoints', () => {
  const storeId = '33333333-3333-4333-8333-333333333333';
  const checkpoints = (faults: ReturnType<typeof installFaults>) =>
    faults.calls.filter((c) => sqlCall('sql|execute', 'PRAGMA wal_checkpoint(TRUNCATE);')(c.cmd, c.args)).length;

  it('two scheduled checkpoints within 120 s run once; a forced one postpones the next by 120 s', async () => {
    (globalThis as Record<string, unknown>)[STORE_ID_GLOBAL] = storeId;
    const faults = installFaults();
    vi.useFakeTimers({ now: 10_000_000, toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    scheduleSqliteCheckpoint('after-backup');
    scheduleSqliteCheckpoint('after-backup');
    vi.advanceTimersByTime(400);
    await drain();
    expect(checkpoints(faults)).toBe(1);
    expect(faults.calls.some((c) => c.args.query === 'PRAGMA optimize;' && String(c.args.db).includes(storeId))).toBe(true);

    vi.advanceTimersByTime(100_000);
    await forceSqliteCheckpoint('app-close');
    expect(checkpoints(faults)).toBe(2);
    vi.advanceTimersByTime(100_000);
    scheduleSqliteCheckpoint('after-restore');
    vi.advanceTimersByTime(400);
    await drain();
    expect(checkpoints(faults)).toBe(2);
    vi.advanceTimersByTime(20_000);
    scheduleSqliteCheckpoint('after-restore');
    vi.advanceTimersByTime(400);
    await drain();
    expect(checkpoints(faults)).toBe(3);
  });

  it('does nothing without a valid store identifier and never fails its caller', async () => {
    localStorage.clear();
    (globalThis as Record<string, unknown>)[STORE_ID_GLOBAL] = 'not-a-store';
    const uuid = vi.spyOn(globalThis.crypto, 'randomUUID').mockImplementation(() => undefined as never);
    const faults = installFaults();
    await expect(forceSqliteCheckpoint('app-close')).resolves.toBeUndefined();
    expect(checkpoints(faults)).toBe(0);
    uuid.mockRestore();
  });
});
