// See backup-window.config.mts. Per size, one installation: the principal
// password set, then its database seeded with encrypted records over five
// collections (≈300 bytes each), then the program started again. Figures:
// - close-time backup: from "Fazer backup e sair" to the .json.gz complete in
//   `backups` (export with the collections loaded, stringify, SHA-256, gzip,
//   the bridge write), and its size;
// - restore of that file through the page, after one more record: from
//   "Confirmar Restauração" to the rescue copy in `backups` (export + write of
//   the rescue copy), then to the success toast (the one transaction, the
//   post-commit steps, the count check, reconciliation, events);
// - the rescue copy's size.
// Attachments are not measured: the used-device file store is not connected.
import * as nodeCrypto from 'node:crypto';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { test } from 'vitest';
import { KestrovaApp } from '../e2e/harness/app';
import { delay } from '../e2e/harness/processes';
import { createProfile } from '../e2e/harness/profile';
import { AppLayoutPage } from '../e2e/pages/app-layout';
import { BACKUP_PAGE, BackupPage } from '../e2e/pages/backup-page';
import { CloseDialogPage } from '../e2e/pages/close-dialog';
import { DATA_STORE, DataStoreView, storeDbFileName } from '../e2e/pages/data-store';
import { LoginPage } from '../e2e/pages/login-page';

const SIZES = (process.env.KESTROVA_BENCH_SIZES ?? '10000,100000').split(',').map(Number);
const PASSWORD = 'bench-123';
const TABLES = ['customers', 'products', 'sales', 'orders', 'finance'];

function seal(key: Buffer, text: string): string {
  const iv = nodeCrypto.randomBytes(12);
  const cipher = nodeCrypto.createCipheriv('aes-256-gcm', key, iv);
  const body = Buffer.concat([cipher.update(text, 'utf8'), cipher.final(), cipher.getAuthTag()]);
  return `enc:v1:${iv.toString('base64')}:${body.toString('base64')}`;
}

function seed(dbFile: string, key: Buffer, count: number): void {
  const db = new Database(dbFile);
  const insert = db.prepare('INSERT OR REPLACE INTO records VALUES (?, ?, ?, ?, ?)');
  db.transaction(() => {
    for (let i = 0; i < count; i++) {
      const table = TABLES[i % TABLES.length];
      const id = `${table}-${String(i).padStart(7, '0')}`;
      const item = { id, nome: `Registro ${i} da loja de celulares`, valor: (i % 997) / 4, descricao: 'Capinha, película e carregador'.repeat(3), created_at: new Date(1_740_000_000_000 + i).toISOString() };
      insert.run(`${table}::${id}`, table, id, seal(key, JSON.stringify(item)), 1_740_000_000_000 + i);
    }
  })();
  db.pragma('wal_checkpoint(TRUNCATE)');
  db.close();
}

async function signIn(app: KestrovaApp, first: boolean): Promise<void> {
  const login = new LoginPage(app);
  await login.waitUntilShown();
  if (first) await login.choosePrincipalPassword(PASSWORD);
  await login.submit({ password: PASSWORD });
  await login.waitForPath('/painel', 60000);
  const layout = new AppLayoutPage(app);
  for (let i = 0; i < 3 && (await layout.welcomeShown()); i++) await layout.closeWelcome().catch(() => undefined);
}

async function waitForFile(dir: string, accept: (name: string) => boolean, timeoutMs = 600000): Promise<string> {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (existsSync(dir)) {
      const found = readdirSync(dir).find(accept);
      if (found) return found;
    }
    await delay(10);
  }
  throw new Error('file never came');
}

test('backups in the real window', async () => {
  const rows: string[] = [];
  for (const size of SIZES) {
    const profile = createProfile();
    try {
      const launch = async () => {
        const app = await KestrovaApp.launch(profile);
        profile.onDispose(() => app.kill());
        return app;
      };
      const first = await launch();
      await signIn(first, true);
      const storeId = await new DataStoreView(first).storedStoreId();
      await first.quit();
      const key = readFileSync(join(profile.appData, DATA_STORE.secureFolder, DATA_STORE.keyFile)).subarray(0, 32);
      seed(join(profile.appData, DATA_STORE.dbFolder, storeDbFileName(storeId)), key, size);
      const backups = join(profile.appData, BACKUP_PAGE.backupsFolder);

      const second = await launch();
      await signIn(second, false);
      await new DataStoreView(second).waitUntilReady(120000);
      await second.open(BACKUP_PAGE.path);
      await new BackupPage(second).waitUntilShown(120000);
      await delay(2000);
      // The close question through the window manager, answered "Fazer backup e sair".
      const dialog = new CloseDialogPage(second);
      const closing = second.quit('backup', 900000);
      await second.waitFor(() => dialog.isAsking(), { timeoutMs: 30000, message: 'the close question' }).catch(() => undefined);
      const t0 = performance.now();
      const name = await waitForFile(backups, (n) => n.endsWith('.json.gz'));
      const backupMs = performance.now() - t0;
      await closing;
      const backupFile = join(backups, name);

      const third = await launch();
      await signIn(third, false);
      const page = new BackupPage(third);
      await third.open(BACKUP_PAGE.path);
      await page.waitUntilShown(120000);
      await page.chooseFile(backupFile);
      await page.waitForConfirmation(120000);
      const t1 = performance.now();
      await page.confirmRestore();
      const rescue = await waitForFile(backups, (n) => n.startsWith(BACKUP_PAGE.rescuePrefix) && !n.endsWith('.tmp'));
      const rescueMs = performance.now() - t1;
      await third.waitFor(async () => (await page.toasts()).includes(BACKUP_PAGE.restored), { timeoutMs: 900000, intervalMs: 20, message: 'the restore toast' });
      const restoreMs = performance.now() - t1;
      rows.push(
        `${size} records: close-time .json.gz ${backupMs.toFixed(0)} ms (${(statSync(backupFile).size / 1048576).toFixed(2)} MB); ` +
          `restore: rescue copy ${rescueMs.toFixed(0)} ms (${(statSync(join(backups, rescue)).size / 1048576).toFixed(2)} MB), ` +
          `rest ${(restoreMs - rescueMs).toFixed(0)} ms, total ${restoreMs.toFixed(0)} ms`,
      );
      await third.kill();
    } finally {
      await profile.dispose();
    }
  }
  console.log(`\nBackup in the real window:\n${rows.map((r) => `  ${r}`).join('\n')}\n`);
});
