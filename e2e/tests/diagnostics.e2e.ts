// Diagnostics in the real window, on one started program: an error thrown
// from a timer is captured and counted by the help centre; the diagnostics
// centre proves the store's database in the test's own data folder and lists
// the missing backup; the self-test passes all four checks with the boot's
// real marks; visiting /ajuda clears the messages badge; the notifications
// panel lists the welcome notification with no badge left.
import { expect, test } from '../harness/fixtures';
import { delay } from '../harness/processes';
import { DIAGNOSTICS_PAGES, DiagnosticsPages } from '../pages/diagnostics-pages';
import { AppLayoutPage } from '../pages/app-layout';
import { LOGIN_PAGE, LoginPage } from '../pages/login-page';

const PRINCIPAL_PASSWORD = 'Diag-Senha-Distinta-7391';

test('the diagnostics centre, the self-test, the help counts and the notice badges', async ({ app, profile }) => {
  const login = new LoginPage(app);
  const layout = new AppLayoutPage(app);
  const pages = new DiagnosticsPages(app);

  await login.waitUntilShown();
  await login.choosePrincipalPassword(PRINCIPAL_PASSWORD);
  await login.submit({ password: PRINCIPAL_PASSWORD });
  await login.waitForPath(LOGIN_PAGE.landing);
  await layout.waitUntilShown();
  await layout.closeWelcome();

  // One unhandled error from a timer. The help centre reads the counts when
  // it opens, and the capture's write can still be on its way on a busy
  // machine: open it from the menu (a page load would cut the write) until it
  // counts the error, going back to the dashboard between tries.
  await app.run("setTimeout(() => { throw new Error('falha-e2e-no-timer'); }, 0);");
  await delay(1500);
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

  const result = await pages.runSelfTest();
  expect(result.pill).toBe(DIAGNOSTICS_PAGES.selfTestOk);
  expect(result.summary.startsWith(DIAGNOSTICS_PAGES.selfTestPassed)).toBe(true);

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
});
