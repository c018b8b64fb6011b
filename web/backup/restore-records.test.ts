// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';

const STORE = '12121212-1212-4121-8121-121212121212';
const OTHER = '34343434-3434-4343-8343-343434343434';

async function setup() {
  localStorage.clear();
  const fresh = await freshData();
  fresh.data.persistStoreId(STORE, { force: true });
  const records = await import('./restore-records');
  await fresh.data.clientesRepo.restoreMany([{ id: 'old-c', nome: 'Antigo' }]);
  await fresh.data.financeiroRepo.restoreMany([{ id: 'old-f', valor: 1 }]);
  await fresh.data.usadosRepo.restoreMany([{ id: 'old-u' }]);
  return { ...fresh, records };
}

async function snapshot(data: Awaited<ReturnType<typeof freshData>>['data']) {
  const db = await data.openStoreDatabase(STORE);
  return db.select('SELECT pk, value FROM records ORDER BY pk');
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('resolveRestoreStoreId', () => {
  it.each<[string, Record<string, unknown>, string | null, string | undefined]>([
    ['the current store wins', { storeId: OTHER }, STORE, STORE],
    ['else the backup store', { storeId: OTHER }, null, OTHER],
    ['else the integrity store', { storeId: 'x', integrity: { storeId: OTHER } }, 'invalid', OTHER],
    [
      'else the first tenant key with a valid store',
      { data: { rawStorage: { 'kestrova:default:a': '1', [`kestrova:${OTHER}:b`]: '2' } } },
      null,
      OTHER,
    ],
    ['else nothing', { data: { rawStorage: { 'kestrova:default:a': '1' } } }, null, undefined],
  ])('%s', async (_name, document, current, expected) => {
    const { resolveRestoreStoreId } = await import('./restore-records');
    expect(resolveRestoreStoreId(document, current)).toBe(expected);
  });
});

describe('stampBackupArrays', () => {
  it('stamps storeId on objects, store_id where present and on settings, whose id becomes the store', async () => {
    const { stampBackupArrays } = await import('./restore-records');
    const out = stampBackupArrays(
      {
        clientes: [{ id: 'c', storeId: OTHER }, { id: 'd', store_id: OTHER }, 'texto'],
        settings: [{ id: OTHER, tema: 'escuro' }],
      },
      STORE,
    );
    expect(out.clientes).toEqual([{ id: 'c', storeId: STORE }, { id: 'd', store_id: STORE, storeId: STORE }, 'texto']);
    expect(out.settings).toEqual([{ id: STORE, tema: 'escuro', storeId: STORE, store_id: STORE }]);
    expect(out.pessoas).toEqual([]);
    expect(Object.keys(out)).toHaveLength(18);
    expect(stampBackupArrays({ clientes: [{ id: 'c', storeId: OTHER }] }, undefined).clientes).toEqual([{ id: 'c', storeId: OTHER }]);
  });
});

describe('restoreRecordsInTransaction', () => {
  it('replaces all 18 collections, skipping items without an id and merging duplicate ids', async () => {
    const { data, records } = await setup();
    const stats: Record<string, number> = {};
    const arrays = records.stampBackupArrays(
      { clientes: [{ id: 'n1', nome: 'Nova' }, { id: 'n1', nome: 'Nova 2' }, { nome: 'sem id' }], produtos: [{ id: 'p1' }] },
      STORE,
    );
    await records.restoreRecordsInTransaction(arrays, stats, STORE);
    expect(stats).toMatchObject({ clientes: 3, produtos: 1, financeiro: 0, usados: 0 });
    expect(await data.clientesRepo.listAsync()).toEqual([{ id: 'n1', nome: 'Nova 2', storeId: STORE }]);
    expect(await data.financeiroRepo.listAsync()).toEqual([]);
    expect(await data.usadosRepo.listAsync()).toEqual([]);
    const rows = await snapshot(data);
    expect(rows.every((r) => String((r as { value: string }).value).startsWith(data.ENC_PREFIX))).toBe(true);
  });

  it("leaves no plain snapshot of collections holding people's data in local storage, so device passwords and customers are never there in the clear", async () => {
    const { data, records } = await setup();
    const ordersKey = data.scopedStorageKey(data.getFallbackSnapshotKey(data.ordensRepo.tableKey));
    localStorage.setItem(ordersKey, JSON.stringify([{ id: 'antiga' }]));
    const arrays = records.stampBackupArrays(
      {
        ordens: [{ id: 'o1', senhaCliente: 'segredo-1234', senhaPadrao: '0-4-8' }],
        clientes: [{ id: 'c1', nome: 'Ana', cpf: '529.982.247-25' }],
        produtos: [{ id: 'p1', nome: 'Capa' }],
      },
      STORE,
    );
    await records.restoreRecordsInTransaction(arrays, {}, STORE);
    expect(localStorage.getItem(ordersKey)).toBeNull();
    expect(JSON.stringify({ ...localStorage })).not.toMatch(/segredo-1234|Ana|529\.982/);
    expect(localStorage.getItem(data.scopedStorageKey(data.getFallbackSnapshotKey(data.produtosRepo.tableKey)))).toContain('Capa');
    expect(await data.ordensRepo.listAsync()).toMatchObject([{ id: 'o1', senhaCliente: 'segredo-1234' }]);
  });

  it('writes a collection larger than one statement takes, a duplicate across statements kept once', async () => {
    const { data, records } = await setup();
    const many = Array.from({ length: 1000 }, (_, i) => ({ id: `c${i}`, nome: `Cliente ${i}` }));
    many.push({ id: 'c5', nome: 'Última versão' });
    await records.restoreRecordsInTransaction(records.stampBackupArrays({ clientes: many }, STORE), {}, STORE);
    const list = await data.clientesRepo.listAsync();
    expect(list).toHaveLength(1000);
    expect(list.find((c) => c.id === 'c5')).toMatchObject({ nome: 'Última versão' });
  });

  it('a failing insert rolls everything back, so the store keeps its old records', async () => {
    const { data, records } = await setup();
    const before = await snapshot(data);
    // The database refuses the second row: the first is already written inside the transaction.
    const db = await data.openStoreDatabase(STORE);
    await db.execute("CREATE TRIGGER recusa BEFORE INSERT ON records WHEN NEW.id = 'b' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    const arrays = records.stampBackupArrays({ clientes: [{ id: 'a' }, { id: 'b' }, { id: 'c' }] }, STORE);
    await expect(records.restoreRecordsInTransaction(arrays, {}, STORE)).rejects.toBeTruthy();
    expect(await snapshot(data)).toEqual(before);
    expect(data.getPendingWriteDiagnostics().filter((w) => w.label.includes('backup-restore'))).toEqual([]);
  });

  it('writes nothing when encryption is off for the run', async () => {
    const { data, records } = await setup();
    const before = await snapshot(data);
    data.disableCrypto('teste');
    await expect(records.restoreRecordsInTransaction(records.stampBackupArrays({}, STORE), {}, STORE)).rejects.toThrow(
      records.RESTORE_RECORDS_TEXTS.cryptoOff,
    );
    expect(await snapshot(data)).toEqual(before);
  });
});
