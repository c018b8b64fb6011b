// Printing in the real window, against a private cupsd whose default queue
// is a raw one delivering to a loopback thermal printer, with a stand-in
// xdg-open recording what the program asks the desktop to show. GTK's print
// and save dialogs are answered with the keyboard through xdotool.
import { afterAll, beforeAll } from 'vitest';
import { startPrivateCups, type PrivateCups } from '../harness/cups';
import { expect, testWith } from '../harness/fixtures';
import { AppLayoutPage } from '../pages/app-layout';
import { LOGIN_PAGE, LoginPage } from '../pages/login-page';
import { PRINT_ROUTE, PrintRoutePage, printRouteAddress } from '../pages/print-route-page';
import type { KestrovaApp } from '../harness/app';

const PRINCIPAL_PASSWORD = 'caixa-123';

let cups: PrivateCups;
beforeAll(async () => {
  cups = await startPrivateCups();
});
afterAll(async () => {
  await cups?.stop();
});

const test = testWith(() => ({ env: cups.env(), standInXdgOpen: true }));

async function signIn(app: KestrovaApp): Promise<AppLayoutPage> {
  const login = new LoginPage(app);
  const layout = new AppLayoutPage(app);
  await login.waitUntilShown();
  await login.choosePrincipalPassword(PRINCIPAL_PASSWORD);
  await login.submit({ password: PRINCIPAL_PASSWORD });
  await login.waitForPath(LOGIN_PAGE.landing);
  await layout.waitUntilShown();
  if (await layout.welcomeShown()) await layout.closeWelcome();
  return layout;
}

test('a route print opened from a signed-in page sizes its page to the receipt and, once the dialog closes, returns to that page still signed in', async ({ app }) => {
  const layout = await signIn(app);
  const route = new PrintRoutePage(app);
  const storeId = await route.storeId();
  expect(storeId).toBeTruthy();

  const from = '/devolucao';
  await app.open(from);
  await layout.waitForPage(from);
  await route.openFromPage(
    printRouteAddress(PRINT_ROUTE.testDocument, 'teste', { paper: '80', profile: 'generic-pos-80', store: storeId!, returnTo: from }),
  );
  const shown = await route.waitUntilReady('80');
  const size = /@page \{ size: 80mm ([\d.]+)mm; margin: 0; \}/.exec(shown.pageStyle);
  expect(size, shown.pageStyle).not.toBeNull();
  // The receipt's own height, not a sheet: the test ticket is a few centimetres long.
  expect(Number(size![1])).toBeGreaterThan(40);
  expect(Number(size![1])).toBeLessThan(400);

  await route.endPrintAsTheDialogDoes();
  // A second full load of the program: the boot must not sign the user out again.
  await layout.waitForPage(from, 20000);
  expect(new URL(await app.location()).pathname).toBe(from);
  expect(cups.printer.received()).toHaveLength(0);
});
