// The signed-in shell in the real window, on one started program: the
// principal creates an atendente and a tecnico on the users page; each role
// signs in, closes the welcome, finds exactly its menu and lands on every
// item's path by a real click; a refused path typed in lands on the
// dashboard; the account menu's logout returns to the login page; the bars
// have their sizes on a 1280 px window; on a 1024 px window a toast covers
// none of the main buttons of the sales and service-order pages. On a machine whose only fonts are
// DejaVu's, the icon emoji still draw, from the font the program ships.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll } from 'vitest';
import { expect, test, testWith } from '../harness/fixtures';
import { drawEmoji, EMOJI_FONT_FAMILY, ICON_EMOJI, loadedFaces } from '../pages/emoji-drawing';
import type { KestrovaApp } from '../harness/app';
import { APP_LAYOUT, AppLayoutPage, ROLE_MENUS } from '../pages/app-layout';
import { LOGIN_PAGE, LoginPage, firstSignIn } from '../pages/login-page';
import { USERS_PAGE, UsersPage } from '../pages/users-page';

const PRINCIPAL_PASSWORD = 'balcao-123';

// The pages whose header buttons a toast must leave free.
const MAIN_BUTTONS = [
  ['/vendas', ['Nova venda', 'Venda rápida']],
  ['/ordens', ['Nova ordem']],
] as const;

async function toastsLeaveMainButtonsFree(app: KestrovaApp, layout: AppLayoutPage): Promise<void> {
  await app.client.setWindowRect(null, null, 1024, 700).catch(() => undefined);
  await app.waitFor(async () => (await layout.sizes()).width <= 1024, { timeoutMs: 5000, message: 'a 1024 px window' });
  for (const [path, buttons] of MAIN_BUTTONS) {
    await app.open(path);
    await layout.waitForPage(path);
    await layout.showLogoToast();
    expect(await layout.toastCovers(buttons)).toEqual(buttons.map((button) => ({ button, found: true, covered: false })));
  }
  await app.client.setWindowRect(null, null, 1280, 800).catch(() => undefined);
}
const STAFF = [
  { email: 'atendente@loja-e2e.com', password: 'atende-123', role: 'atendente' },
  { email: 'tecnico@loja-e2e.com', password: 'bancada-123', role: 'tecnico' },
] as const;

async function everyItemLands(layout: AppLayoutPage, items: ReadonlyArray<readonly [string, string]>): Promise<void> {
  for (const [label, path] of items) {
    await layout.clickMenuItem(path);
    await layout.waitForPage(path).catch((err) => {
      throw new Error(`the item "${label}" did not land on ${path}: ${String(err)}`);
    });
  }
}

test('each role signs in to exactly its menu, every item lands on its path, a toast leaves the main buttons free, and logout returns to the login', async ({ app }) => {
  const login = new LoginPage(app);
  const users = new UsersPage(app);
  const layout = await firstSignIn(app, PRINCIPAL_PASSWORD);

  // The bars' sizes on a 1280 px window (the window manager may keep it maximized).
  await app.client.setWindowRect(null, null, 1280, 800).catch(() => undefined);
  await app.waitFor(async () => (await layout.sizes()).width <= 1280, { timeoutMs: 5000, message: 'a 1280 px window' }).catch(() => undefined);
  const sizes = await layout.sizes();
  expect({ topbar: sizes.topbar, sidebar: sizes.sidebar, statusbar: sizes.statusbar }).toEqual(APP_LAYOUT.sizes);

  expect(await layout.menu()).toEqual(ROLE_MENUS.admin.map(([l, p]) => [l, p]));
  await everyItemLands(layout, ROLE_MENUS.admin);

  await app.open(USERS_PAGE.path);
  expect(await users.waitUntilShown()).toBe(USERS_PAGE.titlePrincipal);
  for (const s of STAFF) await users.createUser(s.email, s.password, s.role);
  expect(await users.toasts()).toContain(USERS_PAGE.created);

  await layout.logout();
  await login.waitUntilShown();
  expect(await layout.path()).toBe(LOGIN_PAGE.path);

  for (const s of STAFF) {
    await login.submit({ username: s.email, password: s.password });
    await login.waitForPath(LOGIN_PAGE.landing);
    await layout.waitUntilShown();
    expect(await layout.welcomeShown()).toBe(true);
    await layout.closeWelcome();
    expect(await layout.menu()).toEqual(ROLE_MENUS[s.role].map(([l, p]) => [l, p]));
    await everyItemLands(layout, ROLE_MENUS[s.role]);
    // The attendant opens both pages and may not change the logo: its click only shows a toast.
    if (s.role === 'atendente') await toastsLeaveMainButtonsFree(app, layout);

    // Typed in: the route guard answers with the dashboard.
    await app.open('/financeiro');
    await layout.waitForPage(APP_LAYOUT.dashboard);
    await app.open(USERS_PAGE.path);
    await layout.waitForPage(APP_LAYOUT.dashboard);

    await layout.logout();
    await login.waitUntilShown();
  }
});

// A stock machine without a colour-emoji font: fontconfig sees DejaVu alone.
let fontDir = '';
beforeAll(() => {
  fontDir = mkdtempSync(join(tmpdir(), 'kestrova-fonts-'));
  writeFileSync(
    join(fontDir, 'fonts.conf'),
    `<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n  <dir>/usr/share/fonts/truetype/dejavu</dir>\n  <cachedir>${fontDir}/cache</cachedir>\n</fontconfig>\n`,
  );
});
afterAll(() => rmSync(fontDir, { recursive: true, force: true }));
const withoutEmojiFonts = testWith(() => ({ env: { FONTCONFIG_FILE: join(fontDir, 'fonts.conf') } }));

withoutEmojiFonts('icon emoji draw from the shipped font, never as the missing-glyph box, on a machine without emoji fonts', async ({ app }) => {
  const login = new LoginPage(app);
  await login.waitUntilShown();

  const drawings = await drawEmoji(app, [...ICON_EMOJI]);
  const blank = drawings.filter((d) => d.ink === 0 || !d.differsFromMissing).map((d) => d.text);
  expect(blank, 'emoji drawn as the missing glyph').toEqual([]);
  expect(await loadedFaces(app)).toContain(`${EMOJI_FONT_FAMILY}:loaded`);
});
