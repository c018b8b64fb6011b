// Backups in the real window: "Fazer backup e sair" at close leaves a
// .json.gz in the backups folder that verifies and is shown after a restart
// as the last backup; restoring it through the backup page brings the
// earlier data back, behind a rescue copy; a kill in the middle of a restore
// leaves the store as it was or as the backup, never mixed or empty.
import { createCipheriv, createHash, randomBytes } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import Database from 'better-sqlite3';
import { expect, test } from '../harness/fixtures';
import type { KestrovaApp } from '../harness/app';
import { delay } from '../harness/processes';
import { AppLayoutPage } from '../pages/app-layout';
import { BACKUP_PAGE, BackupPage } from '../pages/backup-page';
import { DATA_STORE, DataStoreView, storeDbFileName } from '../pages/data-store';
import { FLUXO_PAGE, FluxoCaixaPage } from '../pages/finance-pages';
import { LOGIN_PAGE, LoginPage } from '../pages/login-page';

const PRINCIPAL_PASSWORD = 'backup-123';

async function signIn(app: KestrovaApp, firstStart: boolean): Promise<void> {
  const login = new LoginPage(app);
  const layout = new AppLayoutPage(app);
  await login.waitUntilShown();
  if (firstStart) await login.choosePrincipalPassword(PRINCIPAL_PASSWORD);
  await login.submit({ password: PRINCIPAL_PASSWORD });
  await login.waitForPath(LOGIN_PAGE.landing);
  await layout.waitUntilShown();
  // On a busy machine the first click on the greeting's × can land before
  // it takes clicks: try again rather than fail the backup checks on it.
  for (let attempt = 0; attempt < 3 && (await layout.welcomeShown()); attempt++) {
    try {
      await layout.closeWelcome();
    } catch (err) {
      if (attempt === 2) throw err;
    }
  }
}

async function handEntry(app: KestrovaApp, direction: 'entrada' | 'saida', reason: string, amount: string, balance: string) {
  const layout = new AppLayoutPage(app);
  await app.open(FLUXO_PAGE.path);
  await layout.waitForPage(FLUXO_PAGE.path);
  const fluxo = new FluxoCaixaPage(app);
  await fluxo.handEntry(direction, reason, 'Ana', amount);
  await app.waitFor(async () => ((await fluxo.cardValue(FLUXO_PAGE.periodBalance)) ?? '').includes(balance), {
    message: `the period balance ${balance}`,
  });
}

function financeIds(dbFile: string): string[] {
  const db = new Database(dbFile, { readonly: true, fileMustExist: true });
  try {
    return (db.prepare("SELECT id FROM records WHERE tableKey = 'finance' ORDER BY id").all() as Array<{ id: string }>).map((r) => r.id);
  } finally {
    db.close();
  }
}

/** The document's own check: SHA-256 of its text without `integrity`, member order kept. */
function verifies(doc: Record<string, unknown>): boolean {
  const { integrity, ...rest } = doc as { integrity: { hash: string } };
  return createHash('sha256').update(JSON.stringify(rest), 'utf8').digest('hex') === integrity.hash;
}

test('a backup made at close verifies, shows as the last backup, and restoring it brings the earlier data back behind a rescue copy', async ({
  launch,
  profile,
}) => {
  const first = await launch();
  await signIn(first, true);
  await handEntry(first, 'entrada', 'Reforço de caixa', '150,50', '150,50');
  const storeId = await new DataStoreView(first).storedStoreId();
  const dbFile = join(profile.appData, DATA_STORE.dbFolder, storeDbFileName(storeId));
  expect(await first.quit('backup'), 'the program ends after the close-time backup').toBe(true);

  const backups = join(profile.appData, BACKUP_PAGE.backupsFolder);
  const saved = readdirSync(backups).filter((n) => n.endsWith('.json.gz'));
  expect(saved, 'one compressed backup in the backups folder').toHaveLength(1);
  const backupFile = join(backups, saved[0]);
  expect(statSync(backupFile).mode & 0o077, 'the backup is readable by its owner only').toBe(0);
  expect(statSync(backups).mode & 0o777, 'the backups folder is private').toBe(0o700);
  const doc = JSON.parse(gunzipSync(readFileSync(backupFile)).toString('utf8')) as { data: { financeiro: Array<{ id: string }> } };
  expect(verifies(doc), 'the backup verifies').toBe(true);
  const backedUp = doc.data.financeiro.map((f) => f.id).sort();
  expect(backedUp.length).toBeGreaterThan(0);
  expect(financeIds(dbFile)).toEqual(backedUp);

  const second = await launch();
  await signIn(second, false);
  const page = new BackupPage(second);
  await second.open(BACKUP_PAGE.path);
  await page.waitUntilShown();
  await second.waitFor(async () => ((await page.summary(BACKUP_PAGE.lastBackup)) ?? '—') !== '—', {
    message: 'the last backup shown after the restart',
  });

  await handEntry(second, 'saida', 'Pagamento fornecedor', '40,25', '110,25');
  expect(financeIds(dbFile).length, 'the data changed after the backup').toBeGreaterThan(backedUp.length);

  await second.open(BACKUP_PAGE.path);
  await page.waitUntilShown();
  await page.chooseFile(backupFile);
  const facts = await page.waitForConfirmation();
  expect(facts['Integridade:']).toBe('OK');
  await page.confirmRestore();
  await second.waitFor(async () => (await page.toasts()).includes(BACKUP_PAGE.restored), { timeoutMs: 30000, message: 'the restore toast' });
  await second.waitFor(async () => JSON.stringify(financeIds(dbFile)) === JSON.stringify(backedUp), {
    message: 'the store back at the backup',
  });
  const rescue = readdirSync(backups).filter((n) => n.startsWith(BACKUP_PAGE.rescuePrefix));
  expect(rescue, 'a rescue copy of the changed store').toHaveLength(1);
  const rescueDoc = JSON.parse(readFileSync(join(backups, rescue[0]), 'utf8')) as { data: { financeiro: unknown[] } };
  expect(verifies(rescueDoc), 'the rescue copy verifies').toBe(true);
  expect(rescueDoc.data.financeiro.length).toBeGreaterThan(backedUp.length);
  expect(statSync(join(backups, rescue[0])).mode & 0o077).toBe(0);
  await delay(2500);
  expect(await second.quit(), 'the program ends when its window is closed').toBe(true);
});

// ---------------------------------------------------------------------------
// Kill tests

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

/** Store A written straight into the database file, sealed with the installation's key. */
function seedStoreA(appData: string, dbFile: string): void {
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
        for (const id of ids('A', key_, n)) insert.run(`${table}::${id}`, table, id, seal(JSON.stringify({ id, nome: `Registro ${id}`, valor: 10 })), 1);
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
  await signIn(first, true);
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
  await signIn(second, false);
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
  await signIn(third, false);
  expect((await new DataStoreView(third).waitUntilReady()).corrupted, 'the store opens clean after the kill').toBe(false);
  expect([a, b]).toContain(JSON.stringify(storeDigest(dbFile)));
  expect(await third.quit()).toBe(true);
});
