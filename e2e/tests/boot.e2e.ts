// From a fresh installation to a signed-in page in the real window: the
// principal password at the first start, a refused password, the landing
// page, a reload that keeps the session, the kiosk keys and menu, and a
// registration whose summary file reaches Downloads without the password,
// whose user name is remembered after a restart that asks for a login again.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from '../harness/fixtures';
import { delay } from '../harness/processes';
import { CADASTRO_PAGE, CadastroPage, LOGIN_PAGE, LoginPage } from '../pages/login-page';
import { PainelPage } from '../pages/painel-page';

const PRINCIPAL_PASSWORD = 'balcao-123';
const SIGN_IN_REQUIRED = 'Acesso negado: entre com seu usuário e senha para continuar.';

// WebDriver key codes.
const KEY = { control: '\uE009', shift: '\uE008', f5: '\uE035' } as const;

test('first start, a refused password, sign-in, a reload on a page, and the kiosk keys', async ({ app }) => {
  const login = new LoginPage(app);
  const first = await login.waitUntilShown();
  expect(first.form).toBe('first-start');
  // The splash leaves once the page shows text (how soon is the start-up benchmark's figure).
  await app.waitFor(async () => !(await login.view()).splash, { message: 'the splash to leave' });

  await login.choosePrincipalPassword(PRINCIPAL_PASSWORD);
  expect((await login.view()).username).toBe(LOGIN_PAGE.principal);

  // Signed out with an account in place: no collection, nor the data key, a
  // backup or the program's own commands, whatever script the page runs.
  const kv = 'sqlite::' + join(app.profile.appData, 'db', 'kestrova-__global__.db');
  expect((await app.invoke('sql|load', { db: kv })).ok, 'a file may be opened').toBe(true);
  for (const [what, cmd, args] of [
    ['the key-value table', 'sql|select', { db: kv, query: 'SELECT key, value FROM kv', values: [] }],
    ['a collection', 'sql|select', { db: kv, query: 'SELECT value FROM records', values: [] }],
    ['the profile folder', 'fs|read_dir', { path: app.profile.appData }],
    ['the key file', 'fs|read_file', { path: join(app.profile.appData, 'secure', 'crypto.key') }],
    ['a backup', 'backup|export', {}],
    ['the printers', 'list_printers', {}],
  ] as const) {
    const answer = await app.invoke(cmd, args);
    expect(answer.ok ? '' : answer.failure, `${what} before sign-in`).toBe(SIGN_IN_REQUIRED);
  }

  await login.submit({ password: 'nao-e-esta' });
  await login.waitForAlert(LOGIN_PAGE.wrongPassword);
  expect((await login.view()).path).toBe(LOGIN_PAGE.path);

  await login.submit({ password: PRINCIPAL_PASSWORD });
  await login.waitForPath(LOGIN_PAGE.landing);
  expect(await new PainelPage(app).waitUntilShown()).toBe(true);

  // A reload inside one program run keeps the session.
  await app.open('/estoque');
  await login.waitForPath('/estoque');

  // Neither the reload keys nor a right click do anything.
  await app.run('window.__kestrovaE2eLoad = 1;');
  const seen = await app.run<string[]>(`
    window.__kestrovaE2eMenus = [];
    window.addEventListener('contextmenu', (e) => window.__kestrovaE2eMenus.push(String(e.defaultPrevented)));
    return window.__kestrovaE2eMenus;
  `);
  expect(seen).toEqual([]);
  for (const chord of [[KEY.f5], [KEY.control, 'r'], [KEY.control, KEY.shift, 'r']]) {
    await app.client.performActions([
      {
        type: 'key',
        id: 'keyboard',
        actions: [...chord.map((value) => ({ type: 'keyDown', value })), ...chord.reverse().map((value) => ({ type: 'keyUp', value }))],
      },
    ]);
    await app.client.releaseActions();
  }
  await app.client.performActions([
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', x: 300, y: 300, origin: 'viewport' },
        { type: 'pointerDown', button: 2 },
        { type: 'pointerUp', button: 2 },
      ],
    },
  ]);
  await app.client.releaseActions();
  await delay(1000);
  expect(await app.run('return window.__kestrovaE2eLoad;'), 'the page was not reloaded').toBe(1);
  expect(await app.run('return window.__kestrovaE2eMenus;'), 'the page refused the menu').toEqual(['true']);
  expect(await app.location()).toMatch(/\/estoque$/);
});

test('a registration saves its summary without the password, and the remembered user survives a restart', async ({
  launch,
  profile,
}) => {
  const email = 'dono@loja-e2e.com';
  const password = 'dono-1234';
  const app = await launch();
  const login = new LoginPage(app);
  await login.waitUntilShown();
  // On a new installation the login would show the first-start form and drop the prefill.
  await login.choosePrincipalPassword(PRINCIPAL_PASSWORD);

  // Signed out, the principal account alone already closes the registration.
  await app.open(CADASTRO_PAGE.path);
  const cadastro = new CadastroPage(app);
  await cadastro.register({ storeName: 'Loja E2E', email: 'intruso@loja-e2e.com', password }, true);
  expect(await app.run<string | null>('return localStorage.getItem("kestrova:local-users");')).not.toContain('intruso');

  await app.open(LOGIN_PAGE.path);
  await login.waitUntilShown();
  await login.submit({ password: PRINCIPAL_PASSWORD });
  await login.waitForPath(LOGIN_PAGE.landing);
  await app.open(CADASTRO_PAGE.path);
  await cadastro.register({ storeName: 'Loja E2E', email, password });
  const storeId = await cadastro.storeId();
  expect(storeId).toMatch(/^[0-9a-f-]{36}$/);

  await cadastro.downloadSummary();
  const file = join(profile.home, 'Downloads', CADASTRO_PAGE.fileName(storeId));
  await app.waitFor(async () => existsSync(file) && readFileSync(file, 'utf8').length > 0, {
    timeoutMs: 15000,
    message: `the summary file in ${file}`,
  });
  const lines = readFileSync(file, 'utf8').split('\n');
  expect(lines).toHaveLength(12);
  expect(lines[0]).toBe('KESTROVA PDV');
  expect(lines[4]).toBe(`E-mail: ${email}`);
  expect(lines[5]).toBe(`Store ID: ${storeId}`);
  expect(lines[6]).toMatch(/^Criado em: \d{2}\/\d{2}\/\d{4},? \d{2}:\d{2}(:\d{2})?$/);
  expect(readFileSync(file, 'utf8')).not.toContain(password);

  await cadastro.goToLogin();
  const filled = await login.waitUntilShown();
  expect(filled.username).toBe(email);
  await login.setRemember(true);
  await login.submit();
  await login.waitForPath(LOGIN_PAGE.landing);
  expect(await app.run('return localStorage.getItem(arguments[0]);', LOGIN_PAGE.rememberKey)).toBe(email);
  expect(await app.quit(), 'the program ends when its window is closed').toBe(true);

  const again = await launch();
  const next = new LoginPage(again);
  const view = await next.waitUntilShown();
  // Every start asks for a login, and offers the remembered user.
  expect(view.form).toBe('login');
  expect(view.username).toBe(email);
  expect(view.remember).toBe(true);
});
