// The window and the start document, as the program shows them. One started
// program serves every check: the first sees it fresh from its start.
import { describe, expect, test } from '../harness/fixtures';
import { SCREEN } from '../harness/desktop';
import { ORIGIN } from '../harness/paths';
import { LOGIN_PAGE, LoginPage } from '../pages/login-page';
import { START_PAGE, StartPage } from '../pages/start-page';

describe('the window', () => {
  test('opens maximized at the login page', async ({ shared: app }) => {
    const start = new StartPage(app);
    const shown = await start.waitUntilShown();
    expect(shown.rootText).toMatch(START_PAGE.text);
    // Served by the program itself, not from a file or a server.
    expect(await app.location()).toBe(`${ORIGIN}${LOGIN_PAGE.path}`);

    // Restored, the window is 1280 by 800; only a maximized one fills the
    // screen (less the title bar the window manager draws).
    const rect = await app.client.getWindowRect();
    expect(rect.width).toBe(SCREEN.width);
    expect(rect.height).toBeGreaterThan(SCREEN.height - 60);
  });

  test('a reload on any route address without a session leads to the login page', async ({ shared: app }) => {
    const login = new LoginPage(app);
    await login.waitUntilShown();
    for (const path of ['/vendas', '/vendas/', '/ordens-servico/nova']) {
      await app.open(path);
      const shown = await login.waitUntilShown();
      expect(shown.path, `after a reload on ${path}`).toBe(LOGIN_PAGE.path);
    }
  });

  test('the page is a secure context where Web Crypto works', async ({ shared: app }) => {
    await new StartPage(app).waitUntilShown();
    const crypto = await app.runAsync<{ secure: boolean; digest: string; uuid: string }>(`
      const bytes = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode('abc')));
      return {
        secure: window.isSecureContext,
        digest: Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join(''),
        uuid: crypto.randomUUID(),
      };
    `);
    expect(crypto.secure).toBe(true);
    expect(crypto.digest).toBe('ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
    expect(crypto.uuid).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});

describe('the content security policy', () => {
  test('blocks an inline script added after load while the start document ran its own', async ({ shared: app }) => {
    const start = new StartPage(app);
    await start.waitUntilShown();
    // The start document's inline script is what marks the theme before any module runs.
    expect(await start.theme()).toBe('dark');

    const outcome = await app.runAsync<{ ran: boolean; violations: string[] }>(`
      const violations = [];
      const listener = (e) => violations.push(e.violatedDirective);
      document.addEventListener('securitypolicyviolation', listener);
      const script = document.createElement('script');
      script.textContent = 'window.__kestrovaE2eInjected = true;';
      document.body.appendChild(script);
      // Violation reports are queued as a task; give them one to arrive.
      await new Promise((r) => setTimeout(r, 200));
      document.removeEventListener('securitypolicyviolation', listener);
      return { ran: window.__kestrovaE2eInjected === true, violations };
    `);
    expect(outcome.ran).toBe(false);
    expect(outcome.violations.some((d) => d.startsWith('script-src'))).toBe(true);
  });

  test('lets the start document style itself through a fresh nonce on every load', async ({ shared: app }) => {
    const start = new StartPage(app);
    await start.waitUntilShown();
    expect(await start.background()).toBe(START_PAGE.background);
    const first = await start.styleNonce();
    expect(first).toMatch(/^[A-Za-z0-9+/=_-]{8,}$/);

    await app.client.refresh();
    await start.waitUntilShown();
    expect(await start.background()).toBe(START_PAGE.background);
    const second = await start.styleNonce();
    expect(second).toMatch(/^[A-Za-z0-9+/=_-]{8,}$/);
    expect(second).not.toBe(first);
  });
});

describe('links with target "_blank"', () => {
  test.for([
    ['a web address', 'https://example.com/kestrova-e2e?pedido=42'],
    ['a mail address', 'mailto:loja@example.com'],
  ])('hand %s to the default handler and leave the window where it was', async ([, href], { shared: app, sharedProfile: profile }) => {
    await new StartPage(app).waitUntilShown();
    const before = await app.location();
    // Outside the root element, so no render of the page removes it.
    await app.run(
      // The window is shared: the link an earlier case added goes first.
      "document.getElementById('e2e-external-link')?.remove();" +
        "const a = document.createElement('a');" +
        "a.id = 'e2e-external-link'; a.href = arguments[0]; a.target = '_blank'; a.textContent = 'abrir';" +
        "a.style.cssText = 'position:fixed;top:40px;left:40px;z-index:2147483647;font-size:24px;background:#fff';" +
        'document.body.appendChild(a);',
      href,
    );
    const link = await app.client.findElement('css selector', '#e2e-external-link');
    await app.client.elementClick(Object.values(link)[0] as string);

    await app.waitFor(async () => profile.openedAddresses().includes(href), {
      timeoutMs: 15000,
      message: `the default handler to receive ${href}`,
    });
    expect(await app.location()).toBe(before);
    expect(await app.client.getWindowHandles()).toHaveLength(1);
  });
});
