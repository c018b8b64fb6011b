// @vitest-environment jsdom
import * as nodeCrypto from 'node:crypto';
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { installFaults, sqlCall, type FaultControl } from '../test-support/data-faults';
import { setTransport } from '../test-support/transport';

const STORE = 'eeeeeeee-eeee-4eee-8eee-eeeeeeeeeeee';
const OTHER = 'ffffffff-ffff-4fff-8fff-ffffffffffff';
const SELECT_VALUES = 'SELECT value FROM records WHERE tableKey = ? ORDER BY updatedAt ASC';
const COUNT_ROW = 'SELECT COUNT(1) as c FROM records WHERE pk = ? AND tableKey = ? AND id = ?';

type Data = Awaited<ReturnType<typeof freshData>>['data'];

function recordEvents(names: string[]): Array<{ name: string; detail: unknown }> {
  const seen: Array<{ name: string; detail: unknown }> = [];
  for (const name of names) window.addEventListener(name, (e) => seen.push({ name, detail: (e as CustomEvent).detail }));
  return seen;
}

// A collection's load read: the host's bulk read, or the page's own select
// where the host has none.
const isLoadRead = (cmd: string, args: Record<string, unknown>) => cmd === 'sql|load_records' || sqlCall('sql|select', SELECT_VALUES)(cmd, args);
const loadTable = (args: Record<string, unknown>) => args.tableKey ?? (Array.isArray(args.values) ? (args.values as unknown[])[0] : undefined);
const loadsOf = (faults: FaultControl, tableKey: string) =>
  faults.calls.filter((c) => isLoadRead(c.cmd, c.args) && loadTable(c.args) === tableKey).length;

// A stored text with its sealed values taken out: a name or a run of digits
// may turn up by chance inside random base64, never in what is left.
const outsideSealed = (raw: string) => raw.replace(/enc:v1:[A-Za-z0-9+/=:]+/g, '');

async function setup(): Promise<{ data: Data; faults: FaultControl; appData: string }> {
  localStorage.clear();
  const fresh = await freshData();
  fresh.data.persistStoreId(STORE, { force: true });
  return { data: fresh.data, faults: fresh.faults, appData: fresh.dirs.appData };
}

function readKeyFile(appData: string): Buffer {
  return nodeFs.readFileSync(nodePath.join(appData, 'secure', 'crypto.key')).subarray(0, 32);
}

async function rowsOf(data: Data, tableKey: string, storeId = STORE) {
  const db = await data.openStoreDatabase(storeId);
  return db.select<{ id: string; value: string; updatedAt: number }>('SELECT id, value, updatedAt FROM records WHERE tableKey = ? ORDER BY id', [
    tableKey,
  ]);
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('reading a collection', () => {
  it('an unloaded list answers empty and starts exactly one load; a second read starts nothing', async () => {
    const { data, faults } = await setup();
    const store = data.createLocalStore('sales');
    // The core collections load first and announce their own.
    const ready = new Promise((resolve) =>
      window.addEventListener('kestrova:sqlite-ready', (e) => (e as CustomEvent<{ tableKey?: string }>).detail.tableKey === 'sales' && resolve(null)),
    );
    expect(store.list()).toEqual([]);
    expect(store.list()).toEqual([]);
    expect(store.count()).toBe(0);
    await ready;
    expect(loadsOf(faults, 'sales')).toBe(1);
  });

  it('moves a legacy list into SQLite in one transaction on the first load of an empty table', async () => {
    const { data, faults } = await setup();
    const legacy = [
      { id: 'a', n: 1 },
      { id: 'b', n: 2 },
      { id: 'c', n: 3 },
    ];
    localStorage.setItem(`kestrova:${STORE}:customers`, JSON.stringify(legacy));
    const store = data.createLocalStore('customers');
    expect(await store.preload()).toBe(3);
    expect(store.list()).toEqual(legacy);
    expect(localStorage.getItem(`kestrova:${STORE}:customers`)).toBeNull();
    const statements = faults.calls.filter((c) => c.cmd === 'sql|execute').map((c) => String(c.args.query));
    expect(statements.filter((q) => q === 'BEGIN TRANSACTION')).toHaveLength(1);
    expect(statements.filter((q) => q === 'COMMIT')).toHaveLength(1);
    const rows = await rowsOf(data, 'customers');
    expect(rows.map((r) => r.id)).toEqual(['a', 'b', 'c']);
    expect(rows.every((r) => r.value.startsWith('enc:v1:'))).toBe(true);
    expect(new Set(rows.map((r) => r.updatedAt)).size).toBe(1);
  });

  it('moves the legacy list of a collection never read whole in a run at the start, without loading it', async () => {
    const { data, faults } = await setup();
    const legacy = [
      { id: 'a', nome: 'José da Conceição' },
      { id: 'b', nome: 'Ana Luíza Prado' },
    ];
    localStorage.setItem(`kestrova:${STORE}:customers`, JSON.stringify(legacy));
    await data.afterStartLoad(STORE);
    expect(localStorage.getItem(`kestrova:${STORE}:customers`)).toBeNull();
    const rows = await rowsOf(data, 'customers');
    expect(rows.map((r) => r.id)).toEqual(['a', 'b']);
    expect(rows.every((r) => r.value.startsWith('enc:v1:'))).toBe(true);
    expect(loadsOf(faults, 'customers'), 'the customers are not read whole').toBe(0);
    expect((await data.clientesRepo.listAsync()).map((c) => c.id).sort()).toEqual(['a', 'b']);
  });

  it('a failed legacy move rolls back, keeps the legacy list and falls back to it', async () => {
    const { data, faults } = await setup();
    localStorage.setItem(`kestrova:${STORE}:orders`, JSON.stringify([{ id: 'o1' }, { id: 'o2' }]));
    faults.fail((cmd, args) => cmd === 'sql|execute' && (args.values as unknown[] | undefined)?.[2] === 'o2', 'disk I/O error');
    const events = recordEvents(['kestrova:sqlite-failed']);
    const store = data.createLocalStore('orders');
    expect(await store.preload()).toBe(2);
    expect(store.list().map((o) => o.id)).toEqual(['o1', 'o2']);
    expect(await rowsOf(data, 'orders')).toEqual([]);
    expect(localStorage.getItem(`kestrova:${STORE}:orders`)).not.toBeNull();
    expect(events).toEqual([{ name: 'kestrova:sqlite-failed', detail: { tableKey: 'orders', error: 'disk I/O error' } }]);
    expect(console.error).toHaveBeenCalledWith('[SqliteLocalStore:orders] Migração falhou — ROLLBACK executado:', 'disk I/O error');
  });

  it('loads plain rows unchanged and skips rows that are not records', async () => {
    const { data } = await setup();
    const db = await data.openStoreDatabase(STORE);
    const insert = 'INSERT INTO records VALUES (?, ?, ?, ?, ?)';
    await db.execute(insert, ['finance::1', 'finance', '1', '{"id":"1","valor":10}', 1]);
    await db.execute(insert, ['finance::2', 'finance', '2', '{"valor":20}', 2]);
    await db.execute(insert, ['finance::3', 'finance', '3', 'not json', 3]);
    await db.execute(insert, ['finance::4', 'finance', '4', '{"id":4}', 4]);
    const store = data.createLocalStore('finance');
    expect(await store.preload()).toBe(1);
    expect(store.list()).toEqual([{ id: '1', valor: 10 }]);
  });

  it.each([
    { name: 'every encrypted row failing is reported as a lost key', plain: false },
    { name: 'a readable plain row beside undecryptable ones still loads', plain: true },
  ])('$name', async ({ plain }) => {
    const { data } = await setup();
    const wrongKey = nodeCrypto.randomBytes(32);
    const seal = (text: string) => {
      const iv = nodeCrypto.randomBytes(12);
      const c = nodeCrypto.createCipheriv('aes-256-gcm', wrongKey, iv);
      const body = Buffer.concat([c.update(text), c.final(), c.getAuthTag()]);
      return `enc:v1:${iv.toString('base64')}:${body.toString('base64')}`;
    };
    const db = await data.openStoreDatabase(STORE);
    await data.encryptAtRest('make the key');
    const insert = 'INSERT INTO records VALUES (?, ?, ?, ?, ?)';
    await db.execute(insert, ['sales::1', 'sales', '1', seal('{"id":"1"}'), 1]);
    await db.execute(insert, ['sales::2', 'sales', '2', seal('{"id":"2"}'), 2]);
    if (plain) await db.execute(insert, ['sales::3', 'sales', '3', '{"id":"3"}', 3]);
    const all = recordEvents(['kestrova:sqlite-failed', 'kestrova:sqlite-ready']);
    const store = data.createLocalStore('sales');
    const loaded = await store.preload();
    const events = all.filter((e) => (e.detail as { tableKey?: string }).tableKey === 'sales');
    if (plain) {
      expect(loaded).toBe(1);
      expect(events).toEqual([{ name: 'kestrova:sqlite-ready', detail: { tableKey: 'sales' } }]);
      expect((globalThis as Record<string, unknown>).__kestrovaDbCorrupted).toBe(false);
    } else {
      const text =
        '[SqliteLocalStore:sales] Falha ao descriptografar 2/2 registros. Isso normalmente indica crypto.key perdido/trocado (ou ACL bloqueando leitura).';
      expect(loaded).toBe(0);
      expect(store.list()).toEqual([]);
      expect(events).toEqual([{ name: 'kestrova:sqlite-failed', detail: { tableKey: 'sales', error: text } }]);
      expect((globalThis as Record<string, unknown>).__kestrovaSqliteError).toBe(text);
      expect((globalThis as Record<string, unknown>).__kestrovaDbCorrupted).toBe(true);
    }
    expect(data.isCryptoDisabled()).toBe(false);
    expect(await rowsOf(data, 'sales')).toHaveLength(plain ? 3 : 2);
  });

  it('a failed load falls back to the snapshot and raises the flags', async () => {
    const { data, faults } = await setup();
    localStorage.setItem(`kestrova:${STORE}:products:fallback-snapshot`, JSON.stringify([{ id: 'p1' }]));
    faults.fail((cmd, args) => cmd === 'sql|select' && (args.values as unknown[] | undefined)?.[0] === 'products', 'database is locked');
    const events = recordEvents(['kestrova:sqlite-failed']);
    const store = data.createLocalStore('products');
    expect(await store.preload()).toBe(1);
    expect(store.list()).toEqual([{ id: 'p1' }]);
    expect(events[0].detail).toEqual({ tableKey: 'products', error: 'database is locked' });
    expect((globalThis as Record<string, unknown>).__kestrovaDbCorrupted).toBe(true);
  });

  it('a store change during a load drops its result; the next read loads the new store', async () => {
    const { data, faults } = await setup();
    const db = await data.openStoreDatabase(STORE);
    await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', ['sales::old', 'sales', 'old', '{"id":"old"}', 1]);
    const held = faults.hold((cmd, args) => isLoadRead(cmd, args) && String(args.db).includes(STORE));
    const store = data.createLocalStore('sales');
    const firstLoad = store.preload();
    await held.arrived;
    data.persistStoreId(OTHER, { force: true });
    held.release();
    await firstLoad;
    expect(store.list()).toEqual([]);
    await store.preload();
    expect(store.list()).toEqual([]);
    expect(loadsOf(faults, 'sales')).toBe(2);
  });
});

describe('the fallback snapshot of a collection holding people’s data', () => {
  const CPF = '529.982.247-25';
  const snapshotKey = (tableKey: string) => `kestrova:${STORE}:${tableKey}:fallback-snapshot`;
  const openWithKeyFile = (appData: string, stored: string) => {
    const sealed = JSON.parse(stored) as string;
    const [ivText, bodyText] = sealed.slice('enc:v1:'.length).split(':');
    const body = Buffer.from(bodyText, 'base64');
    const decipher = nodeCrypto.createDecipheriv('aes-256-gcm', readKeyFile(appData), Buffer.from(ivText, 'base64'));
    decipher.setAuthTag(body.subarray(body.length - 16));
    return JSON.parse(Buffer.concat([decipher.update(body.subarray(0, body.length - 16)), decipher.final()]).toString('utf8'));
  };

  it('is one sealed value holding the newest list, and a failed load opens it', async () => {
    const { data, faults, appData } = await setup();
    const store = data.createLocalStore('customers', { sealedSnapshot: true });
    await store.upsert({ id: 'c1', nome: 'Ana', cpf: CPF, v: 1 });
    await store.upsert({ id: 'c2', nome: 'Bruno', telefone: '(11) 98765-4321' });
    await store.upsert({ id: 'c1', nome: 'Ana', cpf: CPF, v: 2 });
    await store.snapshotWritten();
    const raw = localStorage.getItem(snapshotKey('customers'))!;
    expect(outsideSealed(raw)).not.toMatch(/529|Ana|Bruno|98765/);
    expect(JSON.parse(raw)).toMatch(/^enc:v1:/);
    expect(openWithKeyFile(appData, raw)).toEqual(store.list());
    expect(store.list().map((c) => [c.id, c.v])).toEqual([
      ['c1', 2],
      ['c2', undefined],
    ]);

    faults.fail((cmd, args) => isLoadRead(cmd, args) && loadTable(args) === 'customers', 'database is locked');
    const after = data.createLocalStore('customers', { sealedSnapshot: true });
    expect(await after.preload()).toBe(2);
    expect(after.list()).toEqual(store.list());
  });

  it('an older plain snapshot, passwords sealed field by field, is read once and rewritten sealed; a record it cannot open is left out', async () => {
    const { data, faults } = await setup();
    const senha = await data.encryptAtRest('segredo-um');
    const old = [
      { id: 'o1', clienteNome: 'Ana', senhaCliente: senha, senhaPadrao: '' },
      { id: 'o2', clienteNome: 'Bruno', senhaCliente: 'enc:v1:AAAAAAAAAAAAAAAA:AAAAAAAAAAAAAAAAAAAAAAAA' },
    ];
    localStorage.setItem(snapshotKey('orders'), JSON.stringify(old));
    faults.fail((cmd, args) => isLoadRead(cmd, args) && loadTable(args) === 'orders', 'database is locked');
    const store = data.createLocalStore('orders', { sealedSnapshot: true });
    expect(await store.preload()).toBe(1);
    expect(store.list()).toEqual([{ id: 'o1', clienteNome: 'Ana', senhaCliente: 'segredo-um', senhaPadrao: '' }]);
    await store.snapshotWritten();
    const raw = localStorage.getItem(snapshotKey('orders'))!;
    expect(JSON.parse(raw)).toMatch(/^enc:v1:/);
    expect(outsideSealed(raw)).not.toMatch(/Ana|Bruno/);
  });

  it('without a key it keeps no snapshot and removes a plain one left by an older version', async () => {
    const { data } = await setup();
    const store = data.createLocalStore('pessoas', { sealedSnapshot: true });
    await store.upsert({ id: 'p0', nome: 'Antes' });
    await store.snapshotWritten();
    const sealedBefore = localStorage.getItem(snapshotKey('pessoas'));
    data.disableCrypto('teste: sem chave');
    await store.upsert({ id: 'p1', nome: 'Carla', cpfCnpj: CPF });
    await store.snapshotWritten();
    expect(localStorage.getItem(snapshotKey('pessoas')), 'the sealed one stays as it was').toBe(sealedBefore);

    localStorage.setItem(snapshotKey('pessoas'), JSON.stringify([{ id: 'p9', nome: 'Velho', cpfCnpj: CPF }]));
    await store.upsert({ id: 'p2', nome: 'Davi' });
    await store.snapshotWritten();
    expect(localStorage.getItem(snapshotKey('pessoas'))).toBeNull();
    expect(JSON.stringify({ ...localStorage })).not.toContain(CPF);
  });

  it.each([
    { name: 'sealed', sealedSnapshot: true },
    { name: 'plain', sealedSnapshot: false },
  ])(
    'a $name snapshot too large for local storage is never turned into text whole, and not tried again until the list shrinks',
    async ({ sealedSnapshot }) => {
      const { data } = await setup();
      const store = data.createLocalStore('produtos-grandes', { sealedSnapshot });
      const big = 'x'.repeat(50_000);
      const items = Array.from({ length: 80 }, (_, i) => ({ id: `p${i}`, descricao: big }));
      expect(await store.upsertMany(items)).toBe(80);
      await store.snapshotWritten();
      expect(localStorage.getItem(`kestrova:${STORE}:produtos-grandes:fallback-snapshot`)).toBeNull();

      const stringify = vi.spyOn(JSON, 'stringify');
      const written = () => stringify.mock.results.reduce((n, r) => n + (typeof r.value === 'string' ? r.value.length : 0), 0);
      await store.upsert({ id: 'p80', descricao: 'curta' });
      await store.snapshotWritten();
      expect(written(), 'no record of the list is written once it is known too large').toBeLessThan(big.length);
      expect(localStorage.getItem(`kestrova:${STORE}:produtos-grandes:fallback-snapshot`)).toBeNull();

      stringify.mockRestore();
      expect(await store.removeMany(items.slice(0, 70).map((i) => i.id))).toBe(70);
      await store.snapshotWritten();
      expect(localStorage.getItem(`kestrova:${STORE}:produtos-grandes:fallback-snapshot`), 'a smaller list is tried again').not.toBeNull();
    },
  );
});

describe('the host’s bulk read of a load', () => {
  const sealWith = (key: Buffer, text: string) => {
    const iv = nodeCrypto.randomBytes(12);
    const c = nodeCrypto.createCipheriv('aes-256-gcm', key, iv);
    const body = Buffer.concat([c.update(text), c.final(), c.getAuthTag()]);
    return `enc:v1:${iv.toString('base64')}:${body.toString('base64')}`;
  };
  type Seal = (text: string) => string;
  const cases: Array<{ name: string; rows: (own: Seal, other: Seal) => string[] }> = [
    {
      name: 'plain, encrypted, damaged, wrong-key and non-record values',
      rows: (own, other) => {
        const good = own('{"id":"e1","nome":"Capa","preco":49.9}');
        return [
          '{"id":"p1","nome":"Película"}',
          good,
          good.slice(0, -6) + (good.endsWith('AAAA==') ? 'BBBB==' : 'AAAA=='),
          other('{"id":"w1"}'),
          'enc:v1:',
          own('{"id":"e2","id2":1,"id":"e2b"}'),
          own('{"semId":true}'),
          own('"texto"'),
          'não é json',
          '{"id":7}',
          own('{"id":"e3","z":1,"a":[1,{"id":2}]}'),
        ];
      },
    },
    { name: 'values all under another key (a lost key)', rows: (_own, other) => [other('{"id":"1"}'), other('{"id":"2"}')] },
    { name: 'a collection with no rows', rows: () => [] },
  ];

  it.each(cases)('answers what the page’s own path loads: $name', async ({ rows }) => {
    const outcomes = [];
    const other = nodeCrypto.randomBytes(32);
    for (const bulk of [true, false]) {
      const { data, faults, appData } = await setup();
      await data.encryptAtRest('the run’s key');
      const own = readKeyFile(appData);
      const db = await data.openStoreDatabase(STORE);
      const texts = rows(
        (t) => sealWith(own, t),
        (t) => sealWith(other, t),
      );
      for (const [i, value] of texts.entries()) {
        await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', [`itens::${i}`, 'itens', String(i), value, 100 - i]);
      }
      faults.clear();
      if (!bulk) faults.fail((cmd) => cmd === 'sql|load_records', 'command sql|load_records is not supported on this system');
      const events = recordEvents(['kestrova:sqlite-failed', 'kestrova:sqlite-ready']);
      const store = data.createLocalStore('itens');
      const count = await store.preload();
      const flags = globalThis as Record<string, unknown>;
      outcomes.push({
        count,
        items: JSON.stringify(store.list()),
        events: events.filter((e) => (e.detail as { tableKey?: string }).tableKey === 'itens'),
        flags: [flags.__kestrovaSqliteError, flags.__kestrovaDbCorrupted, data.isCryptoDisabled()],
        read: faults.calls.filter((c) => isLoadRead(c.cmd, c.args)).map((c) => c.cmd),
      });
    }
    expect(outcomes[0].read).toContain('sql|load_records');
    expect(outcomes[1].read).toContain('sql|select');
    expect({ ...outcomes[0], read: null }).toEqual({ ...outcomes[1], read: null });
  });

  it.each([
    { name: 'sealed values reads them once, with the key', sealed: true, keyRead: true },
    { name: 'plain values reads them once, and never reads the key', sealed: false, keyRead: false },
  ])('the first load of a run that has not read its key yet over $name', async ({ sealed, keyRead }) => {
    const { data } = await setup();
    const store = data.createLocalStore('vitrine');
    if (!sealed) data.disableCrypto('teste: gravado sem chave');
    expect(
      await store.upsertMany([
        { id: 'a', nome: 'Capa' },
        { id: 'b', nome: 'Fone' },
      ]),
    ).toBe(2);
    // The next start: new modules over the same folders, the key not read yet.
    vi.resetModules();
    const faults = installFaults(setTransport);
    const next = await import('../data');
    const again = next.createLocalStore<{ id: string; nome: string }>('vitrine');
    expect(await again.preload()).toBe(2);
    expect(again.list().map((item) => item.nome)).toEqual(['Capa', 'Fone']);
    expect(loadsOf(faults, 'vitrine'), 'one read of the collection').toBe(1);
    expect(faults.calls.some((c) => c.cmd.startsWith('fs|') && String(c.args.path).endsWith('crypto.key'))).toBe(keyRead);
  });
});

describe('writing a collection', () => {
  it('an upsert replaces a cached item in place and appends a new one, writing it encrypted', async () => {
    const { data } = await setup();
    const store = data.createLocalStore('cobrancas');
    await store.upsertMany([
      { id: 'a', v: 1 },
      { id: 'b', v: 1 },
    ]);
    expect(await store.upsert({ id: 'a', v: 2 })).toEqual({ id: 'a', v: 2 });
    expect(await store.upsert({ id: 'c', v: 1 })).toEqual({ id: 'c', v: 1 });
    expect(store.list()).toEqual([
      { id: 'a', v: 2 },
      { id: 'b', v: 1 },
      { id: 'c', v: 1 },
    ]);
    const rows = await rowsOf(data, 'cobrancas');
    expect(rows.map((r) => r.id)).toEqual(['a', 'b', 'c']);
    expect(await data.decryptAtRest(rows[0].value)).toBe('{"id":"a","v":2}');
    expect(JSON.parse(localStorage.getItem(`kestrova:${STORE}:cobrancas:fallback-snapshot`)!)).toEqual(store.list());
    expect(Number(localStorage.getItem(`kestrova:${STORE}:cobrancas:ping`))).toBeGreaterThan(0);
  });

  it('announces a verified write in order: bus message, change, verified; a throwing listener changes nothing', async () => {
    const { data } = await setup();
    const store = data.createLocalStore('recibos');
    await store.preload();
    const events = recordEvents(['kestrova:repo-changed', 'kestrova:persistence-write-verified']);
    const faulty = () => {
      throw new Error('listener bug');
    };
    const reported = (e: ErrorEvent) => e.preventDefault();
    window.addEventListener('error', reported);
    window.addEventListener('kestrova:repo-changed', faulty);
    expect(await store.upsert({ id: 'r1' })).toEqual({ id: 'r1' });
    window.removeEventListener('kestrova:repo-changed', faulty);
    window.removeEventListener('error', reported);
    expect(events.map((e) => e.name)).toEqual(['kestrova:repo-changed', 'kestrova:repo-changed', 'kestrova:persistence-write-verified']);
    const ts = (events[0].detail as { ts: number }).ts;
    expect(events[0].detail).toEqual({ v: 1, storeId: STORE, tableKey: 'recibos', ts });
    expect(events[1].detail).toEqual({ storeId: STORE, tableKey: 'recibos', op: 'upsert', itemId: 'r1', count: 1, ts });
    expect(events[2].detail).toEqual(events[1].detail);
  });

  it('an upsert waits for a running load', async () => {
    const { data, faults } = await setup();
    const db = await data.openStoreDatabase(STORE);
    await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', ['pessoas::1', 'pessoas', '1', '{"id":"1"}', 1]);
    const held = faults.hold((cmd, args) => isLoadRead(cmd, args));
    const store = data.createLocalStore('pessoas');
    store.list();
    await held.arrived;
    const written = store.upsert({ id: '2' });
    await new Promise((r) => setTimeout(r, 20));
    expect(faults.calls.some((c) => c.cmd === 'sql|execute' && (c.args.values as unknown[] | undefined)?.[2] === '2')).toBe(false);
    held.release();
    await written;
    expect(store.list()).toEqual([{ id: '1' }, { id: '2' }]);
    expect(JSON.parse(localStorage.getItem(`kestrova:${STORE}:pessoas:fallback-snapshot`)!)).toHaveLength(2);
  });

  it('a write the verification does not find answers null, restores the list and reports the failure', async () => {
    const { data, faults } = await setup();
    const store = data.createLocalStore('sales');
    await store.upsert({ id: 'keep' });
    const held = faults.hold((cmd, args) => sqlCall('sql|select', COUNT_ROW)(cmd, args) && (args.values as unknown[])[2] === 'lost');
    const events = recordEvents(['kestrova:sqlite-write-failed']);
    const writing = store.upsert({ id: 'lost' });
    await held.arrived;
    const db = await data.openStoreDatabase(STORE);
    await db.execute("DELETE FROM records WHERE pk = 'sales::lost'");
    held.release();
    expect(await writing).toBeNull();
    expect(store.list()).toEqual([{ id: 'keep' }]);
    const text = '[SqliteLocalStore:sales] upsert falhou no SQLite desktop: [P10R] upsert nao persistiu registro sales/lost no SQLite ativo.';
    expect(events).toEqual([{ name: 'kestrova:sqlite-write-failed', detail: { tableKey: 'sales', op: 'upsert', itemId: 'lost', error: text } }]);
    expect((globalThis as Record<string, unknown>).__kestrovaSqliteError).toBe(text);
    expect(data.getPendingWriteDiagnostics().filter((w) => w.label.startsWith('sales:'))).toEqual([]);
  });

  it('a batch of 25 writes all rows with one time stamp and verifies the first 20 distinct ids', async () => {
    const { data, faults } = await setup();
    const store = data.createLocalStore('encomendas');
    await store.preload();
    faults.clear();
    const items = Array.from({ length: 25 }, (_, i) => ({ id: `e${i}` }));
    expect(await store.upsertMany([items[0], ...items])).toBe(26);
    const rows = await rowsOf(data, 'encomendas');
    expect(rows).toHaveLength(25);
    expect(new Set(rows.map((r) => r.updatedAt)).size).toBe(1);
    const verified = faults.calls.filter((c) => sqlCall('sql|select', COUNT_ROW)(c.cmd, c.args)).map((c) => (c.args.values as string[])[2]);
    expect(verified).toEqual(items.slice(0, 20).map((i) => i.id));
    expect(store.count()).toBe(25);
  });

  it('a batch that fails midway while a single write runs never leaves that write reported but absent', async () => {
    const { data, faults } = await setup();
    const products = data.createLocalStore('products');
    const sales = data.createLocalStore('sales');
    await Promise.all([products.preload(), sales.preload()]);
    const mid = faults.hold((cmd, args) => cmd === 'sql|execute' && (args.values as unknown[] | undefined)?.[2] === 'p3');
    faults.fail((cmd, args) => cmd === 'sql|execute' && (args.values as unknown[] | undefined)?.[2] === 'p4', 'constraint failed');
    const batch = products.upsertMany(Array.from({ length: 6 }, (_, i) => ({ id: `p${i}` })));
    await mid.arrived;
    const single = sales.upsert({ id: 's1' });
    await new Promise((r) => setTimeout(r, 20));
    mid.release();
    expect(await batch).toBe(0);
    expect(await single).toEqual({ id: 's1' });
    expect((await rowsOf(data, 'sales')).map((r) => r.id)).toEqual(['s1']);
    expect(await rowsOf(data, 'products')).toEqual([]);
    expect(products.list()).toEqual([]);
  });

  it('remove and removeMany delete and verify; a failing delete restores the list', async () => {
    const { data, faults } = await setup();
    const store = data.createLocalStore('devolucoes');
    await store.upsertMany([{ id: 'a' }, { id: 'b' }, { id: 'c' }, { id: 'd' }]);
    expect(await store.remove('a')).toBe(true);
    expect(await store.removeMany(['b', 'c'])).toBe(2);
    expect(store.list()).toEqual([{ id: 'd' }]);
    expect((await rowsOf(data, 'devolucoes')).map((r) => r.id)).toEqual(['d']);
    faults.fail(sqlCall('sql|execute', 'DELETE FROM records WHERE pk = $1'), 'disk I/O error');
    const events = recordEvents(['kestrova:sqlite-write-failed']);
    expect(await store.remove('d')).toBe(false);
    expect(await store.removeMany(['d'])).toBe(0);
    expect(store.list()).toEqual([{ id: 'd' }]);
    expect(events.map((e) => (e.detail as { op: string }).op)).toEqual(['remove', 'removeMany']);
    expect(events[1].detail).toMatchObject({ count: 1 });
    expect(await store.upsertMany([])).toBe(0);
    expect(await store.removeMany([])).toBe(0);
  });

  it('clear empties the table and leaves no snapshot, ping or legacy list', async () => {
    const { data } = await setup();
    const store = data.createLocalStore('codigos');
    await store.upsertMany([{ id: 'x' }, { id: 'y' }]);
    localStorage.setItem(`kestrova:${STORE}:codigos`, '[]');
    const events = recordEvents(['kestrova:repo-changed']);
    expect(await store.clear()).toBe(true);
    expect(store.list()).toEqual([]);
    expect(await rowsOf(data, 'codigos')).toEqual([]);
    for (const key of ['codigos', 'codigos:fallback-snapshot', 'codigos:ping']) {
      expect(localStorage.getItem(`kestrova:${STORE}:${key}`)).toBeNull();
    }
    expect(events[1].detail).toMatchObject({ op: 'clear', count: 0 });
  });

  it('while encryption is off, a write never replaces a row that is still encrypted', async () => {
    const { data } = await setup();
    const store = data.createLocalStore('usados');
    await store.upsertMany([
      { id: 'u1', v: 1 },
      { id: 'u2', v: 1 },
    ]);
    const before = await rowsOf(data, 'usados');
    data.disableCrypto('teste');
    expect(await store.upsert({ id: 'u1', v: 2 })).toBeNull();
    expect(
      await store.upsertMany([
        { id: 'u2', v: 2 },
        { id: 'u3', v: 1 },
      ]),
    ).toBe(0);
    expect(await rowsOf(data, 'usados')).toEqual(before);
    expect(await store.upsert({ id: 'u4', v: 1 })).toEqual({ id: 'u4', v: 1 });
  });

  it('an item removed while a load was reading is not brought back by that load', async () => {
    const { data, faults } = await setup();
    const store = data.createLocalStore('fornecedores');
    await store.upsertMany([{ id: 'f1' }, { id: 'f2' }]);
    window.dispatchEvent(new StorageEvent('storage', { key: `kestrova:${STORE}:fornecedores:ping` }));
    const held = faults.hold((cmd, args) => isLoadRead(cmd, args));
    store.list();
    await held.arrived;
    const removing = store.remove('f1');
    held.release();
    expect(await removing).toBe(true);
    await store.preload();
    expect(store.list()).toEqual([{ id: 'f2' }]);
  });
});

describe('a write is pending from its call', () => {
  it.each([
    {
      name: 'a kvSet still reading the stored value',
      hold: sqlCall('sql|select', 'SELECT value FROM kv WHERE key = ? LIMIT 1'),
      write: (data: Data) => data.kvSet('wizard_done', '1'),
      stored: async (data: Data) => {
        const db = await data.openGlobalDatabase();
        return (await db.select("SELECT value FROM kv WHERE key = 'wizard_done'")).length;
      },
    },
    {
      name: 'an upsert on a collection still loading',
      hold: isLoadRead,
      write: (data: Data) => data.createLocalStore('sales').upsert({ id: 'v1' }),
      stored: async (data: Data) => (await rowsOf(data, 'sales')).length,
    },
  ])('a flush started right after $name waits until the row is on disk', async ({ hold, write, stored }) => {
    const { data, faults } = await setup();
    await data.openGlobalDatabase();
    await data.openStoreDatabase(STORE);
    const held = faults.hold(hold);
    const writing = write(data);
    const flushed = data.flushPendingWrites(5000);
    await held.arrived;
    let flushedEarly = false;
    void flushed.then(() => (flushedEarly = true));
    await new Promise((r) => setTimeout(r, 120));
    expect(flushedEarly).toBe(false);
    held.release();
    await expect(flushed).resolves.toMatchObject({ ok: true });
    expect(await stored(data)).toBe(1);
    await writing;
  });
});

describe('the cross-window change bus', () => {
  it('a message from another window drops this window’s cache and is re-announced', async () => {
    const { data, faults } = await setup();
    const store = data.createLocalStore('taxas_pagamento');
    await store.preload();
    data.installRepoChangeBus();
    const events = recordEvents(['kestrova:repo-changed', 'storage']);
    const other = new BroadcastChannel('kestrova:repo');
    other.postMessage({ v: 1, storeId: STORE, tableKey: 'taxas_pagamento', ts: 42 });
    other.postMessage({ storeId: STORE, tableKey: 'taxas_pagamento', ts: 43 });
    await vi.waitFor(() => expect(events.length).toBe(2));
    other.close();
    expect((events[0].detail as undefined) ?? null).toBeNull();
    expect(events[1]).toEqual({ name: 'kestrova:repo-changed', detail: { storeId: STORE, tableKey: 'taxas_pagamento', ts: 42 } });
    store.list();
    await store.preload();
    expect(loadsOf(faults, 'taxas_pagamento')).toBe(2);
  });
});
