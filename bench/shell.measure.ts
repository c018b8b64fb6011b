// How long a sidebar click takes to show the new page area, per menu item,
// in the real window: from the click event to the first animation frame in
// which the location, the active item and the page area all show the new
// path. The page modules are warmed first (one round of clicks that is not
// counted), so the figure is the navigation itself, as a shop sees it all
// day. Signed in as the principal (every item), KESTROVA_BENCH_RUNS rounds
// (default 7). Aim: median under 100 ms.
//   cmake --build <build dir> --target bench-shell
import { test } from 'vitest';
import { KestrovaApp } from '../e2e/harness/app';
import { createProfile } from '../e2e/harness/profile';
import { AppLayoutPage, ROLE_MENUS } from '../e2e/pages/app-layout';
import { LOGIN_PAGE, LoginPage } from '../e2e/pages/login-page';

const RUNS = Number(process.env.KESTROVA_BENCH_RUNS ?? 7);
const PASSWORD = 'bench-123';

// Installed once: records the click time and, frame by frame, when the page
// area shows the clicked path.
const PROBE = `
  if (window.__kestrovaBenchProbe) return;
  window.__kestrovaBenchProbe = true;
  document.addEventListener('click', (e) => {
    const link = e.target instanceof Element ? e.target.closest('a.sidebar-item') : null;
    if (!link) return;
    const sample = { path: link.getAttribute('href'), start: performance.now(), shown: null };
    window.__kestrovaBenchSample = sample;
    const check = () => {
      const main = document.querySelector('.main-content');
      const active = document.querySelector('.sidebar-item.active');
      const text = main ? main.textContent.trim() : '';
      if (location.pathname === sample.path && active && active.getAttribute('href') === sample.path && text !== '' && !text.includes('Carregando')) {
        sample.shown = performance.now();
        return;
      }
      requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  }, true);`;

function median(v: number[]): number {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

test('sidebar click to the page area shown, per menu item', async () => {
  const profile = createProfile();
  try {
    const app = await KestrovaApp.launchForProfile(profile);
    const login = new LoginPage(app);
    const layout = new AppLayoutPage(app);
    await login.waitUntilShown();
    await login.choosePrincipalPassword(PASSWORD);
    await login.submit({ password: PASSWORD });
    await login.waitForPath(LOGIN_PAGE.landing);
    await layout.waitUntilShown();
    await layout.closeWelcome();
    await app.run(PROBE);

    // Each item is clicked from the dashboard, so every click changes the page.
    const items = ROLE_MENUS.admin.filter(([, path]) => path !== '/painel');
    const samples = new Map<string, number[]>(items.map(([, p]) => [p, []]));
    for (let round = 0; round <= RUNS; round++) {
      for (const [, path] of items) {
        await layout.clickMenuItem(path);
        const ms = await app.waitFor(
          () => app.run<number | null>('const s = window.__kestrovaBenchSample; return s && s.path === arguments[0] && s.shown !== null ? s.shown - s.start : null;', path),
          { intervalMs: 20, message: `the page area at ${path}` },
        );
        if (round > 0) samples.get(path)!.push(ms);
        await layout.clickMenuItem('/painel');
        await layout.waitForPage('/painel');
      }
    }

    const lines = [`Sidebar click to page area shown (${RUNS} warmed runs per item, ms)`];
    const all: number[] = [];
    for (const [label, path] of items) {
      const v = samples.get(path)!;
      all.push(...v);
      lines.push(`  ${label.padEnd(32)} median ${median(v).toFixed(1).padStart(7)}  worst ${Math.max(...v).toFixed(1).padStart(7)}`);
    }
    lines.push(`  ${'all items'.padEnd(32)} median ${median(all).toFixed(1).padStart(7)}  worst ${Math.max(...all).toFixed(1).padStart(7)}`);
    process.stdout.write(`\n${lines.join('\n')}\n\n`);
  } finally {
    await profile.dispose();
  }
});
