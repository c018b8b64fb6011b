// @vitest-environment jsdom
// A collection written without being loaded (the sales and the ledger): a
// write never waits for a load nor starts one, and whatever order the load
// and the writes take, the loaded list is the collection on disk.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { sqlCall, type FaultControl } from '../test-support/data-faults';

const STORE = 'eeeeeeee-eeee-4eee-8eee-eeeeeeeeeeee';
const SELECT_VALUES = 'SELECT value FROM records WHERE tableKey = ? ORDER BY updatedAt ASC';
const COUNT_ROW = 'SELECT COUNT(1) as c FROM records WHERE pk = ? AND tableKey = ? AND id = ?';

type Data = Awaited<ReturnType<typeof freshData>>['data'];
type Item = { id: string; v?: number };

const isLoadRead = (cmd: string, args: Record<string, unknown>) => cmd === 'sql|load_records' || sqlCall('sql|select', SELECT_VALUES)(cmd, args);
const loadTable = (args: Record<string, unknown>) => args.tableKey ?? (Array.isArray(args.values) ? (args.values as unknown[])[0] : undefined);
const loads = (faults: FaultControl) => faults.calls.filter((c) => isLoadRead(c.cmd, c.args) && loadTable(c.args) === 'finance').length;
// A load lists by the time of the last write, so a changed record may move:
// what must hold is each record once, as last written.
const byId = (list: readonly Item[]) => [...list].sort((x, y) => x.id.localeCompare(y.id));
const snapshotKey = `kestrova:${STORE}:finance:fallback-snapshot`;

async function setup(stored: Item[]): Promise<{ data: Data; faults: FaultControl }> {
  localStorage.clear();
  const fresh = await freshData();
  fresh.data.persistStoreId(STORE, { force: true });
  const db = await fresh.data.openStoreDatabase(STORE);
  for (const [i, item] of stored.entries()) {
    await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', [`finance::${item.id}`, 'finance', item.id, JSON.stringify(item), i + 1]);
  }
  fresh.faults.clear();
  return { data: fresh.data, faults: fresh.faults };
}

async function idsOnDisk(data: Data): Promise<string[]> {
  const db = await data.openStoreDatabase(STORE);
  return (await db.select<{ id: string }>("SELECT id FROM records WHERE tableKey = 'finance' ORDER BY updatedAt, id")).map((r) => r.id);
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

const STORED: Item[] = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];

type Write = (store: Data['financeiroRepo']) => Promise<unknown>;
const cases: Array<{ name: string; write: Write; list: Item[] }> = [
  { name: 'a new record', write: (r) => r.upsert({ id: 'n', v: 1 }), list: [{ id: 'a' }, { id: 'b' }, { id: 'c' }, { id: 'n', v: 1 }] },
  { name: 'a changed record', write: (r) => r.upsert({ id: 'b', v: 2 }), list: [{ id: 'a' }, { id: 'b', v: 2 }, { id: 'c' }] },
  {
    name: 'a record written twice',
    write: async (r) => {
      await r.upsert({ id: 'n', v: 1 });
      await r.upsert({ id: 'n', v: 2 });
    },
    list: [{ id: 'a' }, { id: 'b' }, { id: 'c' }, { id: 'n', v: 2 }],
  },
];

describe('a write of the sales or the ledger before the collection is loaded', () => {
  it.each(cases)('writes $name without reading the collection, and the first reader loads the whole of it', async ({ write, list }) => {
    const { data, faults } = await setup(STORED);
    await write(data.financeiroRepo);
    expect(loads(faults), 'no whole read for a write').toBe(0);
    expect(data.financeiroRepo.isLoaded()).toBe(false);
    expect(byId(await data.financeiroRepo.listAsync())).toEqual(list);
    expect(loads(faults)).toBe(1);
  });

  it.each(cases.filter((c) => c.name !== 'a record written twice'))(
    'writes $name while a load reads the rows without it, and that load’s list holds it once',
    async ({ write, list }) => {
      const { data, faults } = await setup(STORED);
      const held = faults.hold((cmd, args) => cmd === 'sql|execute' && /^INSERT INTO records/.test(String(args.query)));
      const writing = write(data.financeiroRepo);
      await held.arrived;
      expect(byId(await data.financeiroRepo.listAsync())).toEqual(list);
      held.release();
      await writing;
      expect(byId(data.financeiroRepo.list())).toEqual(list);
    },
  );

  it('a removal still on its way while a load reads is not brought back by that load', async () => {
    const { data, faults } = await setup(STORED);
    const store = data.createLocalStore('finance', { writesWithoutLoad: true });
    const held = faults.hold((cmd, args) => cmd === 'sql|execute' && /^DELETE FROM records/.test(String(args.query)));
    const removing = store.remove('b');
    await held.arrived;
    await store.preload();
    expect(store.list()).toEqual([{ id: 'a' }, { id: 'c' }]);
    held.release();
    expect(await removing).toBe(true);
    expect(store.list()).toEqual([{ id: 'a' }, { id: 'c' }]);
    expect(await idsOnDisk(data)).toEqual(['a', 'c']);
  });

  it('a write that fails before any load leaves no ghost in the list the load makes', async () => {
    const { data, faults } = await setup(STORED);
    faults.fail((cmd, args) => sqlCall('sql|select', COUNT_ROW)(cmd, args) && (args.values as unknown[])[2] === 'x', 'disk I/O error', 1);
    const db = await data.openStoreDatabase(STORE);
    const failed = data.financeiroRepo.upsert({ id: 'x' });
    expect(await failed).toBeNull();
    await db.execute("DELETE FROM records WHERE pk = 'finance::x'");
    expect(await data.financeiroRepo.listAsync()).toEqual(STORED);
  });

  it('announces the write without a size it does not know, and leaves the snapshot to the load, which keeps the whole list', async () => {
    const { data } = await setup(STORED);
    const store = data.createLocalStore('finance', { writesWithoutLoad: true });
    const changes: unknown[] = [];
    window.addEventListener('kestrova:persistence-write-verified', (e) => changes.push((e as CustomEvent).detail));
    await store.upsert({ id: 'n' });
    expect(changes).toHaveLength(1);
    expect(changes[0]).toMatchObject({ op: 'upsert', itemId: 'n', tableKey: 'finance' });
    expect(changes[0]).not.toHaveProperty('count');
    await store.snapshotWritten();
    expect(localStorage.getItem(snapshotKey), 'a partial list is never kept as the collection').toBeNull();
    await store.preload();
    await store.snapshotWritten();
    expect(JSON.parse(localStorage.getItem(snapshotKey) ?? 'null')).toEqual([...STORED, { id: 'n' }]);
  });
});
