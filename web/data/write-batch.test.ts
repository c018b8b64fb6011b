// @vitest-environment jsdom
// Writes of several collections in one transaction, over real SQLite with
// failures injected at the host door; and what the change feed hears from
// the collections' own writes.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { sqlCall, type FaultControl } from '../test-support/data-faults';
import type { RecordChange } from './change-feed';

const STORE = '3c3c3c3c-3c3c-4c3c-8c3c-3c3c3c3c3c3c';
type Data = Awaited<ReturnType<typeof freshData>>['data'];

async function setup(): Promise<{ data: Data; faults: FaultControl }> {
  localStorage.clear();
  const fresh = await freshData();
  fresh.data.persistStoreId(STORE, { force: true });
  return { data: fresh.data, faults: fresh.faults };
}

async function rows(data: Data, tableKey: string): Promise<string[]> {
  const db = await data.openStoreDatabase(STORE);
  return (await db.select<{ id: string }>('SELECT id FROM records WHERE tableKey = ? ORDER BY id', [tableKey])).map((r) => r.id);
}

// The statements run on the store's own file: the logger's ring copy goes
// to the key-value file on a timer of its own, and may land in any test.
function storeExecutes(data: Data, faults: FaultControl): string[] {
  const file = data.storeDbFileName(STORE);
  return faults.calls.filter((c) => c.cmd === 'sql|execute' && String(c.args.db).endsWith(file)).map((c) => String(c.args.query).split(' ')[0]);
}

function hear(data: Data): { changes: RecordChange[]; events: string[] } {
  const changes: RecordChange[] = [];
  const events: string[] = [];
  data.onRecordsChanged((c) => changes.push(c));
  window.addEventListener('kestrova:persistence-write-verified', (e) => {
    const d = (e as CustomEvent).detail;
    events.push(`${d.tableKey}:${d.op}:${d.itemId ?? ''}`);
  });
  return { changes, events };
}

const insertOf = (tableKey: string) => (cmd: string, args: Record<string, unknown>) =>
  cmd === 'sql|execute' && String(args.query).startsWith('INSERT INTO records') && (args.values as unknown[])?.[1] === tableKey;

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('a write batch', () => {
  it('writes every row in one transaction and announces them after the commit, in staging order', async () => {
    const { data, faults } = await setup();
    await data.produtosRepo.upsert({ id: 'p1', estoque: 5 });
    await data.produtosRepo.listAsync();
    await data.vendasRepo.listAsync();
    await data.financeiroRepo.listAsync();
    const { changes, events } = hear(data);
    faults.clear();
    const batch = data.createWriteBatch();
    expect(await batch.upsert(data.produtosRepo, { id: 'p1', estoque: 4 })).toBe(true);
    expect(await batch.upsert(data.vendasRepo, { id: 'v1' })).toBe(true);
    expect(await batch.upsert(data.financeiroRepo, { id: 'm1' })).toBe(true);
    // staged: in the lists already, announced to no one, on disk nowhere
    expect(data.produtosRepo.getById('p1')).toEqual({ id: 'p1', estoque: 4 });
    expect(changes).toEqual([]);
    expect(storeExecutes(data, faults)).toEqual([]);
    expect(await batch.commit()).toEqual({ ok: true });
    expect(storeExecutes(data, faults)).toEqual(['BEGIN', 'INSERT', 'INSERT', 'INSERT', 'COMMIT']);
    expect(await rows(data, 'sales')).toEqual(['v1']);
    expect(await rows(data, 'finance')).toEqual(['m1']);
    expect(changes.map((c) => [c.tableKey, c.kind, c.ids])).toEqual([
      ['products', 'upsert', ['p1']],
      ['sales', 'upsert', ['v1']],
      ['finance', 'upsert', ['m1']],
    ]);
    expect(events).toEqual(['products:upsert:p1', 'sales:upsert:v1', 'finance:upsert:m1']);
  });

  it.each<[string, (faults: FaultControl) => void, number | null]>([
    ['the middle row fails', (f) => f.fail(insertOf('sales'), 'disk full', 1), 1],
    ['the last row fails', (f) => f.fail(insertOf('finance'), 'disk full', 1), 2],
    ['the commit fails', (f) => f.fail(sqlCall('sql|execute', 'COMMIT'), 'disk I/O error', 1), null],
    ['the transaction cannot begin', (f) => f.fail(sqlCall('sql|execute', 'BEGIN IMMEDIATE'), 'database is locked', 1), null],
    ['the read-back fails', (f) => f.fail(sqlCall('sql|select', /^SELECT pk FROM records WHERE pk IN/), 'no answer', 1), null],
  ])('writes nothing and puts every list back when %s', async (_name, inject, failedAt) => {
    const { data, faults } = await setup();
    await data.produtosRepo.upsert({ id: 'p1', estoque: 5 });
    await data.produtosRepo.listAsync();
    await data.vendasRepo.listAsync();
    await data.financeiroRepo.listAsync();
    const { changes, events } = hear(data);
    inject(faults);
    const batch = data.createWriteBatch();
    await batch.upsert(data.produtosRepo, { id: 'p1', estoque: 4 });
    await batch.upsert(data.vendasRepo, { id: 'v1' });
    await batch.upsert(data.financeiroRepo, { id: 'm1' });
    const result = await batch.commit();
    expect(result).toMatchObject({ ok: false, failedAt });
    expect(data.produtosRepo.list()).toEqual([{ id: 'p1', estoque: 5 }]);
    expect(data.vendasRepo.list()).toEqual([]);
    expect(data.financeiroRepo.list()).toEqual([]);
    const db = await data.openStoreDatabase(STORE);
    expect(await rows(data, 'sales')).toEqual([]);
    expect(await rows(data, 'finance')).toEqual([]);
    const [stored] = await db.select<{ value: string }>('SELECT value FROM records WHERE id = ?', ['p1']);
    expect(await data.decryptAtRest(stored.value)).toBe(JSON.stringify({ id: 'p1', estoque: 5 }));
    expect(changes.every((c) => c.kind === 'revert')).toBe(true);
    expect(events).toEqual([]);
    // the connection is free again: a later write goes through
    expect(await data.vendasRepo.upsert({ id: 'v2' })).not.toBeNull();
  });

  it('a failed batch takes out only what it staged: a changed record goes back to its place, a write made meanwhile stays', async () => {
    const { data, faults } = await setup();
    for (const id of ['p0', 'p1', 'p2']) await data.produtosRepo.upsert({ id, estoque: 5 });
    await data.vendasRepo.listAsync();
    faults.fail(sqlCall('sql|execute', 'COMMIT'), 'disk I/O error', 1);
    const batch = data.createWriteBatch();
    await batch.upsert(data.produtosRepo, { id: 'p1', estoque: 4 });
    await batch.upsert(data.vendasRepo, { id: 'v1' });
    expect(await data.vendasRepo.upsert({ id: 'v2' })).not.toBeNull();
    expect(await batch.commit()).toMatchObject({ ok: false, failedAt: null });
    expect(data.produtosRepo.list()).toEqual(['p0', 'p1', 'p2'].map((id) => ({ id, estoque: 5 })));
    expect(data.produtosRepo.getById('p1')).toEqual({ id: 'p1', estoque: 5 });
    expect(data.vendasRepo.list()).toEqual([{ id: 'v2' }]);
    expect(data.vendasRepo.getById('v1')).toBeNull();
    expect(await rows(data, 'sales')).toEqual(['v2']);
  });

  it('a row read back missing is named as the failed write', async () => {
    const { data } = await setup();
    await data.vendasRepo.listAsync();
    const batch = data.createWriteBatch();
    await batch.upsert(data.vendasRepo, { id: 'v1' });
    await batch.upsert(data.financeiroRepo, { id: 'm1' });
    const db = await data.openStoreDatabase(STORE);
    // a trigger that throws the finance row away, so the statement passes and the row is not there
    await db.execute(
      "CREATE TRIGGER drop_finance AFTER INSERT ON records WHEN NEW.tableKey = 'finance' BEGIN DELETE FROM records WHERE pk = NEW.pk; END",
      [],
    );
    expect(await batch.commit()).toEqual({
      ok: false,
      failedAt: 1,
      tableKey: 'finance',
      error: '[P10R] upsert nao persistiu registro finance/m1 no SQLite ativo.',
    });
    expect(await rows(data, 'sales')).toEqual([]);
  });

  it('a discarded batch puts back what it staged; a removal of an unknown id stages nothing', async () => {
    const { data } = await setup();
    await data.vendasRepo.upsert({ id: 'v0' });
    const batch = data.createWriteBatch();
    expect(await batch.upsert(data.vendasRepo, { id: 'v1' })).toBe(true);
    expect(await batch.remove(data.vendasRepo, 'v0')).toBe(true);
    expect(await batch.remove(data.vendasRepo, 'nunca')).toBe(false);
    expect(data.vendasRepo.list().map((v) => v.id)).toEqual(['v1']);
    batch.discard();
    expect(data.vendasRepo.list().map((v) => v.id)).toEqual(['v0']);
    expect(await rows(data, 'sales')).toEqual(['v0']);
  });
});

describe('the change feed of a collection', () => {
  it('hears each write with its ids and kind, a failed write as put back, and a load or a clear as a reload', async () => {
    const { data, faults } = await setup();
    const { changes } = hear(data);
    await data.recibosRepo.listAsync();
    await data.recibosRepo.upsert({ id: 'a' });
    await data.recibosRepo.restoreMany([{ id: 'b' }, { id: 'c' }]);
    await data.recibosRepo.remove('a');
    await data.recibosRepo.localStore.removeMany(['b', 'c']);
    faults.fail(insertOf('recibos'), 'disk full', 1);
    await data.recibosRepo.upsert({ id: 'd' });
    await data.recibosRepo.clear();
    expect(changes.filter((c) => c.tableKey === 'recibos').map((c) => [c.kind, c.ids])).toEqual([
      ['reload', []],
      ['upsert', ['a']],
      ['upsert', ['b', 'c']],
      ['remove', ['a']],
      ['remove', ['b', 'c']],
      ['revert', ['d']],
      ['reload', []],
    ]);
  });

  it('hears a store change and another window’s change of the collection as a reload', async () => {
    const { data } = await setup();
    await data.recibosRepo.listAsync();
    const { changes } = hear(data);
    window.dispatchEvent(new StorageEvent('storage', { key: `kestrova:${STORE}:recibos:ping`, newValue: '1' }));
    window.dispatchEvent(new StorageEvent('storage', { key: `kestrova:${STORE}:recibos-outros`, newValue: '1' }));
    data.persistStoreId('4d4d4d4d-4d4d-4d4d-8d4d-4d4d4d4d4d4d', { force: true });
    const recibos = changes.filter((c) => c.tableKey === 'recibos');
    expect(recibos.map((c) => c.kind)).toEqual(['reload', 'reload']);
  });

  it('finds a record by id in the list the last write left, without walking it', async () => {
    const { data } = await setup();
    await data.recibosRepo.restoreMany(Array.from({ length: 50 }, (_, i) => ({ id: `r${i}`, n: i })));
    await data.recibosRepo.upsert({ id: 'r7', n: 70 });
    await data.recibosRepo.remove('r8');
    expect(data.recibosRepo.getById('r7')).toEqual({ id: 'r7', n: 70 });
    expect(data.recibosRepo.getById('r8')).toBeNull();
    expect(data.recibosRepo.getById('r49')).toEqual({ id: 'r49', n: 49 });
  });
});

describe('a batch with a document number and stock moved against the disk', () => {
  async function counter(data: Data): Promise<string | null> {
    const db = await data.openStoreDatabase(STORE);
    const rows = await db.select<{ value: string }>("SELECT value FROM kv WHERE key = 'counter:venda'");
    return rows[0]?.value ?? null;
  }

  it('refuses a number another writer stored after it was reserved, writing nothing, and hands the next reservation a fresh one', async () => {
    const { data } = await setup();
    await data.vendasRepo.listAsync();
    const reserva = await data.reserveNumber(STORE, 'venda', () => 0);
    expect(reserva.value).toBe(1);
    // another window stores 1 meanwhile
    const db = await data.openStoreDatabase(STORE);
    await db.execute("INSERT INTO kv (key, value, updatedAt) VALUES ('counter:venda', '1', 0)");
    const batch = data.createWriteBatch();
    expect(batch.takeNumber(reserva)).toBe(true);
    expect(await batch.upsert(data.vendasRepo, { id: 'v1', numero: 1 })).toBe(true);
    expect(await batch.commit()).toMatchObject({ ok: false, failedAt: null });
    expect(await rows(data, 'sales')).toEqual([]);
    expect(data.vendasRepo.getById('v1')).toBeNull();
    expect(await counter(data)).toBe('1');
    // the hold ended with the batch
    expect((await data.reserveNumber(STORE, 'venda', () => 0)).value).toBe(2);
  });

  it('makes a second reservation wait until the first batch has ended', async () => {
    const { data } = await setup();
    const first = await data.reserveNumber(STORE, 'venda', () => 0);
    let second: number | null = null;
    const waiting = data
      .reserveNumber(STORE, 'venda', () => 0)
      .then((r) => {
        second = r.value;
        r.release();
      });
    await new Promise((r) => setTimeout(r, 20));
    expect(second).toBeNull();
    const batch = data.createWriteBatch();
    batch.takeNumber(first);
    expect(await batch.commit()).toEqual({ ok: true });
    await waiting;
    expect(second).toBe(2);
  });

  it.each<[string, number, { ok: boolean; refused?: string }, number]>([
    ['a move the stored stock covers', -3, { ok: true }, 2],
    ['a move below the stored stock', -6, { ok: false, refused: 'curto' }, 5],
  ])('commits %s from the row on disk, and the list shows what the disk holds', async (_name, delta, result, estoque) => {
    const { data } = await setup();
    await data.produtosRepo.upsert({ id: 'p1', estoque: 9 });
    // another writer left 5 on disk; the list still says 9
    const db = await data.openStoreDatabase(STORE);
    await db.execute('UPDATE records SET value = ? WHERE pk = ?', [JSON.stringify({ id: 'p1', estoque: 5 }), 'products::p1']);
    const batch = data.createWriteBatch();
    batch.adjust(data.produtosRepo, 'p1', (p) => {
      const next = (p.estoque as number) + delta;
      if (next < 0) throw new data.AdjustRefused('curto');
      return { ...p, estoque: next };
    });
    expect(await batch.commit()).toMatchObject(result);
    expect(data.produtosRepo.getById('p1')).toEqual({ id: 'p1', estoque });
  });
});
