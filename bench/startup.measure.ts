// How long the shop waits for the window: from the program's process start
// to the start page's first content (the root element showing text), cold
// (a fresh installation) and warm (the same installation started again).
//
// The driver connects to the program only once it runs, so the first poll
// can come after the content appeared: "root text seen" is an upper bound.
// The page's own clock (navigation start, first paint, load) comes from its
// Performance API and is exact.
import { test } from 'vitest';
import { KestrovaApp } from '../e2e/harness/app';
import { processStartMs } from '../e2e/harness/processes';
import { createProfile } from '../e2e/harness/profile';

const RUNS = Number(process.env.KESTROVA_BENCH_RUNS ?? 5);

interface Sample {
  session: number;
  rootText: number;
  navigationStart: number;
  firstPaint: number | null;
  load: number | null;
}

const PAGE_TIMING = `
  const nav = performance.getEntriesByType('navigation')[0];
  const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
  return {
    timeOrigin: performance.timeOrigin,
    firstPaint: paint ? paint.startTime : null,
    load: nav && nav.loadEventEnd > 0 ? nav.loadEventEnd : null,
  };`;

async function measure(launch: () => Promise<KestrovaApp>): Promise<{ app: KestrovaApp; sample: Sample }> {
  const app = await launch();
  const sessionAt = Date.now();
  await app.waitFor(
    () => app.run<boolean>("const r = document.getElementById('root'); return !!r && r.textContent.trim() !== '';"),
    { intervalMs: 10, timeoutMs: 30000, message: 'the root element to show text' },
  );
  const rootAt = Date.now();
  const started = processStartMs(app.pid);
  const page = await app.run<{ timeOrigin: number; firstPaint: number | null; load: number | null }>(PAGE_TIMING);
  const fromNav = (ms: number | null) => (ms === null ? null : page.timeOrigin + ms - started);
  return {
    app,
    sample: {
      session: sessionAt - started,
      rootText: rootAt - started,
      navigationStart: page.timeOrigin - started,
      firstPaint: fromNav(page.firstPaint),
      load: fromNav(page.load),
    },
  };
}

function figures(label: string, values: (number | null)[]): string {
  const v = values.filter((x): x is number => x !== null).sort((a, b) => a - b);
  if (v.length === 0) return `  ${label.padEnd(34)} n/a`;
  const median = v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
  const f = (x: number) => `${Math.round(x)} ms`.padStart(9);
  return `  ${label.padEnd(34)} min ${f(v[0])}  median ${f(median)}  max ${f(v[v.length - 1])}`;
}

function report(title: string, samples: Sample[]): string {
  return [
    `${title} (${samples.length} runs, from process start)`,
    figures('automation session ready', samples.map((s) => s.session)),
    figures('page navigation start', samples.map((s) => s.navigationStart)),
    figures('first contentful paint', samples.map((s) => s.firstPaint)),
    figures('load event end', samples.map((s) => s.load)),
    figures('root element text seen (bound)', samples.map((s) => s.rootText)),
  ].join('\n');
}

test('start-up to the start page first content', async () => {
  const cold: Sample[] = [];
  const warm: Sample[] = [];
  for (let i = 0; i < RUNS; i++) {
    const profile = createProfile();
    try {
      const launch = async () => {
        const app = await KestrovaApp.launch(profile);
        profile.onDispose(() => app.kill());
        return app;
      };
      const first = await measure(launch);
      cold.push(first.sample);
      await first.app.quit();
      const second = await measure(launch);
      warm.push(second.sample);
      await second.app.kill();
    } finally {
      await profile.dispose();
    }
  }
  process.stdout.write(`\n${report('Cold start, fresh installation', cold)}\n\n${report('Warm start, same installation', warm)}\n\n`);
});
