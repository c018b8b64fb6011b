// @vitest-environment jsdom
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import { describe, expect, it } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { sqlCall } from '../test-support/data-faults';
import { STORAGE_FAULT_TEXTS, STORAGE_START_TEXTS } from './storage-faults';

const STORE = 'dddddddd-dddd-4ddd-8ddd-dddddddddddd';
const FALLBACK = 'Erro ao criar produto. Verifique os dados e tente novamente.';

async function setup() {
  localStorage.clear();
  const fresh = await freshData();
  fresh.data.persistStoreId(STORE, { force: true });
  return fresh;
}

describe('a write the disk refused is named for the shop', () => {
  it.each([
    ['a full store', 'database or disk is full (sqlite error 13)', STORAGE_FAULT_TEXTS.full],
    ['a full disk under the log', 'disk I/O error (sqlite error 778) (os error 28)', STORAGE_FAULT_TEXTS.full],
    ['a read-only store', 'attempt to write a readonly database (sqlite error 8)', STORAGE_FAULT_TEXTS.protected],
    ['a read-only file system', 'disk I/O error (sqlite error 3338) (os error 30)', STORAGE_FAULT_TEXTS.protected],
    ['a store file that vanished', 'store file removed or replaced: /x/db/kestrova-a.db', STORAGE_FAULT_TEXTS.gone],
    // not the disk's doing: the caller's own text stays
    ['a broken rule of the table', 'UNIQUE constraint failed: records.pk', FALLBACK],
  ])('%s', async (_what, failure, said) => {
    const { data, faults } = await setup();
    const store = data.createLocalStore<{ id: string }>('products');
    expect(await store.upsert({ id: 'kept' })).not.toBeNull();
    faults.fail(sqlCall('sql|execute', /^INSERT INTO records/), failure, 1);
    expect(await store.upsert({ id: 'lost' })).toBeNull();
    expect(data.storageFaultText(FALLBACK)).toBe(said);
    expect(store.list().map((p) => p.id)).toEqual(['kept']);
  });

  it('a full disk is forgotten once a write goes through again', async () => {
    const { data, faults } = await setup();
    const store = data.createLocalStore<{ id: string }>('customers');
    faults.fail(sqlCall('sql|execute', /^INSERT INTO records/), 'database or disk is full (sqlite error 13)', 1);
    expect(await store.upsert({ id: 'a' })).toBeNull();
    expect(data.currentStorageFault()).toBe('full');
    expect(await store.upsert({ id: 'a' })).not.toBeNull();
    expect(data.storageFaultText(FALLBACK)).toBe(FALLBACK);
  });
});

describe('a store whose folder is removed while the program runs', () => {
  it('refuses every later write, says so at once, and still reads what was saved', async () => {
    const { data } = await setup();
    const store = data.createLocalStore<{ id: string }>('sales');
    expect(await store.upsert({ id: 'venda-1' })).not.toBeNull();
    const { resolvedPath } = await data.describeStoreDb(STORE);
    const said: unknown[] = [];
    window.addEventListener(data.STORAGE_FAULT_EVENT, (e) => said.push((e as CustomEvent).detail));

    nodeFs.rmSync(nodePath.dirname(resolvedPath), { recursive: true, force: true });

    expect(await store.upsert({ id: 'venda-2' }), 'never confirmed, then lost').toBeNull();
    expect(said).toEqual([{ fault: 'gone', text: STORAGE_FAULT_TEXTS.gone }]);
    expect(data.storageFaultText(FALLBACK)).toBe(STORAGE_FAULT_TEXTS.gone);
    // the open database still answers, which the backup reads from
    const db = await data.openStoreDatabase(STORE);
    const rows = await db.select<{ id: string }>('SELECT id FROM records WHERE tableKey = ?', ['sales']);
    expect(rows.map((r) => r.id)).toEqual(['venda-1']);
    // a later write elsewhere does not make it forgotten
    expect(await store.upsert({ id: 'venda-3' })).toBeNull();
    expect(data.currentStorageFault()).toBe('gone');
  });
});

describe('a start that cannot read the store', () => {
  it.each([
    ['an unreadable key-value file', 'unable to open database file (sqlite error 14) (os error 13)', 'protected'],
    ['a full disk', 'disk I/O error (sqlite error 4874) (os error 28)', 'full'],
  ] as const)('with %s stops: no new store identifier, no new store file', async (_what, failure, fault) => {
    localStorage.clear();
    delete (globalThis as Record<string, unknown>).__KESTROVA_SINGLE_STORE_ID;
    const { data, faults, dirs } = await freshData();
    faults.fail(sqlCall('sql|load'), failure);
    await data.checkStoreAtStart();
    expect(data.storageStartFault()).toBe(fault);
    expect(STORAGE_START_TEXTS[fault]).toMatch(fault === 'full' ? /^Disco cheio: / : /^A pasta de dados foi removida ou está protegida/);
    expect(data.resolveStoreId()).toEqual({ storeId: null, source: 'missing' });
    expect(localStorage.getItem('kestrova:storeId')).toBeNull();
    faults.clear();
    await expect(data.openStoreDatabase(null)).rejects.toThrow(STORAGE_START_TEXTS[fault]);
    const dbDir = nodePath.join(dirs.appData, 'db');
    const files = nodeFs.existsSync(dbDir) ? nodeFs.readdirSync(dbDir).filter((f) => !f.includes('__global__')) : [];
    expect(files).toEqual([]);
  });

  it('a store file made by an open that could not give it a schema is removed', async () => {
    const { data, faults, dirs } = await setup();
    const other = 'cccccccc-cccc-4ccc-8ccc-cccccccccccc';
    faults.fail(sqlCall('sql|execute', /^CREATE TABLE IF NOT EXISTS records/), 'database or disk is full (sqlite error 13)');
    await expect(data.openStoreDatabase(other)).rejects.toBe('database or disk is full (sqlite error 13)');
    expect(nodeFs.existsSync(nodePath.join(dirs.appData, 'db', `kestrova-${other}.db`))).toBe(false);
  });
});
