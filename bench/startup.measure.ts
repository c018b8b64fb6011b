// How long the shop waits for the window: from the program's process start
// to the splash's first paint, to the login page shown ("login_visible") and
// usable ("login_interactive"), cold (a fresh installation) and warm (the
// same installation started again), beside a bare WebKitGTK window with the
// same window settings and one line of text (bench/bare_webview.cpp),
// measured the same way in the same run. Aims: splash first paint at most
// 1.2 x the bare page's first paint, usable login at most 1.5 x.
//
// Every figure comes from the page's own clock (Performance API: time
// origin, paint entries, marks) against the process's start time, so the
// driver's polling does not blur it. The breakdown lines say where the
// program's time goes: the navigation start, the first paint, the entry
// module's evaluation ("app_start"), the awaited start-up steps (up to
// "app_render") and the frames until the login is shown.
//
// Run: cmake --build build --target bench-startup (KESTROVA_BENCH_RUNS, default 5).
import { test } from 'vitest';
import { KestrovaApp } from '../e2e/harness/app';
import { processStartMs } from '../e2e/harness/processes';
import { createProfile, type Profile } from '../e2e/harness/profile';
import { REPO_ROOT } from '../e2e/harness/paths';
import { join } from 'node:path';

const RUNS = Number(process.env.KESTROVA_BENCH_RUNS ?? 5);
const BARE = process.env.KESTROVA_BARE_WEBVIEW ?? join(REPO_ROOT, 'build', 'bench', 'bare_webview');

type Figures = Record<string, number | null>;

const PAGE_CLOCK = `
  const nav = performance.getEntriesByType('navigation')[0];
  const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
  const mark = (name) => { const m = performance.getEntriesByName(name, 'mark')[0]; return m ? m.startTime : null; };
  const resource = (part) => {
    const r = performance.getEntriesByType('resource').find((e) => e.name.includes(part));
    return r ? r.responseEnd : null;
  };
  return {
    timeOrigin: performance.timeOrigin,
    firstPaint: paint ? paint.startTime : null,
    domContentLoaded: nav ? nav.domContentLoadedEventEnd : null,
    styleLoaded: resource('/assets/style-'),
    vendorLoaded: resource('/assets/vendor-'),
    appStart: mark('app_start'),
    render: mark('app_render'),
    loginVisible: mark('login_visible'),
    loginInteractive: mark('login_interactive'),
    firstFrame: mark('first_frame'),
  };`;

const LABELS: Record<string, string> = {
  navigationStart: 'navigation start',
  firstPaint: 'first contentful paint (splash)',
  styleLoaded: 'style sheet loaded',
  vendorLoaded: 'vendor module loaded',
  domContentLoaded: 'DOMContentLoaded end',
  appStart: 'entry module runs (app_start)',
  render: 'awaited steps done (render)',
  loginVisible: 'login visible',
  loginInteractive: 'login interactive (usable)',
  firstFrame: 'first frame after render',
};

async function measure(profile: Profile, binary: string | undefined, until: string): Promise<{ app: KestrovaApp; figures: Figures }> {
  const app = await KestrovaApp.launch(profile, binary);
  profile.onDispose(() => app.kill());
  await app.waitFor(() => app.run<boolean>(until), { intervalMs: 20, timeoutMs: 60000, message: 'the page to be ready' });
  const started = processStartMs(app.pid);
  const page = await app.run<Record<string, number | null>>(PAGE_CLOCK);
  const origin = page.timeOrigin as number;
  const figures: Figures = { navigationStart: origin - started };
  for (const [key, value] of Object.entries(page)) {
    if (key !== 'timeOrigin') figures[key] = value === null ? null : origin + value - started;
  }
  return { app, figures };
}

const LOGIN_READY = "return performance.getEntriesByName('login_interactive', 'mark').length > 0;";
const BARE_READY = "const r = document.getElementById('root'); return !!r && r.textContent.trim() !== '' && performance.getEntriesByType('paint').length > 0;";

function median(values: (number | null)[]): number | null {
  const v = values.filter((x): x is number => x !== null).sort((a, b) => a - b);
  if (v.length === 0) return null;
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
}

function line(label: string, values: (number | null)[]): string {
  const v = values.filter((x): x is number => x !== null).sort((a, b) => a - b);
  if (v.length === 0) return `  ${label.padEnd(36)} n/a`;
  const f = (x: number) => `${Math.round(x)} ms`.padStart(9);
  return `  ${label.padEnd(36)} min ${f(v[0])}  median ${f(median(v)!)}  max ${f(v[v.length - 1])}`;
}

function report(title: string, samples: Figures[]): string {
  const keys = Object.keys(LABELS).filter((k) => samples.some((s) => s[k] !== null && s[k] !== undefined));
  return [`${title} (${samples.length} runs, from process start)`, ...keys.map((k) => line(LABELS[k], samples.map((s) => s[k] ?? null)))].join('\n');
}

function ratio(label: string, ours: (number | null)[], bare: (number | null)[], aim: number): string {
  const a = median(ours);
  const b = median(bare);
  if (a === null || b === null || b <= 0) return `  ${label.padEnd(44)} n/a`;
  const r = a / b;
  return `  ${label.padEnd(44)} ${r.toFixed(2)} x  (aim <= ${aim.toFixed(1)} x${r <= aim ? ', met' : ', not met'})`;
}

test('start-up to the usable login, beside a bare web view', async () => {
  const cold: Figures[] = [];
  const warm: Figures[] = [];
  const bare: Figures[] = [];
  for (let i = 0; i < RUNS; i++) {
    const profile = createProfile();
    try {
      const first = await measure(profile, undefined, LOGIN_READY);
      cold.push(first.figures);
      await first.app.quit();
      const second = await measure(profile, undefined, LOGIN_READY);
      warm.push(second.figures);
      await second.app.kill();
      const plain = await measure(profile, BARE, BARE_READY);
      bare.push(plain.figures);
      await plain.app.kill();
    } finally {
      await profile.dispose();
    }
  }
  const bareFirstPaint = bare.map((s) => s.firstPaint);
  process.stdout.write(
    [
      '',
      report('Cold start, fresh installation', cold),
      '',
      report('Warm start, same installation', warm),
      '',
      report('Bare WebKitGTK page, same window settings', bare),
      '',
      'Ratios of medians against the bare page\'s first contentful paint',
      ratio('cold: splash first paint', cold.map((s) => s.firstPaint), bareFirstPaint, 1.2),
      ratio('warm: splash first paint', warm.map((s) => s.firstPaint), bareFirstPaint, 1.2),
      ratio('cold: usable login', cold.map((s) => s.loginInteractive), bareFirstPaint, 1.5),
      ratio('warm: usable login', warm.map((s) => s.loginInteractive), bareFirstPaint, 1.5),
      '',
    ].join('\n'),
  );
});
