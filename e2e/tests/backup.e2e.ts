// Backups in the real window: "Fazer backup e sair" at close leaves a
// .json.gz in the backups folder that verifies and is shown after a restart
// as the last backup; "Fazer Backup Completo" saves a ZIP where the native
// save dialog says; restoring either through the backup page brings its data
// back, behind a rescue copy; the company and the paper set on /configuracoes
// stay. A gzip bomb and a ZIP bomb are refused with their reason. The kills
// during a restore or a backup live in backup-kills.e2e.ts, a file of their
// own so that CTest runs them beside these.
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { constants as zlibConstants, crc32, createDeflateRaw, createGzip, gunzipSync, type Gzip, type DeflateRaw } from 'node:zlib';
import Database from 'better-sqlite3';
import { strFromU8, unzipSync } from 'fflate';
import { expect, test } from '../harness/fixtures';
import type { KestrovaApp } from '../harness/app';
import { childrenOf } from '../harness/processes';
import { AppLayoutPage } from '../pages/app-layout';
import { BACKUP_PAGE, BackupPage } from '../pages/backup-page';
import { DATA_STORE, DataStoreView, storeDbFileName } from '../pages/data-store';
import { FLUXO_PAGE, FluxoCaixaPage } from '../pages/finance-pages';
import { firstSignIn, signIn } from '../pages/login-page';
import { verifies } from '../fixtures/backup-files';
import { CONFIG_PAGE, ConfiguracoesPage } from '../pages/configuracoes-page';

const PRINCIPAL_PASSWORD = 'backup-123';

async function handEntry(app: KestrovaApp, direction: 'entrada' | 'saida', reason: string, amount: string, balance: string) {
  const layout = new AppLayoutPage(app);
  await layout.goTo(FLUXO_PAGE.path);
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

const COMPANY = { nome_fantasia: 'Cell Center Kestrova', cnpj: '12.345.678/0001-95', telefone: '(11) 98888-7777', cidade: 'Campinas' } as const;

/** The settings the administrator left: the company saved and the 58 mm paper, on both tabs that show them. */
async function expectSettingsKept(app: KestrovaApp, when: string): Promise<void> {
  const layout = new AppLayoutPage(app);
  const config = new ConfiguracoesPage(app);
  await layout.goTo(CONFIG_PAGE.path);
  await config.waitUntilShown();
  expect(await config.companyForm(Object.keys(COMPANY) as Array<keyof typeof COMPANY>), `the company ${when}`).toEqual(COMPANY);
  await config.openTab('impressao');
  await app.waitFor(async () => (await config.chosenPaper()) === '58', { message: `the 58 mm paper chosen ${when}` });
  await config.openTab('sistema');
  expect(await app.waitFor(() => config.info(CONFIG_PAGE.paperInfo), { message: 'the paper in the information list' }), `the paper ${when}`).toBe('58');
}

/** The rescue copies of the store in the backups folder, oldest first (their names carry the time). */
function rescueCopies(backups: string): string[] {
  return readdirSync(backups)
    .filter((n) => n.startsWith(BACKUP_PAGE.rescuePrefix) && n.endsWith('.db') && !n.endsWith(BACKUP_PAGE.rescueKvSuffix))
    .sort();
}

/** Restores `file` through the backup page and waits for the store to hold `expectedIds`; answers the new rescue copy's finance ids. */
async function restoreThroughPage(app: KestrovaApp, dbFile: string, backups: string, file: string, expectedIds: string[]): Promise<string[]> {
  const page = new BackupPage(app);
  const rescuesBefore = existsSync(backups) ? rescueCopies(backups) : [];
  await app.open(BACKUP_PAGE.path);
  await page.waitUntilShown();
  await page.chooseFile(file);
  const facts = await page.waitForConfirmation();
  expect(facts['Integridade:'], `${file} verifies in the page`).toBe('OK');
  if (file.endsWith('.zip')) expect(facts[BACKUP_PAGE.zipAttachments], 'no attachments in this ZIP').toBe('0');
  await page.confirmRestoreAndWait();
  await app.waitFor(async () => JSON.stringify(financeIds(dbFile)) === JSON.stringify(expectedIds), {
    message: `the store back at ${file}`,
  });
  const rescue = rescueCopies(backups).filter((n) => !rescuesBefore.includes(n));
  expect(rescue, `one rescue copy before restoring ${file}`).toHaveLength(1);
  const rescueFile = join(backups, rescue[0]);
  expect(statSync(rescueFile).mode & 0o077, 'the rescue copy is readable by its owner only').toBe(0);
  const kvCopy = rescueFile.replace(/\.db$/, BACKUP_PAGE.rescueKvSuffix);
  expect(existsSync(kvCopy) && (statSync(kvCopy).mode & 0o077) === 0, 'the key-value file copied beside it, private').toBe(true);
  await page.waitForReloadAfterRestore();
  // A copy of the store itself: it opens alone and holds the rows it had.
  return financeIds(rescueFile);
}

test('a backup made at close verifies and shows as the last backup; a full ZIP saved through the save dialog and the close-time backup each restore their data behind a rescue copy; the company and the 58 mm paper stay', async ({
  launch,
  profile,
}) => {
  const first = await launch();
  await firstSignIn(first, PRINCIPAL_PASSWORD);
  const layout = new AppLayoutPage(first);
  const config = new ConfiguracoesPage(first);
  await layout.goTo(CONFIG_PAGE.path);
  await config.waitUntilShown();
  await config.saveCompany(COMPANY);
  await config.choosePaper('58');
  await handEntry(first, 'entrada', 'Reforço de caixa', '150,50', '150,50');
  await expectSettingsKept(first, 'after leaving the page');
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
  const atClose = doc.data.financeiro.map((f) => f.id).sort();
  expect(atClose.length).toBeGreaterThan(0);
  expect(financeIds(dbFile)).toEqual(atClose);

  const second = await launch();
  await signIn(second, PRINCIPAL_PASSWORD);
  const page = new BackupPage(second);
  await second.open(BACKUP_PAGE.path);
  await page.waitUntilShown();
  await second.waitFor(async () => ((await page.summary(BACKUP_PAGE.lastBackup)) ?? '—') !== '—', {
    message: 'the last backup shown after the restart',
  });
  await expectSettingsKept(second, 'after a restart');

  // The full ZIP, saved where the administrator chooses in the native dialog.
  await handEntry(second, 'saida', 'Pagamento fornecedor', '40,25', '110,25');
  const inZip = financeIds(dbFile);
  expect(inZip.length, 'the data changed after the close-time backup').toBeGreaterThan(atClose.length);
  const zipFile = join(profile.outside, 'backup-completo.zip');
  await second.open(BACKUP_PAGE.path);
  await page.waitUntilShown();
  await page.fullBackupTo(zipFile);
  expect(statSync(zipFile).mode & 0o077, 'the ZIP is readable by its owner only').toBe(0);
  const members = unzipSync(readFileSync(zipFile));
  expect(Object.keys(members).sort(), 'the ZIP holds the backup and its description').toEqual(['backup.json', 'meta.json']);
  const zipDoc = JSON.parse(strFromU8(members['backup.json'])) as { data: { financeiro: Array<{ id: string }> } };
  expect(verifies(zipDoc), 'the backup in the ZIP verifies').toBe(true);
  expect(zipDoc.data.financeiro.map((f) => f.id).sort(), 'the ZIP holds the store as it was').toEqual(inZip);

  await handEntry(second, 'entrada', 'Venda avulsa', '20,00', '130,25');
  const beforeZipRestore = financeIds(dbFile);
  expect(beforeZipRestore.length).toBeGreaterThan(inZip.length);
  expect(await restoreThroughPage(second, dbFile, backups, zipFile, inZip), 'the ZIP restore rescued the changed store').toEqual(beforeZipRestore);

  expect(await restoreThroughPage(second, dbFile, backups, backupFile, atClose), 'the .json.gz restore rescued the ZIP\'s store').toEqual(inZip);
  expect(rescueCopies(backups), 'a rescue copy for each restore').toHaveLength(2);
  await expectSettingsKept(second, 'after the restores');
  expect(await second.quit(), 'the program ends when its window is closed').toBe(true);
}, 300_000);

// ---------------------------------------------------------------------------
// Bombs

const MIB = 1024 * 1024;

/** `mib` MiB of spaces inside a JSON text, compressed by `stream` without ever holding it whole. */
async function compressSpaces(stream: Gzip | DeflateRaw, mib: number, head: string, tail: string): Promise<{ bytes: Buffer; crc: number; size: number }> {
  const parts: Buffer[] = [];
  stream.on('data', (b: Buffer) => parts.push(b));
  const done = new Promise((resolve) => stream.on('end', resolve));
  const block = Buffer.alloc(MIB, 0x20);
  let crc = crc32(head);
  stream.write(head);
  for (let i = 0; i < mib; i++) {
    crc = crc32(block, crc);
    if (!stream.write(block)) await new Promise((resolve) => stream.once('drain', resolve));
  }
  crc = crc32(tail, crc);
  stream.end(tail);
  await done;
  return { bytes: Buffer.concat(parts), crc, size: head.length + mib * MIB + tail.length };
}

/** A ZIP whose only member, backup.json, declares `declared` bytes but inflates to far more. */
function zipBomb(member: { bytes: Buffer; crc: number }, declared: number): Buffer {
  const name = Buffer.from('backup.json');
  const local = Buffer.alloc(30);
  local.writeUInt32LE(0x04034b50, 0);
  local.writeUInt16LE(20, 4);
  local.writeUInt16LE(8, 8);
  local.writeUInt32LE(member.crc, 14);
  local.writeUInt32LE(member.bytes.length, 18);
  local.writeUInt32LE(declared, 22);
  local.writeUInt16LE(name.length, 26);
  const central = Buffer.alloc(46);
  central.writeUInt32LE(0x02014b50, 0);
  central.writeUInt16LE(20, 4);
  central.writeUInt16LE(20, 6);
  central.writeUInt16LE(8, 10);
  central.writeUInt32LE(member.crc, 16);
  central.writeUInt32LE(member.bytes.length, 20);
  central.writeUInt32LE(declared, 24);
  central.writeUInt16LE(name.length, 28);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(1, 8);
  end.writeUInt16LE(1, 10);
  end.writeUInt32LE(46 + name.length, 12);
  end.writeUInt32LE(30 + name.length + member.bytes.length, 16);
  return Buffer.concat([local, name, member.bytes, central, name, end]);
}

/** The web process's resident set now, and its peak since the last reset, in MB. */
function webMemory(app: KestrovaApp, reset = false): { rss: number; peak: number } {
  const web = childrenOf(app.pid).find((c) => c.comm.startsWith('WebKitWebProces'));
  if (!web) throw new Error('no web process under the program');
  // "5" resets the peak (VmHWM) to the current resident set.
  if (reset) writeFileSync(`/proc/${web.pid}/clear_refs`, '5');
  const status = readFileSync(`/proc/${web.pid}/status`, 'utf8');
  const kb = (field: string) => Number(new RegExp(`${field}:\\s+(\\d+)`).exec(status)?.[1] ?? NaN) / 1024;
  return { rss: kb('VmRSS'), peak: kb('VmHWM') };
}

test('a gzip bomb and a ZIP bomb are refused in the window with their reason, the web process growing by no more than the cap', async ({ launch, profile }) => {
  const head = '{"version":"';
  const tail = '"}';
  const gz = await compressSpaces(createGzip({ level: zlibConstants.Z_BEST_COMPRESSION }), 1536, head, tail);
  const gzFile = join(profile.outside, 'bomba.json.gz');
  writeFileSync(gzFile, gz.bytes);
  const raw = await compressSpaces(createDeflateRaw({ level: zlibConstants.Z_BEST_COMPRESSION }), 1536, head, tail);
  const zipFile = join(profile.outside, 'bomba.zip');
  writeFileSync(zipFile, zipBomb(raw, 500 * MIB));
  expect(statSync(gzFile).size + statSync(zipFile).size, 'two small files').toBeLessThan(8 * MIB);

  const app = await launch();
  await firstSignIn(app, PRINCIPAL_PASSWORD);
  const page = new BackupPage(app);
  await app.open(BACKUP_PAGE.path);
  await page.waitUntilShown();
  for (const [file, reason] of [
    [gzFile, /passa de \d+ MB ao descompactar/],
    // Its declared 500 MiB is past what a file of its size may inflate to.
    [zipFile, /passa de \d+ MB ao descompactar/],
  ] as const) {
    const before = webMemory(app, true);
    const shown = await page.chooseRefusedFile(file);
    expect(shown, `${file} refused with its reason`).toMatch(reason);
    const after = webMemory(app);
    const grew = after.peak - before.rss;
    console.log(`${file}: web process ${before.rss.toFixed(0)} MB before, peak ${after.peak.toFixed(0)} MB (+${grew.toFixed(0)} MB)`);
    // The cap (256 times the file, at least 64 MiB) and one step's output (≈16 MB) above what it held before.
    expect(grew, `${file}: the web process grew by ${grew.toFixed(0)} MB`).toBeLessThan(700);
    expect(await app.run<boolean>("return !!document.querySelector('.backup-preview-meta-grid');"), 'no restore offered').toBe(false);
  }
  expect(await app.quit(), 'the program ends when its window is closed').toBe(true);
}, 300_000);
