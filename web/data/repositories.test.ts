// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { sqlCall, type FaultControl } from '../test-support/data-faults';

const STORE = '12121212-1212-4121-8121-121212121212';
type Data = Awaited<ReturnType<typeof freshData>>['data'];

async function setup(): Promise<{ data: Data; faults: FaultControl }> {
  localStorage.clear();
  document.documentElement.removeAttribute('data-low-end');
  const fresh = await freshData();
  fresh.data.persistStoreId(STORE, { force: true });
  return { data: fresh.data, faults: fresh.faults };
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the collection table', () => {
  it('has the 18 repositories with their names and keys', async () => {
    const { data } = await setup();
    const repos = Object.entries(data.REPOSITORIES).map(([name, repo]) => [name, repo.tableName, repo.tableKey]);
    expect(repos).toEqual(data.COLLECTION_TABLE.map((c) => [c.repository, c.tableName, c.tableKey]));
    expect(repos).toHaveLength(18);
    expect(data.ordensRepo.tableName).toBe('ordens_servico');
    expect(data.usadosVendasRepo.tableKey).toBe('usados_vendas');
  });
});

describe('repository rules', () => {
  it('remove of an id that is in the database but not in the loaded list answers false and deletes nothing', async () => {
    const { data, faults } = await setup();
    const db = await data.openStoreDatabase(STORE);
    await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', ['sales::v1', 'sales', 'v1', '{"id":"v1"}', 1]);
    faults.clear();
    expect(await data.vendasRepo.remove('v1')).toBe(false);
    expect(faults.calls.some((c) => sqlCall('sql|execute', 'DELETE FROM records WHERE pk = $1')(c.cmd, c.args))).toBe(false);
    expect((await data.vendasRepo.listAsync()).map((v) => v.id)).toEqual(['v1']);
    expect(await data.vendasRepo.remove('v1')).toBe(true);
  });

  it('restoreMany falls back to single writes when the batch fails and counts what was written', async () => {
    const { data, faults } = await setup();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    faults.fail(sqlCall('sql|execute', 'BEGIN IMMEDIATE'), 'database is locked', 1);
    faults.fail((cmd, args) => cmd === 'sql|execute' && (args.values as unknown[] | undefined)?.[2] === 'bad', 'constraint failed');
    const items = [{ id: 'a' }, { id: 'bad' }, { id: 'c' }];
    expect(await data.recibosRepo.restoreMany(items)).toBe(2);
    expect(data.recibosRepo.list().map((r) => r.id)).toEqual(['a', 'c']);
    expect(await data.recibosRepo.restoreMany([])).toBe(0);
    expect(await data.recibosRepo.restoreMany([{ id: 'd' }])).toBe(1);
    warn.mockRestore();
  });

  it('listAsync waits for the load and answers the list even when the load failed', async () => {
    const { data, faults } = await setup();
    localStorage.setItem(`kestrova:${STORE}:pessoas:fallback-snapshot`, JSON.stringify([{ id: 'snap' }]));
    faults.fail((cmd, args) => cmd === 'sql|select' && (args.values as unknown[] | undefined)?.[0] === 'pessoas', 'disk I/O error');
    expect(await data.pessoasRepo.listAsync()).toEqual([{ id: 'snap' }]);
  });

  it('filterValid keeps the items the validator accepts, in order', async () => {
    const { data } = await setup();
    expect(data.filterValid([], () => true)).toEqual([]);
    expect(data.filterValid([1, 2, 3, 4], (n) => n % 2 === 0)).toEqual([2, 4]);
    expect(data.filterValid(null, () => true)).toEqual([]);
  });
});

describe('legacy local-storage migration', () => {
  it('moves a legacy sales list to the store-scoped key, stamped, and on into SQLite on first load', async () => {
    const { data } = await setup();
    localStorage.setItem(
      'kestrova-vendas',
      JSON.stringify([
        { id: 'v1', total: 10 },
        { id: 'v2', total: 20 },
      ]),
    );
    localStorage.setItem('client_clientes', JSON.stringify([{ id: 'c1' }]));
    localStorage.setItem('kestrova-remember-email', JSON.stringify('x@y'));
    expect(data.migrateLegacyStorage()).toEqual({ migrated: 3, errors: 0 });
    expect(localStorage.getItem('kestrova-vendas')).toBeNull();
    expect(localStorage.getItem('kestrova-remember-email')).toBe('"x@y"');
    expect(JSON.parse(localStorage.getItem(`kestrova:${STORE}:sales`)!)).toEqual([
      { id: 'v1', total: 10, store_id: STORE, storeId: STORE },
      { id: 'v2', total: 20, store_id: STORE, storeId: STORE },
    ]);
    expect((await data.vendasRepo.listAsync()).map((v) => v.id)).toEqual(['v1', 'v2']);
    expect(localStorage.getItem(`kestrova:${STORE}:sales`)).toBeNull();
    expect((await data.clientesRepo.listAsync()).map((c) => c.id)).toEqual(['c1']);
  });

  it('leaves a legacy key untouched when its store-scoped target exists', async () => {
    const { data } = await setup();
    localStorage.setItem('kestrova-produtos', JSON.stringify([{ id: 'old' }]));
    localStorage.setItem(`kestrova:${STORE}:products`, JSON.stringify([{ id: 'new' }]));
    localStorage.setItem('kestrova-ordens', '{broken');
    expect(data.migrateLegacyStorage()).toEqual({ migrated: 0, errors: 0 });
    expect(localStorage.getItem('kestrova-produtos')).toBe('[{"id":"old"}]');
    expect(localStorage.getItem('kestrova-ordens')).toBe('{broken');
  });
});

describe('start-up preload of the core collections', () => {
  it('a load of another collection reaches the host after the core collections, so the ready flag never waits behind it', async () => {
    const { data, faults } = await setup();
    faults.clear();
    await Promise.all([data.vendasRepo.listAsync(), data.financeiroRepo.listAsync()]);
    const order = faults.calls.filter((c) => c.cmd === 'sql|load_records').map((c) => String(c.args.tableKey));
    expect(order.slice(0, 1)).toEqual(data.CORE_COLLECTIONS.map((repo) => repo.tableKey));
    expect(order.slice(1).sort(), 'no other collection is pulled whole').toEqual(['finance', 'sales']);

    faults.clear();
    await data.ordensRepo.listAsync();
    expect(
      faults.calls.filter((c) => c.cmd === 'sql|load_records').map((c) => c.args.tableKey),
      'the core ones are read once',
    ).toEqual(['orders']);
  });

  it.each([
    { lowEnd: false, name: 'at once' },
    { lowEnd: true, name: 'in low-end mode' },
  ])('loads the settings alone, never the catalogue nor the customers, then marks the store ready ($name)', async ({ lowEnd }) => {
    const { data, faults } = await setup();
    if (lowEnd) document.documentElement.setAttribute('data-low-end', '1');
    const reasons: string[] = [];
    data.setPersistenceSnapshotLogger((reason) => void reasons.push(reason));
    const ready: unknown[] = [];
    window.addEventListener('kestrova:sqlite-ready', (e) => ready.push((e as CustomEvent).detail));
    faults.clear();
    await data.preloadCoreRepositories();
    const loaded = faults.calls.filter((c) => cmd(c) === 'sql|load_records').map((c) => String(c.args.tableKey));
    expect(loaded).toEqual(['settings']);
    expect(reasons).toEqual(['preload-start', 'preload-end']);
    expect((globalThis as Record<string, unknown>).__kestrovaSqliteReady).toBe(true);
    expect(ready.at(-1)).toEqual({ source: 'preload-app', error: '', directRender: true });
    document.documentElement.removeAttribute('data-low-end');
  });

  it('lets background work wait for the core load: not answered while it runs, answered once it ends and at once after', async () => {
    const { data, faults } = await setup();
    let answered = false;
    void data.whenCoreLoaded().then(() => (answered = true));
    const held = faults.hold((cmd, args) => cmd === 'sql|select' && (args.values as unknown[] | undefined)?.[0] === 'settings');
    const preload = data.preloadCoreRepositories();
    await held.arrived;
    await new Promise((r) => setTimeout(r, 30));
    expect(answered).toBe(false);
    held.release();
    await preload;
    await vi.waitFor(() => expect(answered).toBe(true));
    await data.whenCoreLoaded();
  });

  it('loads them again for a store identity set after the start, and marks that store ready', async () => {
    const { data, faults } = await setup();
    await data.preloadCoreRepositories();
    const flags = globalThis as Record<string, unknown>;
    expect(flags.__kestrovaSqliteReady).toBe(true);
    const before = faults.calls.length;
    data.persistStoreId('34343434-3434-4343-8343-343434343434', { force: true, reason: 'test' });
    expect(flags.__kestrovaSqliteReady).toBe(false);
    await vi.waitFor(() => expect(flags.__kestrovaSqliteReady).toBe(true));
    const newStoreCommands = faults.calls
      .slice(before)
      .filter((c) => cmd(c).startsWith('sql|') && JSON.stringify(c.args).includes('kestrova-34343434-3434-4343-8343-343434343434.db'));
    expect(newStoreCommands.length, 'the collections are read from the new store').toBeGreaterThan(0);
  });
});

const cmd = (c: { cmd: string }) => c.cmd;
