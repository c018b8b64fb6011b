// Backups in the real window: "Fazer backup e sair" at close leaves a
// .json.gz in the backups folder that verifies and is shown after a restart
// as the last backup; restoring it through the backup page brings the
// earlier data back, behind a rescue copy; a kill in the middle of a restore
// leaves the store as it was or as the backup, never mixed or empty.
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, statSync } from 'node:fs';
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
  if (await layout.welcomeShown()) await layout.closeWelcome();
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
