// Kills in the middle of the backup's writes, in the real window: a kill in
// the middle of a restore leaves the store as it was or as the backup, never
// mixed or empty; a kill while the close-time backup is written leaves no
// half-written file under a backup name, and the next start removes the
// temporary file it left. Stores of 2×10⁴ records, written straight into the
// database file.
import { createCipheriv, createHash, randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, watch, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import Database from 'better-sqlite3';
import { expect, test } from '../harness/fixtures';
import { delay } from '../harness/processes';
import { BACKUP_PAGE, BackupPage } from '../pages/backup-page';
import { DATA_STORE, DataStoreView, storeDbFileName } from '../pages/data-store';
import { firstSignIn, signIn } from '../pages/login-page';
import { verifies } from '../fixtures/backup-files';

const PRINCIPAL_PASSWORD = 'backup-123';

const COLLECTIONS: ReadonlyArray<[backupKey: string, tableKey: string, countA: number, countB: number]> = [
  ['clientes', 'customers', 8000, 3],
  ['produtos', 'products', 6000, 2],
  ['financeiro', 'finance', 6000, 0],
  ['fornecedores', 'fornecedores', 0, 4],
];
const REQUIRED = ['clientes', 'produtos', 'vendas', 'ordens', 'financeiro', 'cobrancas', 'devolucoes', 'encomendas', 'recibos', 'codigos'];
const ids = (tag: string, key: string, n: number) => Array.from({ length: n }, (_, i) => `${tag}-${key}-${String(i).padStart(5, '0')}`);

/** Every store table's ids, by tableKey, read from the file as the program left it. */
function storeDigest(dbFile: string): Record<string, string[]> {
  const db = new Database(dbFile, { fileMustExist: true });
  try {
    const out: Record<string, string[]> = {};
    for (const row of db.prepare('SELECT tableKey, id FROM records ORDER BY tableKey, id').all() as Array<{ tableKey: string; id: string }>) {
      (out[row.tableKey] ??= []).push(row.id);
    }
    return out;
  } finally {
    db.close();
  }
}

function expected(tag: 'A' | 'B'): Record<string, string[]> {
  const out: Record<string, string[]> = {};
  for (const [key, table, a, b] of COLLECTIONS) {
    const n = tag === 'A' ? a : b;
    if (n > 0) out[table] = ids(tag, key, n).sort();
  }
  return out;
}

/**
 * Store A written straight into the database file, sealed with the
 * installation's key; `padding` random bytes per record (as hex) make its
 * backup big enough that writing it takes a while.
 */
function seedStoreA(appData: string, dbFile: string, padding = 0): void {
  const key = readFileSync(join(appData, DATA_STORE.secureFolder, DATA_STORE.keyFile)).subarray(0, 32);
  const seal = (text: string) => {
    const iv = randomBytes(12);
    const cipher = createCipheriv('aes-256-gcm', key, iv);
    const body = Buffer.concat([cipher.update(text, 'utf8'), cipher.final(), cipher.getAuthTag()]);
    return `${DATA_STORE.encryptedPrefix}${iv.toString('base64')}:${body.toString('base64')}`;
  };
  const db = new Database(dbFile, { fileMustExist: true });
  try {
    db.exec('DELETE FROM records');
    const insert = db.prepare('INSERT INTO records VALUES (?, ?, ?, ?, ?)');
    db.transaction(() => {
      for (const [key_, table, n] of COLLECTIONS) {
        for (const id of ids('A', key_, n)) {
          const record = { id, nome: `Registro ${id}`, valor: 10, ...(padding > 0 ? { nota: randomBytes(padding).toString('hex') } : {}) };
          insert.run(`${table}::${id}`, table, id, seal(JSON.stringify(record)), 1);
        }
      }
    })();
  } finally {
    db.close();
  }
}

/** Backup B as a file: the same client and store, its own records, a hash that verifies. */
function writeBackupB(path: string, clientId: string, storeId: string): void {
  const data: Record<string, unknown> = {};
  for (const key of REQUIRED) data[key] = [];
  for (const [key, , , n] of COLLECTIONS) data[key] = ids('B', key, n).map((id) => ({ id, nome: `Registro ${id}` }));
  data.company = null;
  data.outbox = [];
  data.usuario = null;
  data.rawStorage = {};
  const doc: Record<string, unknown> = {
    version: '1.2.0',
    clientId,
    deviceId: 'device-teste',
    exportedAt: new Date().toISOString(),
    platformState: { runtime: 'desktop', globalLocalStorage: {} },
    data,
    storeId,
  };
  doc.integrity = { algorithm: 'SHA-256', hash: createHash('sha256').update(JSON.stringify(doc), 'utf8').digest('hex'), counts: {} };
  writeFileSync(path, JSON.stringify(doc, null, 2));
}

/** Every backup file (.json, .json.gz) in the folder verifies. */
function backupsVerify(folder: string): string[] {
  if (!existsSync(folder)) return [];
  const bad: string[] = [];
  for (const name of readdirSync(folder)) {
    if (!name.endsWith('.json') && !name.endsWith('.json.gz')) continue;
    try {
      const raw = readFileSync(join(folder, name));
      const doc = JSON.parse((name.endsWith('.gz') ? gunzipSync(raw) : raw).toString('utf8'));
      if (!verifies(doc)) bad.push(name);
    } catch {
      bad.push(name);
    }
  }
  return bad;
}

test.for<[string, 'transaction' | 'rescue']>([
  ['a kill while the restore transaction is pending', 'transaction'],
  ['a kill right after the rescue copy appears', 'rescue'],
])('%s leaves the store all as it was or all as the backup, and every backup file verifies', async ([, moment], { launch, profile }) => {
  const first = await launch();
  await firstSignIn(first, PRINCIPAL_PASSWORD);
  const view = new DataStoreView(first);
  const storeId = await view.storedStoreId();
  const clientId = ((await view.localItem('kestrova-client-id')) ?? '').trim() || 'local';
  expect(await first.quit()).toBe(true);

  const dbFile = join(profile.appData, DATA_STORE.dbFolder, storeDbFileName(storeId));
  seedStoreA(profile.appData, dbFile);
  expect(storeDigest(dbFile)).toEqual(expected('A'));
  const backupB = join(profile.appData, 'backup-b.json');
  writeBackupB(backupB, clientId, storeId);
  const backups = join(profile.appData, BACKUP_PAGE.backupsFolder);

  const second = await launch();
  await signIn(second, PRINCIPAL_PASSWORD);
  const page = new BackupPage(second);
  await second.open(BACKUP_PAGE.path);
  await page.waitUntilShown();
  // Store A as the running program holds it (its start may add rows of its own).
  const storeA = storeDigest(dbFile);
  expect(Object.fromEntries(COLLECTIONS.filter(([, , n]) => n > 0).map(([, t]) => [t, storeA[t]]))).toEqual(expected('A'));
  await page.chooseFile(backupB);
  await page.waitForConfirmation();
  await page.confirmRestore();
  const end = Date.now() + 60000;
  for (;;) {
    if (Date.now() > end) throw new Error(`the moment "${moment}" never came`);
    if (moment === 'rescue') {
      if (existsSync(backups) && readdirSync(backups).some((n) => n.startsWith(BACKUP_PAGE.rescuePrefix))) break;
      await delay(5);
    } else if ((await page.pendingWriteLabels()).includes(BACKUP_PAGE.restoreTxLabel)) {
      break;
    }
  }
  await second.kill();

  const after = JSON.stringify(storeDigest(dbFile));
  const a = JSON.stringify(storeA);
  const b = JSON.stringify(expected('B'));
  expect([a, b], `all of store A or all of backup B, not ${after.slice(0, 300)}`).toContain(after);
  expect(backupsVerify(backups), 'every backup file verifies').toEqual([]);

  const third = await launch();
  await signIn(third, PRINCIPAL_PASSWORD);
  expect((await new DataStoreView(third).waitUntilReady()).corrupted, 'the store opens clean after the kill').toBe(false);
  expect([a, b]).toContain(JSON.stringify(storeDigest(dbFile)));
  expect(await third.quit()).toBe(true);
});

/** The seeded collections exactly as seeded, and every row the running program held still there. */
function expectStoreKept(dbFile: string, before: Record<string, string[]>, when: string): void {
  const now = storeDigest(dbFile);
  for (const [table, idsA] of Object.entries(expected('A'))) expect(now[table], `${table} ${when}`).toEqual(idsA);
  for (const [table, held] of Object.entries(before)) {
    const present = new Set(now[table] ?? []);
    expect(held.filter((id) => !present.has(id)), `rows of ${table} lost ${when}`).toEqual([]);
  }
}

test('a kill while the close-time backup writes its .json.gz leaves the store whole and no half-written backup, and the next start removes the temporary file it left', async ({
  launch,
  profile,
}) => {
  const first = await launch();
  await firstSignIn(first, PRINCIPAL_PASSWORD);
  const storeId = await new DataStoreView(first).storedStoreId();
  expect(await first.quit()).toBe(true);
  const dbFile = join(profile.appData, DATA_STORE.dbFolder, storeDbFileName(storeId));
  seedStoreA(profile.appData, dbFile, 400);
  const backups = join(profile.appData, BACKUP_PAGE.backupsFolder);
  mkdirSync(backups, { recursive: true, mode: 0o700 });

  const second = await launch();
  await signIn(second, PRINCIPAL_PASSWORD);
  const storeA = storeDigest(dbFile);
  expect(Object.fromEntries(COLLECTIONS.filter(([, , n]) => n > 0).map(([, t]) => [t, storeA[t]]))).toEqual(expected('A'));
  // The kill comes the moment the save creates its file: the watcher is told
  // of the new name and ends the program before the page can rename it.
  let caught: string | null = null;
  const watcher = watch(backups, (_event, name) => {
    if (caught || !name || !BACKUP_PAGE.tempPattern.test(name)) return;
    caught = name;
    process.kill(second.pid, 'SIGKILL');
  });
  try {
    await second.quit('backup', 300_000);
  } finally {
    watcher.close();
  }
  expect(caught, 'the close-time backup started writing its file').not.toBeNull();
  const left = join(backups, caught!);
  expect(existsSync(left), 'the kill came before the rename: the temporary file is still there').toBe(true);
  expect(readdirSync(backups).filter((n) => n.endsWith('.json.gz')), 'no .json.gz under a backup name').toEqual([]);
  expect(backupsVerify(backups), 'every backup file verifies').toEqual([]);
  expectStoreKept(dbFile, storeA, 'after the kill');

  const third = await launch();
  await signIn(third, PRINCIPAL_PASSWORD);
  expect((await new DataStoreView(third).waitUntilReady()).corrupted, 'the store opens clean after the kill').toBe(false);
  await third.waitFor(async () => !existsSync(left), { timeoutMs: 30000, message: 'the start to remove the temporary file the kill left' });
  expect(backupsVerify(backups), 'every backup file verifies after the start').toEqual([]);
  expectStoreKept(dbFile, storeA, 'after the start');
  expect(await third.quit()).toBe(true);
}, 400_000);
