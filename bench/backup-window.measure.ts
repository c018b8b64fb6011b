// See backup-window.config.mts. Per size n, one installation: the principal
// password set, then its database seeded with a shop's store of that size
// (n sales, n ledger postings, min(n, 10^5) products and customers, sealed
// natively: bench/shop-store.ts) plus 50 used-device attachments of 200 KB
// (rows and files), the daily backup switched on at 00:00 with none made
// yet, then the program started again and left to finish the record index's
// move. Figures (wall clock from the bench, and the page's own per-stage
// measures "backup:<stage>", web/backup/timing.ts):
// - cold .json.gz: the start-up catch-up backup, collections not yet loaded;
// - close-time .json.gz: from "Fazer backup e sair" to the file complete in
//   `backups`, collections loaded;
// - load + verify + validate of that file through the page (file picked to
//   the confirmation dialog);
// - restore of that file, after one more record: from "Confirmar
//   Restauração" to the rescue copy in `backups`, then to the success toast;
// - ZIP export: from "Fazer Backup Completo" to the page's toast, the native
//   save dialog answered at once with a path (the time a person takes to
//   answer it is not counted);
// - ZIP restore and .json.gz restore: from picking the file to the
//   confirmation dialog (load, verify, validate), then from "Confirmar
//   Restauração" to the success toast (rescue copy included);
// - memory during the ZIP export and the ZIP restore: the peak of all the
//   program's processes' PSS sampled every 250 ms, and each process's own
//   peak resident size (VmHWM) after each;
// - beside them, in the same run, two floors: SQLite's own copy of the
//   store file (`sqlite3 .backup`) then gzip of the copy, and the same rows
//   read (SELECT value) and written into a new file in one transaction with
//   better-sqlite3, nothing opened, sealed or parsed;
// - file sizes and the machine's load average when each size started.
// KESTROVA_BENCH_JSON=0 leaves the .json.gz backups and restore out (the
// daily backup stays off), for the ZIP figures alone at large sizes.
import { spawnSync } from 'node:child_process';
import * as nodeCrypto from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { test } from 'vitest';
import { KestrovaApp } from '../e2e/harness/app';
import { delay, processTree } from '../e2e/harness/processes';
import { createProfile } from '../e2e/harness/profile';
import { AppLayoutPage } from '../e2e/pages/app-layout';
import { BACKUP_PAGE, BackupPage } from '../e2e/pages/backup-page';
import { CloseDialogPage } from '../e2e/pages/close-dialog';
import { DATA_STORE, DataStoreView, storeDbFileName } from '../e2e/pages/data-store';
import { UntitledSaveDialog } from '../e2e/pages/gtk-dialogs';
import { LoginPage } from '../e2e/pages/login-page';
import { seedShop, shopShape } from './shop-store';

const SIZES = (process.env.KESTROVA_BENCH_SIZES ?? '1000,100000').split(',').map(Number);
const PASSWORD = 'bench-123';
const JSON_BACKUPS = process.env.KESTROVA_BENCH_JSON !== '0';
const RESTORE_TIMEOUT_MS = Number(process.env.KESTROVA_BENCH_RESTORE_TIMEOUT_MS ?? 900000);
const ATTACHMENTS = Number(process.env.KESTROVA_BENCH_ATTACHMENTS ?? '50');
const ATTACHMENT_BYTES = 200 * 1024;
// getClientId()'s answer on a fresh installation, and its folder under files/usados.
const CLIENT_FOLDER = 'local';
const GLOBAL_DB = 'kestrova-__global__.db';

function seal(key: Buffer, text: string): string {
  const iv = nodeCrypto.randomBytes(12);
  const cipher = nodeCrypto.createCipheriv('aes-256-gcm', key, iv);
  const body = Buffer.concat([cipher.update(text, 'utf8'), cipher.final(), cipher.getAuthTag()]);
  return `enc:v1:${iv.toString('base64')}:${body.toString('base64')}`;
}

/** Attachment rows in `usados_arquivos` and their files, as the used-device file store keeps them. */
function seedAttachments(appData: string, dbFile: string, key: Buffer, count: number): void {
  const folder = join(appData, 'files', 'usados', CLIENT_FOLDER);
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  const db = new Database(dbFile);
  const insert = db.prepare('INSERT OR REPLACE INTO records VALUES (?, ?, ?, ?, ?)');
  db.transaction(() => {
    for (let i = 0; i < count; i++) {
      const fileId = `foto-${String(i).padStart(4, '0')}.jpg`;
      writeFileSync(join(folder, fileId), nodeCrypto.randomBytes(ATTACHMENT_BYTES), { mode: 0o600 });
      const id = `arquivo-${String(i).padStart(4, '0')}`;
      const row = { id, usadoId: `usado-${i}`, kind: 'photo', bucket: '__local__', path: fileId, mimeType: 'image/jpeg', originalName: fileId, sizeBytes: ATTACHMENT_BYTES, created_at: new Date(1_740_000_000_000 + i).toISOString() };
      insert.run(`usados_arquivos::${id}`, 'usados_arquivos', id, seal(key, JSON.stringify(row)), 1_740_000_000_000 + i);
    }
  })();
  db.pragma('wal_checkpoint(TRUNCATE)');
  db.close();
}

/** The daily backup on at 00:00 and never made: the next start runs its catch-up with cold caches. */
function armDailyBackup(appData: string): void {
  const db = new Database(join(appData, DATA_STORE.dbFolder, GLOBAL_DB));
  const set = db.prepare('INSERT INTO kv(key, value, updatedAt) VALUES(?, ?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value');
  set.run('auto_backup_schedule_enabled', '1', Date.now());
  set.run('auto_backup_schedule_time', '00:00', Date.now());
  db.prepare('DELETE FROM kv WHERE key = ?').run('auto_backup_last_ms');
  db.pragma('wal_checkpoint(TRUNCATE)');
  db.close();
}

/** The SQLite floor: the rows read as stored, and written into a new file in one transaction. */
function sqliteFloor(dbFile: string, dir: string): { readMs: number; writeMs: number; rows: number } {
  const source = new Database(dbFile, { readonly: true });
  let t = performance.now();
  const rows = source.prepare('SELECT pk, tableKey, id, value, updatedAt FROM records').all() as Array<Record<string, unknown>>;
  const readMs = performance.now() - t;
  source.close();
  const target = new Database(join(dir, 'floor.db'));
  target.pragma('journal_mode = WAL');
  target.exec('CREATE TABLE records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, value TEXT NOT NULL, updatedAt INTEGER NOT NULL); CREATE INDEX idx_records_tableKey ON records(tableKey); CREATE INDEX idx_records_tableKey_id ON records(tableKey, id);');
  t = performance.now();
  const insert = target.prepare('INSERT INTO records VALUES (@pk, @tableKey, @id, @value, @updatedAt)');
  target.transaction(() => {
    for (const row of rows) insert.run(row);
  })();
  const writeMs = performance.now() - t;
  target.close();
  return { readMs, writeMs, rows: rows.length };
}

/** SQLite's own copy of the store file, then gzip of the copy: the floor of a backup of the store as it is. */
function backupGzipFloor(dbFile: string, dir: string): { backupMs: number; gzipMs: number; copyMb: number; gzMb: number } {
  const copy = join(dir, 'floor-backup.db');
  let t = performance.now();
  const backup = spawnSync('sqlite3', [dbFile, `.backup '${copy}'`], { stdio: 'inherit' });
  const backupMs = performance.now() - t;
  if (backup.status !== 0) throw new Error('sqlite3 .backup failed');
  t = performance.now();
  const gz = spawnSync('gzip', ['-k', '-f', copy], { stdio: 'inherit' });
  const gzipMs = performance.now() - t;
  if (gz.status !== 0) throw new Error('gzip failed');
  return { backupMs, gzipMs, copyMb: statSync(copy).size / 1048576, gzMb: statSync(`${copy}.gz`).size / 1048576 };
}

/** The sum of the PSS of the program's processes, MB. */
function totalPss(rootPid: number): number {
  let kb = 0;
  for (const p of processTree(rootPid)) {
    try {
      kb += Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${p.pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

/** Each process's peak resident size so far (VmHWM), MB, by name. */
function peaks(rootPid: number): string {
  return processTree(rootPid)
    .map((p) => {
      try {
        const kb = Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${p.pid}/status`, 'utf8'))?.[1] ?? 0);
        return `${p.pid === rootPid ? 'host' : p.comm} ${Math.round(kb / 1024)}`;
      } catch {
        return '';
      }
    })
    .filter(Boolean)
    .join(', ');
}

/** Samples the program's PSS every 250 ms until stopped; answers the peak. */
function pssSampler(rootPid: number): () => number {
  let peak = totalPss(rootPid);
  const timer = setInterval(() => {
    peak = Math.max(peak, totalPss(rootPid));
  }, 250);
  return () => {
    clearInterval(timer);
    return Math.max(peak, totalPss(rootPid));
  };
}

/** Waits until the record index's move of every collection is complete (polled in the store file). */
async function moveDone(dbFile: string, timeoutMs = 3_600_000): Promise<number> {
  const t = performance.now();
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    try {
      const db = new Database(dbFile, { readonly: true, fileMustExist: true });
      try {
        const row = db.prepare('SELECT COUNT(1) AS c FROM record_index_state WHERE complete = 1').get() as { c: number };
        if (row.c >= 4) return performance.now() - t;
      } finally {
        db.close();
      }
    } catch {
      // no index tables yet
    }
    await delay(500);
  }
  throw new Error('the record index move never ended');
}

type Measures = Record<string, number>;

/** The page's stage measures (web/backup/timing.ts), milliseconds by stage. */
async function measures(app: KestrovaApp): Promise<Measures> {
  const list = await app.run<Array<[string, number]>>(
    "return performance.getEntriesByType('measure').filter((m) => m.name.indexOf('backup:') === 0).map((m) => [m.name.slice(7), m.duration]);",
  );
  return Object.fromEntries(list);
}

function stages(m: Measures, names: string[]): string {
  return names
    .filter((n) => m[n] !== undefined)
    .map((n) => `${n} ${m[n].toFixed(0)}`)
    .join(', ');
}

const mb = (file: string) => (statSync(file).size / 1048576).toFixed(2);

// The login page object's steps with a longer wait: on a loaded machine the
// first start (key and store creation) can outlast its 15 s.
async function choosePrincipalPassword(app: KestrovaApp): Promise<void> {
  const end = Date.now() + 180000;
  let alert = '';
  let form = '';
  while (Date.now() < end) {
    form = await app.run<string>(
      "return (document.querySelector('form.login-first-start') ? 'first' : document.querySelector('form.login-form') ? 'login' : 'none') + ' ' + location.pathname + ' ' + document.body.innerText.slice(0, 300);",
    );
    if (form.startsWith('login')) return;
    if (form.startsWith('first')) {
      const busy = await app.run<boolean>("const b = document.querySelector('form.login-first-start button[type=submit]'); return !b || b.disabled;");
      if (!busy) {
        for (const name of ['password', 'confirm']) {
          await app.run(
            `const input = document.querySelector('input[name="' + arguments[0] + '"]');
             Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[1]);
             input.dispatchEvent(new Event('input', { bubbles: true }));`,
            name,
            PASSWORD,
          );
        }
        await delay(300);
        await app.run("document.querySelector('form.login-first-start button[type=submit]').click();");
      }
      alert = await app.run<string>("const a = document.querySelector('.login-alert'); return a ? a.textContent : '';");
    }
    await delay(3000);
  }
  throw new Error(`the login form never came after the principal password (alert: ${alert}; page: ${form})`);
}

async function signIn(app: KestrovaApp, first: boolean): Promise<void> {
  const login = new LoginPage(app);
  await login.waitUntilShown();
  if (first) await choosePrincipalPassword(app);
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
    const load = loadavg().map((n) => n.toFixed(1)).join(' ');
    try {
      const launch = () => KestrovaApp.launchForProfile(profile);
      const first = await launch();
      await signIn(first, true);
      const storeId = await new DataStoreView(first).storedStoreId();
      await first.quit();
      const keyFile = join(profile.appData, DATA_STORE.secureFolder, DATA_STORE.keyFile);
      const key = readFileSync(keyFile).subarray(0, 32);
      const storeDb = join(profile.appData, DATA_STORE.dbFolder, storeDbFileName(storeId));
      const shape = shopShape(size);
      const seeded = await seedShop(storeDb, keyFile, shape, new Map());
      seedAttachments(profile.appData, storeDb, key, ATTACHMENTS);
      if (JSON_BACKUPS) armDailyBackup(profile.appData);
      const backups = join(profile.appData, BACKUP_PAGE.backupsFolder);
      const isBackup = (n: string) => n.endsWith('.json.gz') && !n.startsWith('.');
      const out: string[] = [];
      // Each figure printed as it comes: a later step that fails keeps them.
      const say = (line: string) => {
        out.push(line);
        process.stderr.write(`  ${size}: ${line}\n`);
      };
      say(
        `${size}: ${shape.sales} sales, ${shape.postings} postings, ${shape.products} products, ${shape.customers} customers (${seeded.rows} rows, ${seeded.fileMb.toFixed(0)} MB store file, seeded in ${(seeded.ms / 1000).toFixed(1)} s) + ${ATTACHMENTS} × 200 KB (load ${load})`,
      );

      const second = await launch();
      await signIn(second, false);
      // The store's first start on this version moves it into the record index; the backups come after.
      const movedMs = await moveDone(storeDb);
      say(`record index move after the sign-in: ${(movedMs / 1000).toFixed(1)} s (load ${loadavg().map((n) => n.toFixed(1)).join(' ')})`);
      let backupFile = '';
      if (JSON_BACKUPS) {
        // Start-up catch-up: the .json.gz with the collections still cold.
        const coldName = await waitForFile(backups, isBackup);
        // The file is written by the host ("save:host") or, where the host cannot, by the page ("save:write").
        const written = (m: Measures) => m.export !== undefined && (m['save:write'] !== undefined || m['save:host'] !== undefined);
        await second.waitFor(async () => written(await measures(second)), { timeoutMs: 600000, intervalMs: 50, message: 'the catch-up backup' });
        const cold = await measures(second);
        say(`cold .json.gz: ${stages(cold, ['export', 'save:host', 'export:collections', 'export:attachments', 'export:integrity', 'save:serialize', 'save:gzip', 'save:write'])} ms (${mb(join(backups, coldName))} MB)`);

        await new DataStoreView(second).waitUntilReady(120000);
        await second.open(BACKUP_PAGE.path);
        await new BackupPage(second).waitUntilShown(120000);
        await delay(2000);
        // The close question through the window manager, answered "Fazer backup e sair".
        const dialog = new CloseDialogPage(second);
        const closing = second.quit('backup', 900000);
        await second.waitFor(() => dialog.isAsking(), { timeoutMs: 30000, message: 'the close question' }).catch(() => undefined);
        const t0 = performance.now();
        const name = await waitForFile(backups, (n) => isBackup(n) && n !== coldName);
        const backupMs = performance.now() - t0;
        await closing;
        backupFile = join(backups, name);
        say(`close-time .json.gz (loaded): ${backupMs.toFixed(0)} ms wall (${mb(backupFile)} MB)`);
      } else {
        await second.kill();
      }

      const copied = backupGzipFloor(storeDb, profile.outside);
      say(
        `sqlite3 .backup + gzip floor: ${(copied.backupMs + copied.gzipMs).toFixed(0)} ms = .backup ${copied.backupMs.toFixed(0)} (${copied.copyMb.toFixed(1)} MB) + gzip ${copied.gzipMs.toFixed(0)} (${copied.gzMb.toFixed(1)} MB) (load ${loadavg().map((n) => n.toFixed(1)).join(' ')})`,
      );
      const floor = sqliteFloor(storeDb, profile.outside);
      say(`SQLite floor: read ${floor.readMs.toFixed(0)} ms, write in one transaction ${floor.writeMs.toFixed(0)} ms (${floor.rows} rows)`);

      const third = await launch();
      await signIn(third, false);
      const page = new BackupPage(third);
      await new DataStoreView(third).waitUntilReady(120000);
      await third.open(BACKUP_PAGE.path);
      await page.waitUntilShown(120000);

      // ZIP export, the save dialog answered at once.
      const zipFile = join(profile.outside, 'completo.zip');
      const before = await UntitledSaveDialog.windowsBefore(third.pid);
      const zipPeak = pssSampler(third.pid);
      const tz = performance.now();
      await third.run(
        `const b = Array.from(document.querySelectorAll('button')).find((x) => x.textContent.trim() === arguments[0]); b.click();`,
        BACKUP_PAGE.fullBackup,
      );
      await UntitledSaveDialog.answer(third.pid, before, zipFile, 600000);
      await third.waitFor(async () => (await page.toasts()).some((t) => t.startsWith('Backup completo ZIP exportado')), { timeoutMs: 600000, intervalMs: 20, message: 'the ZIP exported' });
      const zipMs = performance.now() - tz;
      const zipPss = zipPeak();
      const zipped = await measures(third);
      say(`ZIP export: ${zipMs.toFixed(0)} ms wall from the click, dialog answered at once (${mb(zipFile)} MB); ${stages(zipped, ['zip:export', 'zip:host', 'export:collections', 'export:integrity', 'zip:build', 'zip:deflate'])} ms`);
      say(`  memory: all processes' PSS peak ${zipPss.toFixed(0)} MB; each process's peak resident (VmHWM, MB, since its start): ${peaks(third.pid)}`);

      const restore = async (label: string, file: string) => {
        const peak = pssSampler(third.pid);
        const tl = performance.now();
        await page.chooseFile(file);
        await page.waitForConfirmation(600000);
        const loadMs = performance.now() - tl;
        const picked = await measures(third);
        const t1 = performance.now();
        await page.confirmRestore();
        try {
          await third.waitFor(async () => (await page.toasts()).includes(BACKUP_PAGE.restored), { timeoutMs: RESTORE_TIMEOUT_MS, intervalMs: 20, message: `the ${label} restore toast` });
        } catch (err) {
          say(`${label} restore: no success toast within ${(RESTORE_TIMEOUT_MS / 1000).toFixed(0)} s of "Confirmar Restauração" (load + verify + validate took ${loadMs.toFixed(0)} ms; load ${loadavg().map((n) => n.toFixed(1)).join(' ')}): ${String(err).slice(0, 200)}`);
          say(`  memory: all processes' PSS peak ${peak().toFixed(0)} MB; each process's peak resident (VmHWM, MB, since its start): ${peaks(third.pid)}`);
          throw err;
        }
        const restoreMs = performance.now() - t1;
        const restorePss = peak();
        const restored = await measures(third);
        say(
          `${label} restore: ${(loadMs + restoreMs).toFixed(0)} ms wall = load + verify + validate ${loadMs.toFixed(0)} (${stages(picked, ['load', 'verify', 'validate'])}) + confirm to toast ${restoreMs.toFixed(0)}; ` +
            stages(restored, ['restore', 'restore:verify', 'restore:has-data', 'restore:rescue-copy', 'restore:rescue-export', 'restore:rescue-write', 'restore:stamp', 'restore:texts', 'restore:seal', 'restore:sql', 'restore:after-commit', 'restore:attachments', 'restore:zip-attachments', 'restore:caches', 'restore:count-check', 'restore:checkpoint', 'restore:manifest', 'restore:reconcile']) +
            ' ms',
        );
        say(
          `  memory: all processes' PSS peak ${restorePss.toFixed(0)} MB; each process's peak resident (VmHWM, MB, since its start): ${peaks(third.pid)}`,
        );
        await page.waitForReloadAfterRestore().catch(() => undefined);
        await page.waitUntilShown(120000);
      };
      await third.run('window.__e2eBeforeReload = true;');
      await restore('ZIP', zipFile);
      if (backupFile) {
        await third.run('window.__e2eBeforeReload = true;');
        await restore('.json.gz', backupFile);
      }
      await third.kill();
      rows.push(out.join('\n    '));
      console.log(`\n  ${rows[rows.length - 1]}\n`);
    } finally {
      await profile.dispose();
    }
  }
  console.log(`\nBackup in the real window:\n${rows.map((r) => `  ${r}`).join('\n')}\n`);
});
