// Diagnostics in the real window, on one started program: an error thrown
// from a timer is captured and counted by the help centre; the diagnostics
// centre proves the store's database in the test's own data folder and lists
// the missing backup; the self-test passes all four checks with the boot's
// real marks; the support pack saved through the native dialog is private,
// holds its entries in order with the thrown error, and no secret of the run;
// the alerts badge counts the missing backup until its card is marked seen;
// visiting /ajuda clears the messages badge; the notifications panel lists
// the welcome notification with no badge left. The centre counts the one
// customer registered before it refreshed. Restarted with the last backup
// four days back, the backup card says so. A store file emptied while the
// program was closed is kept aside at the next start, and the alerts panel
// and the centre name the newest backup.
import { mkdirSync, readdirSync, readFileSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { strFromU8, unzipSync } from 'fflate';
import { expect, test } from '../harness/fixtures';
import { DIAGNOSTICS_PAGES, DiagnosticsPages } from '../pages/diagnostics-pages';
import { LOGIN_PAGE, firstSignIn, signIn } from '../pages/login-page';
import { DATA_STORE, DataStoreView, storeDbFileName } from '../pages/data-store';
import { CLIENTES_PAGE, ClientesPage } from '../pages/clientes-page';

const PRINCIPAL_PASSWORD = 'Diag-Senha-Distinta-7391';
const CLIENTE = 'Cliente Diagnóstico E2E';
const DAY_MS = 86_400_000;

test('the diagnostics centre, the self-test, the help counts and the notice badges', async ({ app, launch, profile }) => {
  const pages = new DiagnosticsPages(app);
  const layout = await firstSignIn(app, PRINCIPAL_PASSWORD);

  // One customer, for the centre to count.
  await layout.goTo(CLIENTES_PAGE.path);
  const clientes = new ClientesPage(app);
  await clientes.waitUntilShown();
  await clientes.create(CLIENTE);

  // One unhandled error from a timer. The help centre reads the counts when
  // it opens, and the capture's write can still be on its way on a busy
  // machine: open it from the menu (a page load would cut the write) until it
  // counts the error, going back to the dashboard between tries.
  await app.run("setTimeout(() => { throw new Error('falha-e2e-no-timer'); }, 0);");
  const line = await app.waitFor(
    async () => {
      await layout.clickMenuItem(DIAGNOSTICS_PAGES.helpPath);
      const read = await pages.helpCollected(DIAGNOSTICS_PAGES.helpCollected(1), 5000).catch(() => null);
      if (!read) await layout.clickMenuItem(LOGIN_PAGE.landing);
      return read;
    },
    { timeoutMs: 45000, message: 'the help centre to count the error' },
  );
  expect(line).toContain('1 erro(s)');
  // Being on /ajuda read the quick-help message.
  await app.waitFor(async () => (await pages.quickBadge('messages')) === '', { message: 'the messages badge to clear' });

  const first = await pages.openCentre();
  expect(first.status).not.toBe('COLETANDO');
  const view = await pages.refresh();
  expect(view.issues).toContain(DIAGNOSTICS_PAGES.backupIssue);
  expect(view.tests['SQLite ativo']).toContain(profile.appData);
  expect(view.tests['Store ID presente']).toMatch(/^Store ID atual: /);
  expect(view.modules.clientes, 'the centre counts the one customer').toBe('1');

  const result = await pages.runSelfTest();
  expect(result.pill).toBe(DIAGNOSTICS_PAGES.selfTestOk);
  expect(result.summary.startsWith(DIAGNOSTICS_PAGES.selfTestPassed)).toBe(true);

  // The support pack, saved from the help centre through the native dialog.
  const packFile = join(profile.outside, 'pacote-suporte.zip');
  await layout.clickMenuItem(DIAGNOSTICS_PAGES.helpPath);
  await pages.savePackTo(packFile);
  expect(statSync(packFile).mode & 0o077, 'the pack is readable by its owner only').toBe(0);
  const members = unzipSync(readFileSync(packFile));
  const names = Object.keys(members);
  expect(names.filter((n) => !n.startsWith('logs/')), 'the pack holds its entries in order').toEqual(DIAGNOSTICS_PAGES.packEntries);
  expect(names.slice(DIAGNOSTICS_PAGES.packEntries.length).every((n) => n.startsWith('logs/')), 'the host log tails come last').toBe(true);
  expect(strFromU8(members['errors.json']!), 'the thrown error is in the pack').toContain('falha-e2e-no-timer');
  const key = readFileSync(join(profile.appData, DATA_STORE.secureFolder, DATA_STORE.keyFile));
  const secrets = [PRINCIPAL_PASSWORD, key.toString('hex'), key.toString('base64'), key.subarray(0, 32).toString('hex'), key.subarray(0, 32).toString('base64'), 'pbkdf2:sha256:'];
  for (const [name, bytes] of Object.entries(members)) {
    const text = strFromU8(bytes);
    for (const secret of secrets) expect(text.includes(secret), `${name} holds no secret (${secret.slice(0, 6)}…)`).toBe(false);
    expect(Buffer.from(bytes).includes(key.subarray(0, 32)), `${name} holds no key bytes`).toBe(false);
  }

  // A store with no backup: the alerts badge counts it until its card is
  // marked seen; opening the panel alone does not; the card stays.
  await app.waitFor(async () => (await pages.quickBadge('alerts')) === '1', { timeoutMs: 30000, message: 'the alerts badge counting the backup' });
  await pages.openQuickPanel('alerts');
  await app.waitFor(async () => (await pages.panelCards()).includes(DIAGNOSTICS_PAGES.backupAlertTitle), { message: 'the backup card in the alerts panel' });
  expect(await pages.quickBadge('alerts'), 'opening the panel is not seeing the card').toBe('1');
  await pages.pressCardButton(DIAGNOSTICS_PAGES.backupAlertTitle, DIAGNOSTICS_PAGES.markSeen);
  await app.waitFor(async () => (await pages.quickBadge('alerts')) === '', { message: 'the alerts badge to drop' });
  expect(await pages.panelCards(), 'the seen card stays').toContain(DIAGNOSTICS_PAGES.backupAlertTitle);
  expect(await pages.cardButtons(DIAGNOSTICS_PAGES.backupAlertTitle), 'a seen card offers no "Marcar visto"').not.toContain(DIAGNOSTICS_PAGES.markSeen);
  await pages.closeQuickPanel();

  // The welcome notification points at /painel, so landing there read it.
  await pages.openQuickPanel('notifications');
  let cards: string[] = [];
  await app
    .waitFor(async () => (cards = await pages.panelCards()).some((title) => title.startsWith('Bem-vindo ao Kestrova')), {
      message: 'the welcome notification in the panel',
    })
    .catch(() => undefined);
  expect(cards).toContainEqual(expect.stringMatching(/^Bem-vindo ao Kestrova/));
  await app.waitFor(async () => (await pages.quickBadge('notifications')) === '', { message: 'the notifications badge to clear' });

  await pages.closeQuickPanel();

  // The last backup four days back, written while the program is closed: the
  // next start reads it and the backup card says how old it is.
  expect(await app.quit(), 'the program ends when its window is closed').toBe(true);
  const global = new Database(join(profile.appData, DATA_STORE.dbFolder, storeDbFileName('__global__')), { fileMustExist: true });
  try {
    global
      .prepare('INSERT INTO kv(key, value, updatedAt) VALUES(?, ?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value, updatedAt = excluded.updatedAt')
      .run(DIAGNOSTICS_PAGES.lastBackupKv, String(Date.now() - 4 * DAY_MS), Date.now());
  } finally {
    global.close();
  }
  const again = await launch();
  const pages2 = new DiagnosticsPages(again);
  await signIn(again, PRINCIPAL_PASSWORD);
  await pages2.openQuickPanel('alerts');
  let message = '';
  await again
    .waitFor(async () => (message = await pages2.cardMessage(DIAGNOSTICS_PAGES.backupAlertTitle)) === DIAGNOSTICS_PAGES.backupOld(4), {
      timeoutMs: 30000,
      message: 'the backup card saying the last backup is four days old',
    })
    .catch(() => undefined);
  expect(message).toBe(DIAGNOSTICS_PAGES.backupOld(4));
});

test('a store file found empty at a start is kept aside and the alerts and the centre name the newest backup', async ({ app, launch, profile }) => {
  const layout = await firstSignIn(app, PRINCIPAL_PASSWORD);
  await layout.goTo(CLIENTES_PAGE.path);
  const clientes = new ClientesPage(app);
  await clientes.waitUntilShown();
  await clientes.create(CLIENTE);
  const storeId = await new DataStoreView(app).storedStoreId();
  expect(await app.quit(), 'the program ends when its window is closed').toBe(true);

  // While the program is closed the store's file loses its content, and a
  // backup of the day before lies in the backups folder.
  const dbFolder = join(profile.appData, DATA_STORE.dbFolder);
  const fileName = storeDbFileName(storeId);
  truncateSync(join(dbFolder, fileName), 0);
  const backups = join(profile.appData, 'backups');
  mkdirSync(backups, { recursive: true, mode: 0o700 });
  const backupName = 'backup-kestrova-e2e-2026-06-19.json';
  writeFileSync(join(backups, backupName), '{"version":"x"}', { mode: 0o600 });

  const again = await launch();
  const pages2 = new DiagnosticsPages(again);
  await signIn(again, PRINCIPAL_PASSWORD);
  await pages2.openQuickPanel('alerts');
  let message = '';
  await again
    .waitFor(async () => (message = await pages2.cardMessage(DIAGNOSTICS_PAGES.storeFileEmptyTitle)) !== '' || null, {
      timeoutMs: 30000,
      message: 'the card of the store file found empty',
    })
    .catch(() => undefined);
  expect(message).toContain(`Restaure o backup mais recente (${backupName}) na tela Backup`);
  const kept = readdirSync(dbFolder).filter((n) => DIAGNOSTICS_PAGES.keptEmptyFile(fileName).test(n));
  expect(kept, 'the empty file is kept aside, not opened over').toHaveLength(1);
  expect(statSync(join(dbFolder, kept[0])).size).toBe(0);
  expect(message).toContain(kept[0]);
  await pages2.closeQuickPanel();

  await pages2.openCentre();
  const view = await pages2.refresh();
  expect(view.issues[0], 'the first issue of the centre').toBe(DIAGNOSTICS_PAGES.storeFileEmptyTitle);
});
