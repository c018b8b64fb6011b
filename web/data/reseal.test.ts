// @vitest-environment jsdom
import * as nodeCrypto from 'node:crypto';
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import Database from 'better-sqlite3';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import type { FaultControl } from '../test-support/data-faults';
import { hostDouble } from '../test-support/host';
import { setTransport } from '../test-support/transport';

const STORE = 'eeeeeeee-eeee-4eee-8eee-eeeeeeeeeeee';
const KEY = Buffer.alloc(32, 0x5c);
const CPF = '529.982.247-25';

type Fresh = Awaited<ReturnType<typeof freshData>>;

// A store an earlier start wrote without a key: every row plain, in the
// store's own file, and a key file that this start can read.
function plainStore(dirs: Fresh['dirs'], rows: number): string {
  const dbDir = nodePath.join(dirs.appData, 'db');
  nodeFs.mkdirSync(dbDir, { recursive: true });
  const file = nodePath.join(dbDir, `kestrova-${STORE}.db`);
  const db = new Database(file);
  db.exec('CREATE TABLE records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)');
  const insert = db.prepare('INSERT INTO records VALUES (?, ?, ?, ?, ?)');
  db.transaction(() => {
    for (let i = 0; i < rows; i++) {
      const tableKey = i % 3 === 0 ? 'pessoas' : 'customers';
      const id = `r${String(i).padStart(4, '0')}`;
      insert.run(`${tableKey}::${id}`, tableKey, id, JSON.stringify({ id, nome: `Cliente ${i} da Conceição`, cpf: CPF }), 1000 + ((i * 37) % rows));
    }
  })();
  db.close();
  const secure = nodePath.join(dirs.appData, 'secure');
  nodeFs.mkdirSync(secure, { recursive: true });
  nodeFs.writeFileSync(nodePath.join(secure, 'crypto.key'), KEY);
  nodeFs.writeFileSync(nodePath.join(secure, 'crypto.key.bak'), KEY);
  return file;
}

function rowsOf(file: string): Array<{ pk: string; value: string; updatedAt: number }> {
  const db = new Database(file, { readonly: true });
  try {
    return db.prepare('SELECT pk, value, updatedAt FROM records ORDER BY pk').all() as Array<{ pk: string; value: string; updatedAt: number }>;
  } finally {
    db.close();
  }
}

function open(stored: string): string {
  if (!stored.startsWith('enc:v1:')) return stored;
  const [ivText, bodyText] = stored.slice('enc:v1:'.length).split(':');
  const body = Buffer.from(bodyText, 'base64');
  const decipher = nodeCrypto.createDecipheriv('aes-256-gcm', KEY, Buffer.from(ivText, 'base64'));
  decipher.setAuthTag(body.subarray(body.length - 16));
  return Buffer.concat([decipher.update(body.subarray(0, body.length - 16)), decipher.final()]).toString('utf8');
}

async function loaded(data: Fresh['data'], tableKey: string): Promise<unknown[]> {
  const store = data.createLocalStore(tableKey);
  await store.preload();
  return store.list().sort((a, b) => a.id.localeCompare(b.id));
}

async function start(rows: number): Promise<Fresh & { file: string; before: ReturnType<typeof rowsOf> }> {
  localStorage.clear();
  const fresh = await freshData();
  const file = plainStore(fresh.dirs, rows);
  fresh.data.persistStoreId(STORE, { force: true });
  return { ...fresh, file, before: rowsOf(file) };
}

// The next start: new modules over the same folders.
async function nextRun(): Promise<Fresh['data']> {
  vi.resetModules();
  setTransport(hostDouble().transport);
  return import('./index');
}

const sealStatement = (faults: FaultControl, nth: number) => {
  let seen = 0;
  faults.fail((cmd, args) => cmd === 'sql|execute' && String(args.query).startsWith('UPDATE records SET value') && ++seen === nth, 'disk I/O error');
};

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('records a start without a key stored plain', () => {
  it('are sealed by the next start with a key, in the background after the load, and read the same', async () => {
    const { data, file, before } = await start(450);
    const customersBefore = await loaded(data, 'customers');
    await data.preloadCoreRepositories();
    expect(rowsOf(file), 'nothing is sealed before the load has ended').toEqual(before);
    await vi.waitFor(() => expect(rowsOf(file).every((r) => r.value.startsWith('enc:v1:'))).toBe(true), { timeout: 10_000, interval: 50 });
    const after = rowsOf(file);
    expect(after.filter((r) => !r.value.startsWith('enc:v1:')).map((r) => r.pk)).toEqual([]);
    expect(after.map((r) => [r.pk, open(r.value), r.updatedAt])).toEqual(before.map((r) => [r.pk, r.value, r.updatedAt]));
    expect(await loaded(data, 'customers')).toEqual(customersBefore);
    expect(customersBefore).toHaveLength(300);
  });

  it('a start cut short between batches leaves each row plain or sealed, every one readable, and the next start finishes', async () => {
    const { data, faults, file, before } = await start(450);
    // the third batch's writes fail as a killed process would leave them: rolled back
    sealStatement(faults, 2 * 200 + 1);
    const first = await data.sealPlainRecords(STORE, { pauseMs: 0 });
    expect(first.sealed).toBe(400);
    expect(first.stopped).toBe('disk I/O error');
    const mixed = rowsOf(file);
    expect(mixed.filter((r) => r.value.startsWith('enc:v1:'))).toHaveLength(400);
    expect(mixed.map((r) => [r.pk, open(r.value)])).toEqual(before.map((r) => [r.pk, r.value]));
    const bulk = await loaded(data, 'customers');
    faults.fail((cmd) => cmd === 'sql|load_records', 'command sql|load_records is not supported on this system');
    expect(await loaded(data, 'customers'), 'the page’s own read takes the same mix').toEqual(bulk);
    expect(bulk).toHaveLength(300);
    faults.clear();

    expect(await data.sealPlainRecords(STORE, { pauseMs: 0 })).toEqual({ sealed: 50 });
    expect(rowsOf(file).every((r) => r.value.startsWith('enc:v1:'))).toBe(true);
  });

  it('a row written anew while its batch was being sealed keeps the new value', async () => {
    const { data, faults, file } = await start(5);
    const held = faults.hold((cmd, args) => cmd === 'sql|execute' && String(args.query) === 'BEGIN IMMEDIATE');
    const sealing = data.sealPlainRecords(STORE, { pauseMs: 0 });
    await held.arrived;
    // rows read and sealed, the batch not yet written: another writer changes one
    const other = new Database(file);
    other.prepare('UPDATE records SET value = ? WHERE pk = ?').run('{"id":"r0001","nome":"Nome novo"}', 'customers::r0001');
    other.close();
    held.release();
    const result = await sealing;
    expect(result.sealed, 'the row written anew is not counted').toBe(4);
    const row = rowsOf(file).find((r) => r.pk === 'customers::r0001')!;
    expect(row.value).toBe('{"id":"r0001","nome":"Nome novo"}');
  });

  it('a store found all sealed is not read again at the next start, until a run without a key stores a plain row', async () => {
    const { data, faults, file } = await start(30);
    expect((await data.sealPlainRecords(STORE, { pauseMs: 0 })).sealed).toBe(30);
    faults.clear();
    expect(await data.sealPlainRecords(STORE, { pauseMs: 0 })).toEqual({ sealed: 0 });
    expect(
      faults.calls.filter((c) => c.args.query === data.RESEAL_SQL.plainRows),
      'no row is read',
    ).toEqual([]);

    // a run whose key could not be read writes a customer plain
    const keyless = await nextRun();
    keyless.persistStoreId(STORE, { force: true });
    keyless.disableCrypto('teste: sem chave');
    await keyless.clientesRepo.listAsync();
    expect(await keyless.clientesRepo.upsert({ id: 'novo', nome: 'Gravado sem cifra', cpf: CPF })).not.toBeNull();
    expect(rowsOf(file).find((r) => r.pk === 'customers::novo')!.value).toMatch(/^\{/);

    const next = await nextRun();
    next.persistStoreId(STORE, { force: true });
    expect(await next.sealPlainRecords(STORE, { pauseMs: 0 })).toEqual({ sealed: 1 });
    expect(rowsOf(file).every((r) => r.value.startsWith('enc:v1:'))).toBe(true);
  });

  it('with encryption off nothing is rewritten', async () => {
    const { data, file, before } = await start(20);
    data.disableCrypto('teste: sem chave');
    expect(await data.sealPlainRecords(STORE, { pauseMs: 0 })).toEqual({ sealed: 0 });
    expect(rowsOf(file)).toEqual(before);
  });
});

describe('key-value entries kept encrypted that a start without a key stored plain', () => {
  it('are sealed; the others stay as they are', async () => {
    localStorage.clear();
    const { data, dirs } = await freshData();
    plainStore(dirs, 0);
    const db = await data.openGlobalDatabase();
    const plain: Record<string, string> = {
      local_users_v1: '[{"email":"dono@loja.com","hash":"pbkdf2$1$aa$bb"}]',
      [`company_row:${STORE}`]: '{"nome":"Loja","cnpj":"11.222.333/0001-81"}',
      'kestrova:captured-errors': '[]',
      device_id: 'device-123',
      'ui_pref:tema': 'escuro',
    };
    for (const [key, value] of Object.entries(plain)) {
      await db.execute('INSERT INTO kv (key, value, updatedAt) VALUES (?, ?, ?)', [key, value, 1]);
    }
    expect(await data.sealPlainKvEntries()).toEqual({ sealed: 3 });
    const stored = Object.fromEntries(
      (await db.select<{ key: string; value: string }>('SELECT key, value FROM kv', [])).map((r) => [r.key, r.value]),
    );
    for (const key of ['local_users_v1', `company_row:${STORE}`, 'kestrova:captured-errors']) {
      expect(stored[key], key).toMatch(/^enc:v1:/);
      expect(await data.kvGet(key)).toBe(plain[key]);
    }
    expect(stored.device_id).toBe('device-123');
    expect(stored['ui_pref:tema']).toBe('escuro');
  });
});
