// The data store in the real window: customers an older version kept in
// local storage reach the store's SQLite file through the boot's legacy move
// and the first load of the customers collection, encrypted under the key
// file of the data folder, and are read back after a restart. The program
// runs under the shops' locale here, whose system messages are Portuguese: a
// first start must still find no key file and make one.
import { createCipheriv, createDecipheriv, randomBytes, randomUUID } from 'node:crypto';
import { statSync } from 'node:fs';
import { chmodSync, existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { expect, test } from '../harness/fixtures';
import type { KestrovaApp } from '../harness/app';
import { DATA_STORE, DataStoreView, storeDbFileName, type DataStoreFlags } from '../pages/data-store';
import { StartPage } from '../pages/start-page';
import { CLIENTES_PAGE, ClientesPage } from '../pages/clientes-page';
import { firstSignIn, signIn } from '../pages/login-page';
import { StoreRecords } from '../pages/store-records';
import { SHOP_LOCALE } from '../harness/profile';
import { COMPRA_PAGE, UsadosPages } from '../pages/usados-pages';

interface RecordRow {
  pk: string;
  tableKey: string;
  id: string;
  value: string;
  updatedAt: number;
}

function readRecords(dbFile: string, tableKey: string): RecordRow[] {
  const db = new Database(dbFile, { readonly: true, fileMustExist: true });
  try {
    return db
      .prepare('SELECT pk, tableKey, id, value, updatedAt FROM records WHERE tableKey = ? ORDER BY id')
      .all(tableKey) as RecordRow[];
  } finally {
    db.close();
  }
}

// "enc:v1:" + base64(12-byte IV) + ":" + base64(ciphertext followed by the
// 16-byte tag), AES-256-GCM without associated data.
function decryptAtRest(value: string, keyFile: Buffer): string {
  expect(value.startsWith(DATA_STORE.encryptedPrefix), 'the stored value is encrypted').toBe(true);
  const [ivText, sealedText] = value.slice(DATA_STORE.encryptedPrefix.length).split(':');
  const iv = Buffer.from(ivText, 'base64');
  const sealed = Buffer.from(sealedText, 'base64');
  expect(iv.length).toBe(12);
  const decipher = createDecipheriv('aes-256-gcm', keyFile.subarray(0, 32), iv);
  decipher.setAuthTag(sealed.subarray(sealed.length - 16));
  return Buffer.concat([decipher.update(sealed.subarray(0, sealed.length - 16)), decipher.final()]).toString('utf8');
}

// Every file below `root` (links skipped).
function filesBelow(root: string): string[] {
  return modesBelow(root)
    .filter((e) => !e.folder)
    .map((e) => e.path);
}

// Every file below `root` (the store's own database files left out) that
// holds one of `texts` as UTF-8 or as UTF-16 (web storage keeps its values
// that way), with the text found.
function filesHolding(root: string, texts: string[], except: (path: string) => boolean): string[] {
  const needles = texts.flatMap((t) => [Buffer.from(t, 'utf8'), Buffer.from(t, 'utf16le')]);
  const hits: string[] = [];
  for (const path of filesBelow(root)) {
    if (except(path) || !statSync(path).isFile()) continue;
    const bytes = readFileSync(path);
    const found = needles.find((n) => bytes.includes(n));
    if (found) hits.push(`${path}: ${found.toString(found.includes(0) ? 'utf16le' : 'utf8')}`);
  }
  return hits;
}

// Every folder and file below `root` (links skipped), with its mode.
function modesBelow(root: string): Array<{ path: string; mode: number; folder: boolean }> {
  const out: Array<{ path: string; mode: number; folder: boolean }> = [];
  const visit = (path: string) => {
    const st = lstatSync(path);
    if (st.isSymbolicLink()) return;
    out.push({ path, mode: st.mode & 0o777, folder: st.isDirectory() });
    if (st.isDirectory()) for (const name of readdirSync(path)) visit(join(path, name));
  };
  visit(root);
  return out;
}

async function startAndWaitForData(launch: () => Promise<KestrovaApp>): Promise<{ app: KestrovaApp; data: DataStoreView; flags: DataStoreFlags }> {
  const app = await launch();
  await new StartPage(app).waitUntilShown();
  const data = new DataStoreView(app);
  return { app, data, flags: await data.waitUntilReady() };
}

function expectHealthy(flags: DataStoreFlags, when: string): void {
  expect(flags, `the data store loaded without failure ${when}`).toEqual({
    ready: true,
    sqliteError: null,
    corrupted: false,
    cryptoDisabled: false,
    cryptoDisabledReason: null,
  });
}

const LEGACY_PASSWORD = 'loja-antiga-2025';

test('customers kept by an older version reach SQLite encrypted and survive a restart', async ({ launch, profile }) => {
  // Upper case on purpose: the identifier is valid in either case, its file name is lower case.
  const storeId = randomUUID().toUpperCase();
  const now = new Date().toISOString();
  const customers = [
    { id: randomUUID(), nome: 'José da Conceição', telefone: '(11) 98765-4321', created_at: now },
    { id: randomUUID(), nome: 'Ana Luíza Prado', email: 'ana@exemplo.com.br', created_at: now },
  ];
  const secure = join(profile.appData, DATA_STORE.secureFolder);
  const dbFile = join(profile.appData, DATA_STORE.dbFolder, storeDbFileName(storeId));

  // An older version kept everything in local storage: the store identifier
  // under its second copy and the customers under the legacy key, and had no
  // database files. The first start only gives a window to write them in.
  const first = await startAndWaitForData(launch);
  await first.data.setLocalItems({
    [DATA_STORE.keys.storeId[0]]: null,
    [DATA_STORE.keys.storeId[1]]: storeId,
    [DATA_STORE.keys.storeId[2]]: null,
    [DATA_STORE.keys.storeId[3]]: null,
    [DATA_STORE.keys.legacyCustomers]: JSON.stringify(customers),
  });
  // Nor had it this run's window copy of the identifier: the protected close
  // still reads the store (its checkpoint), and would otherwise write this
  // run's identifier back over the older version's copies.
  await first.app.run(`delete window[${JSON.stringify(DATA_STORE.storeIdGlobal)}];`);
  expect(await first.app.quit(), 'the program ends when its window is closed').toBe(true);
  rmSync(join(profile.appData, DATA_STORE.dbFolder), { recursive: true, force: true });
  // An installation made before files were private: readable by every user.
  for (const entry of modesBelow(profile.appData)) chmodSync(entry.path, entry.folder ? 0o755 : 0o644);

  const second = await startAndWaitForData(launch);
  const shared = modesBelow(profile.appData).filter((e) => (e.mode & 0o077) !== 0 || (e.folder && e.mode !== 0o700));
  expect(shared, 'every folder below the data folder is 0700 and every file has owner bits only').toEqual([]);
  expectHealthy(second.flags, 'after the legacy move');
  expect(await second.data.storedStoreId(), 'the stored identifier stays the store').toBe(storeId);
  // The customers reach the store file with its first load, which the host
  // answers only to a signed-in page.
  const layout = await firstSignIn(second.app, LEGACY_PASSWORD);
  await layout.goTo(CLIENTES_PAGE.path);
  await new ClientesPage(second.app).waitUntilShown();
  await second.app.waitFor(async () => (await second.data.localItem(DATA_STORE.keys.scopedCustomers(storeId))) === null || null, {
    message: 'the customer list moved into the store',
  });
  expect(await second.data.localItem(DATA_STORE.keys.legacyCustomers), 'the legacy list is gone').toBeNull();
  expect(await second.data.localItem(DATA_STORE.keys.scopedCustomers(storeId)), 'the store-scoped list is gone too').toBeNull();

  const keyFile = readFileSync(join(secure, DATA_STORE.keyFile));
  const keyBackup = readFileSync(join(secure, DATA_STORE.keyBackupFile));
  expect(keyFile.length).toBe(32);
  expect(keyBackup.equals(keyFile), 'the key file and its copy hold the same key').toBe(true);

  expect(existsSync(dbFile), `the store database ${dbFile} exists`).toBe(true);
  const rows = readRecords(dbFile, DATA_STORE.tableKeys.customers);
  expect(rows.map((r) => r.id)).toEqual(customers.map((c) => c.id).sort());
  for (const row of rows) {
    expect(row.pk).toBe(`${DATA_STORE.tableKeys.customers}::${row.id}`);
    // The legacy move stamps the store into every record.
    const customer = customers.find((c) => c.id === row.id);
    expect(JSON.parse(decryptAtRest(row.value, keyFile))).toEqual({ ...customer, store_id: storeId, storeId });
  }

  const deviceIdFile = readFileSync(join(secure, DATA_STORE.deviceIdFile), 'utf8');
  const deviceIdCopy = await second.data.localItem(DATA_STORE.keys.deviceId);
  expect(deviceIdCopy === null ? null : JSON.parse(deviceIdCopy), "the page's copy of the device identifier is the host's").toBe(
    deviceIdFile,
  );

  expect(await second.app.quit(), 'the program ends when its window is closed').toBe(true);

  const third = await startAndWaitForData(launch);
  expectHealthy(third.flags, 'after a restart');
  await signIn(third.app, LEGACY_PASSWORD);
  expect(await third.data.storedStoreId()).toBe(storeId);
  expect(readFileSync(join(secure, DATA_STORE.keyFile)).equals(keyFile), 'the key file is unchanged').toBe(true);
  // Loading reads and decrypts; it rewrites nothing.
  expect(readRecords(dbFile, DATA_STORE.tableKeys.customers)).toEqual(rows);
});

test('a store of 10,000 encrypted customers loads through the host with what the page itself would keep', async ({ launch, profile }) => {
  const storeId = randomUUID();
  const first = await startAndWaitForData(launch);
  await first.data.setLocalItems({ [DATA_STORE.keys.storeId[0]]: storeId });
  expect(await first.app.quit(), 'the program ends when its window is closed').toBe(true);

  const secure = join(profile.appData, DATA_STORE.secureFolder);
  const keyPath = join(secure, DATA_STORE.keyFile);
  if (!existsSync(keyPath)) {
    mkdirSync(secure, { recursive: true });
    const fresh = randomBytes(32);
    writeFileSync(keyPath, fresh);
    writeFileSync(join(secure, DATA_STORE.keyBackupFile), fresh);
  }
  const key = readFileSync(keyPath).subarray(0, 32);
  const seal = (text: string, with_ = key) => {
    const iv = randomBytes(12);
    const cipher = createCipheriv('aes-256-gcm', with_, iv);
    const body = Buffer.concat([cipher.update(text, 'utf8'), cipher.final(), cipher.getAuthTag()]);
    return `${DATA_STORE.encryptedPrefix}${iv.toString('base64')}:${body.toString('base64')}`;
  };
  const dbFile = join(profile.appData, DATA_STORE.dbFolder, storeDbFileName(storeId));
  mkdirSync(join(profile.appData, DATA_STORE.dbFolder), { recursive: true });
  const db = new Database(dbFile);
  db.exec('CREATE TABLE IF NOT EXISTS records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)');
  const insert = db.prepare('INSERT INTO records VALUES (?, ?, ?, ?, ?)');
  const table = DATA_STORE.tableKeys.customers;
  db.transaction(() => {
    for (let i = 0; i < 10000; i++) {
      const id = `cli-${String(i).padStart(5, '0')}`;
      const customer = { id, nome: `Cliente ${i} da Conceição`, telefone: '(11) 98765-4321', saldo: i / 4 };
      insert.run(`${table}::${id}`, table, id, seal(JSON.stringify(customer)), 1_740_000_000_000 + ((i * 7919) % 10000));
    }
    insert.run(`${table}::outra`, table, 'outra', seal('{"id":"outra"}', randomBytes(32)), 1);
    insert.run(`${table}::plano`, table, 'plano', '{"id":"plano","nome":"Sem cifra"}', 2);
    insert.run(`${table}::nada`, table, 'nada', seal('{"semId":true}'), 3);
  })();
  db.close();

  const second = await startAndWaitForData(launch);
  await firstSignIn(second.app, 'dez-mil-2026');
  expectHealthy(second.flags, 'after loading 10,000 encrypted customers');
  const { bulk, own } = await second.data.readBothWays(dbFile, table, keyPath);
  expect({ ...bulk, items: null }).toEqual({ count: 10001, rows: 10003, encrypted: 10002, failed: 1, items: null });
  expect({ ...bulk, items: null }, 'the same counts').toEqual({ ...own, items: null });
  const bulkItems = JSON.parse(bulk.items) as Array<{ id: string }>;
  const ownItems = JSON.parse(own.items) as Array<{ id: string }>;
  const firstDifference = bulkItems.findIndex((item, i) => JSON.stringify(item) !== JSON.stringify(ownItems[i]));
  expect(
    firstDifference === -1 ? null : `at ${firstDifference}: ${JSON.stringify(bulkItems[firstDifference])} / ${JSON.stringify(ownItems[firstDifference])}`,
  ).toBeNull();
});

test('a first start under the Brazilian locale makes the key file and seals every record', async ({ app, profile }) => {
  const data = new DataStoreView(app);
  expectHealthy(await data.waitUntilReady(), 'at the first start');
  const layout = await firstSignIn(app, 'loja-brasil-2024');
  // The host really speaks the shops' language here: a missing file is
  // reported in Portuguese, with the same number (files answer only once signed in).
  const missing = await app.invoke('fs|read_file', { path: join(profile.appData, 'nada-aqui.txt') });
  expect(missing.ok ? '' : missing.failure, `the system's message under ${SHOP_LOCALE}`).toMatch(/ \(os error 2\)$/);
  expect(missing.ok ? '' : missing.failure).not.toMatch(/No such file/);

  await layout.goTo(CLIENTES_PAGE.path);
  const clientes = new ClientesPage(app);
  await clientes.waitUntilShown();
  await clientes.create('Maria das Graças', { CPF: '529.982.247-25' });
  expectHealthy(await data.waitUntilReady(), 'after the first records');

  const keyFile = readFileSync(join(profile.appData, DATA_STORE.secureFolder, DATA_STORE.keyFile));
  expect(keyFile.length, 'a fresh 32-byte key').toBe(32);
  expect(readFileSync(join(profile.appData, DATA_STORE.secureFolder, DATA_STORE.keyBackupFile)).equals(keyFile)).toBe(true);

  const records = new StoreRecords(app, profile);
  const stored = await app.waitFor(
    async () => {
      const rows = await records.storedRecords();
      return rows.some((r) => r.name.startsWith(`${DATA_STORE.tableKeys.customers}::`)) ? rows : null;
    },
    { message: 'the customer in the store file' },
  );
  const plain = stored.filter((r) => !r.value.startsWith(DATA_STORE.encryptedPrefix)).map((r) => r.name);
  expect(plain, 'no record is stored in plain text').toEqual([]);
  const customer = stored.find((r) => r.name.startsWith(`${DATA_STORE.tableKeys.customers}::`))!;
  expect(JSON.parse(decryptAtRest(customer.value, keyFile))).toMatchObject({ nome: 'Maria das Graças', cpf: '529.982.247-25' });

  const sealedKv = (await records.storedKv()).filter((e) => DATA_STORE.sealedKv(e.name));
  expect(sealedKv.map((e) => e.name), 'the local users are kept').toContain(DATA_STORE.keys.localUsers);
  expect(sealedKv.filter((e) => !e.value.startsWith(DATA_STORE.encryptedPrefix)).map((e) => e.name), 'no sealed key is stored plain').toEqual([]);
});

test('after a customer and a used-device seller are registered with a CPF, no file outside the store database holds it', async ({ launch, profile }) => {
  const CPF = '529.982.247-25';
  const password = 'balcao-cpf-1';
  const app = await launch();
  const layout = await firstSignIn(app, password);

  await app.open(CLIENTES_PAGE.path);
  await layout.waitForPage(CLIENTES_PAGE.path);
  const clientes = new ClientesPage(app);
  await clientes.waitUntilShown();
  await clientes.create('Maria da Conceição', { CPF, Telefone: '(11) 98765-4321' });

  const usados = new UsadosPages(app);
  await app.open(COMPRA_PAGE.path);
  await layout.waitForPage(COMPRA_PAGE.path);
  await app.waitFor(() => usados.hasText('Itens em estoque'), { message: 'the purchase page' });
  await usados.fill([
    [COMPRA_PAGE.sellerName, 'João Vendedor'],
    ['label:CPF/CNPJ', CPF],
    [COMPRA_PAGE.title, 'Moto G 128GB'],
    ['label:Valor de compra (R$)', '350'],
  ]);
  await usados.clickButton(COMPRA_PAGE.save);
  await app.waitFor(async () => (await usados.toasts()).includes(COMPRA_PAGE.savedWithoutFiles), { timeoutMs: 20000, message: 'the purchase toast' });

  const data = new DataStoreView(app);
  const storeId = await data.storedStoreId();
  const dbFile = join(profile.appData, DATA_STORE.dbFolder, storeDbFileName(storeId));
  // both are in the store, sealed
  const sealedRows = () => {
    const db = new Database(dbFile, { readonly: true, fileMustExist: true });
    try {
      return db.prepare("SELECT tableKey, value FROM records WHERE tableKey IN ('customers', 'pessoas')").all() as Array<{ tableKey: string; value: string }>;
    } finally {
      db.close();
    }
  };
  await app.waitFor(() => Promise.resolve(new Set(sealedRows().map((r) => r.tableKey)).size === 2 || null), { message: 'the customer and the seller in the store' });
  expect(sealedRows().every((r) => r.value.startsWith(DATA_STORE.encryptedPrefix))).toBe(true);
  expect(await app.quit(), 'the program ends when its window is closed').toBe(true);

  const storeFiles = new Set([dbFile, `${dbFile}-wal`, `${dbFile}-shm`]);
  expect(
    filesHolding(profile.root, [CPF, CPF.replace(/\D/g, '')], (path) => storeFiles.has(path)),
    'no file but the store database holds the CPF, formatted or as digits',
  ).toEqual([]);
});
