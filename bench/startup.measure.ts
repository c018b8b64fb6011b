// What the shop waits for and what the window keeps, beside a bare WebKitGTK
// window (bench/bare_webview.cpp: the same window settings, a line of text
// and a password field) measured the same way, alternately, in the same run:
//
// 1. Start-up, cold (a fresh installation) and warm (the same installation
//    started again): from the process start to the login "usable": the
//    password field is the element on top at its own centre (the splash has
//    left), enabled and focusable ("DOM-ready"), and one frame later
//    ("painted"). The bare page is usable by the same test. The breakdown
//    lines say where the program's time goes: the navigation start, the
//    first paint, the entry module ("app_start"), the mount ("app_render"),
//    the login's own marks.
// 2. Idle after sign-in on an empty store: the first start's principal
//    password, the sign-in, the dashboard, the welcome closed, then 10 s
//    idle; then, over 5 s, the CPU of every process of the program (the host
//    and WebKit's web and network processes) and the animation frames the
//    page asks for, and last their memory (PSS and RSS). The bare page is
//    measured after the same 10 s idle.
//
// Two bare pages: with WebKit's defaults (compositing through GL, which is
// Mesa's software rasteriser on a machine without a GPU) and painted on the
// CPU as the program chooses there (WEBKIT_DISABLE_COMPOSITING_MODE=1); the
// first is what a plain WebKitGTK program gets, the second tells what our
// own page adds.
//
// Every start-up figure comes from the page's own clock (Performance API:
// time origin, paint entries, marks) against the process's start time; the
// usable test is polled every 20 ms, so its figures may be late by that.
// Aims: usable login at most 1.5 x the bare page warm, 2 x cold; idle
// memory at most 1.3 x.
//
// KESTROVA_BENCH_ENV="NAME=value NAME=value" adds variables to every program
// of the run (both ours and the bare page), e.g. WebKit's painting switches
// WEBKIT_DISABLE_COMPOSITING_MODE=1 or WEBKIT_SKIA_ENABLE_CPU_RENDERING=1, to
// compare painting modes on another machine.
//
// KESTROVA_BENCH_BASELINE=<program> measures another build of the program
// (an older one, kept beside build/kestrova-pdv so it finds its web-process
// extension) in the same runs, for before-and-after figures.
//
// Run: cmake --build build --target bench-startup (KESTROVA_BENCH_RUNS, default 5;
// KESTROVA_BENCH_ONLY=startup or =memory for one of the two).
import { describe, test } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { KestrovaApp } from '../e2e/harness/app';
import { delay, processStartMs, processTree } from '../e2e/harness/processes';
import { createProfile, type Profile } from '../e2e/harness/profile';
import { REPO_ROOT } from '../e2e/harness/paths';
import { firstSignIn } from '../e2e/pages/login-page';

const RUNS = Number(process.env.KESTROVA_BENCH_RUNS ?? 5);
const ONLY = process.env.KESTROVA_BENCH_ONLY ?? '';
const BARE = process.env.KESTROVA_BARE_WEBVIEW ?? join(REPO_ROOT, 'build', 'bench', 'bare_webview');
const BASELINE = process.env.KESTROVA_BENCH_BASELINE || undefined;
const IDLE_MS = 10_000;
const IDLE_WINDOW_MS = 5_000;

function benchEnv(): Record<string, string> {
  const env: Record<string, string> = {};
  for (const pair of (process.env.KESTROVA_BENCH_ENV ?? '').split(/\s+/).filter(Boolean)) {
    const eq = pair.indexOf('=');
    if (eq > 0) env[pair.slice(0, eq)] = pair.slice(eq + 1);
  }
  return env;
}

const newProfile = (extra: Record<string, string> = {}) => createProfile({ env: { ...benchEnv(), ...extra } });
const CPU_PAINTING = { WEBKIT_DISABLE_COMPOSITING_MODE: '1' };

type Figures = Record<string, number | null>;

// Polled by the driver: the first poll that finds the password field on top
// keeps its time and asks for one frame, whose time is the painted figure.
const USABLE_PROBE = `
  if (window.__benchPainted !== undefined) return true;
  if (window.__benchUsable !== undefined) return false;
  const field = document.querySelector('input[type="password"]');
  if (!field || field.disabled) return false;
  const r = field.getBoundingClientRect();
  if (r.width <= 0 || r.height <= 0) return false;
  if (document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) !== field) return false;
  if (field.tabIndex < 0) return false;
  window.__benchUsable = performance.now();
  requestAnimationFrame(() => { window.__benchPainted = performance.now(); });
  return false;`;

const PAGE_CLOCK = `
  const nav = performance.getEntriesByType('navigation')[0];
  const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
  const mark = (name) => { const m = performance.getEntriesByName(name, 'mark')[0]; return m ? m.startTime : null; };
  return {
    timeOrigin: performance.timeOrigin,
    firstPaint: paint ? paint.startTime : null,
    domContentLoaded: nav ? nav.domContentLoadedEventEnd : null,
    appStart: mark('app_start'),
    render: mark('app_render'),
    loginVisible: mark('login_visible'),
    loginInteractive: mark('login_interactive'),
    usable: window.__benchUsable ?? null,
    painted: window.__benchPainted ?? null,
  };`;

const LABELS: Record<string, string> = {
  navigationStart: 'navigation start',
  firstPaint: 'first contentful paint',
  domContentLoaded: 'DOMContentLoaded end',
  appStart: 'entry module runs (app_start)',
  render: 'tree mounted (app_render)',
  loginVisible: 'login_visible mark',
  loginInteractive: 'login_interactive mark',
  usable: 'usable: field on top (DOM-ready)',
  painted: 'usable: next frame (painted)',
};


async function measureStart(profile: Profile, binary?: string): Promise<{ app: KestrovaApp; figures: Figures }> {
  const app = await KestrovaApp.launchForProfile(profile, binary);
  await app.waitFor(() => app.run<boolean>(USABLE_PROBE), { intervalMs: 20, timeoutMs: 60000, message: 'a usable password field' });
  const started = processStartMs(app.pid);
  const page = await app.run<Record<string, number | null>>(PAGE_CLOCK);
  const origin = page.timeOrigin as number;
  const figures: Figures = { navigationStart: origin - started };
  for (const [key, value] of Object.entries(page)) {
    if (key !== 'timeOrigin') figures[key] = value === null ? null : origin + value - started;
  }
  return { app, figures };
}

function median(values: (number | null)[]): number | null {
  const v = values.filter((x): x is number => x !== null).sort((a, b) => a - b);
  if (v.length === 0) return null;
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
}

function line(label: string, values: (number | null)[], unit = 'ms'): string {
  const v = values.filter((x): x is number => x !== null).sort((a, b) => a - b);
  if (v.length === 0) return `  ${label.padEnd(36)} n/a`;
  const f = (x: number) => `${Math.round(x)} ${unit}`.padStart(9);
  return `  ${label.padEnd(36)} min ${f(v[0])}  median ${f(median(v)!)}  max ${f(v[v.length - 1])}`;
}

function report(title: string, samples: Figures[], labels: Record<string, string>, unit = 'ms'): string {
  const keys = Object.keys(labels).filter((k) => samples.some((s) => s[k] !== null && s[k] !== undefined));
  return [`${title} (${samples.length} runs)`, ...keys.map((k) => line(labels[k], samples.map((s) => s[k] ?? null), unit))].join('\n');
}

function ratio(label: string, ours: (number | null)[], bare: (number | null)[], aim: number): string {
  const a = median(ours);
  const b = median(bare);
  if (a === null || b === null || b <= 0) return `  ${label.padEnd(44)} n/a`;
  const r = a / b;
  return `  ${label.padEnd(44)} ${r.toFixed(2)} x  (aim <= ${aim.toFixed(1)} x${r <= aim ? ', met' : ', not met'})`;
}

// ------------------------------------------------------------ processes

function memoryKb(pid: number): { pss: number; rss: number } {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
    return { pss: field('Pss'), rss: field('Rss') };
  } catch {
    return { pss: 0, rss: 0 };
  }
}

const TICKS_PER_S = 100;

function cpuMs(pid: number): number {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return ((Number(rest[11]) + Number(rest[12])) * 1000) / TICKS_PER_S;
  } catch {
    return 0;
  }
}

/** Which of WebKit's processes a process is, for the breakdown. */
function role(comm: string, rootPid: number, pid: number): 'host' | 'web' | 'network' | 'other' {
  if (pid === rootPid) return 'host';
  if (/WebKitWebProces/.test(comm)) return 'web';
  if (/WebKitNetworkPr/.test(comm)) return 'network';
  return 'other';
}

// Counts the animation frames the page asks for (requestAnimationFrame
// calls) and lists the CSS animations running, over `ms`.
const FRAME_PROBE = `
  const done = arguments[arguments.length - 1];
  const ms = arguments[0];
  let frames = 0;
  const original = window.requestAnimationFrame;
  window.requestAnimationFrame = function (cb) { frames += 1; return original.call(window, cb); };
  const running = document.getAnimations().filter((a) => a.playState === 'running').map((a) => (a.animationName || a.constructor.name) + ' on ' + (a.effect && a.effect.target ? (a.effect.target.id || a.effect.target.className || a.effect.target.tagName) : '?'));
  setTimeout(() => { window.requestAnimationFrame = original; done({ frames, running }); }, ms);`;

interface IdleFigures extends Figures {
  pss: number;
  rss: number;
  hostPss: number;
  webPss: number;
  networkPss: number;
  otherPss: number;
  cpuMsPerS: number;
  rafPerS: number;
}

async function measureIdle(app: KestrovaApp, notes: string[]): Promise<IdleFigures> {
  await delay(IDLE_MS);
  const before = processTree(app.pid).reduce((sum, p) => sum + cpuMs(p.pid), 0);
  const frames = (await app.client.executeAsyncScript(FRAME_PROBE, [IDLE_WINDOW_MS])) as { frames: number; running: string[] };
  const tree = processTree(app.pid);
  const after = tree.reduce((sum, p) => sum + cpuMs(p.pid), 0);
  const figures: IdleFigures = {
    pss: 0,
    rss: 0,
    hostPss: 0,
    webPss: 0,
    networkPss: 0,
    otherPss: 0,
    cpuMsPerS: (after - before) / (IDLE_WINDOW_MS / 1000),
    rafPerS: frames.frames / (IDLE_WINDOW_MS / 1000),
  };
  for (const p of tree) {
    const m = memoryKb(p.pid);
    const key = `${role(p.comm, app.pid, p.pid)}Pss` as const;
    figures.pss += m.pss / 1024;
    figures.rss += m.rss / 1024;
    figures[key] += m.pss / 1024;
  }
  if (frames.running.length > 0) notes.push(`running animations at idle: ${frames.running.join(', ')}`);
  return figures;
}

const IDLE_LABELS: Record<string, string> = {
  pss: 'all processes, PSS (MB)',
  rss: 'all processes, RSS (MB)',
  hostPss: 'host process, PSS (MB)',
  webPss: 'web process, PSS (MB)',
  networkPss: 'network process, PSS (MB)',
  otherPss: 'other helpers, PSS (MB)',
  cpuMsPerS: 'CPU of all processes (ms per s)',
  rafPerS: 'frames asked for per second',
};

// ------------------------------------------------------------- the runs

describe('start-up and idle, beside a bare web view', () => {
  test.skipIf(ONLY === 'memory')('start-up to the usable login', async () => {
    const cold: Figures[] = [];
    const warm: Figures[] = [];
    const bare: Figures[] = [];
    const bareCpu: Figures[] = [];
    const baseCold: Figures[] = [];
    const baseWarm: Figures[] = [];
    for (let i = 0; i < RUNS; i++) {
      const profile = newProfile();
      const cpuProfile = newProfile(CPU_PAINTING);
      const baseProfile = newProfile();
      try {
        if (BASELINE) {
          const first = await measureStart(baseProfile, BASELINE);
          baseCold.push(first.figures);
          await first.app.quit();
          const second = await measureStart(baseProfile, BASELINE);
          baseWarm.push(second.figures);
          await second.app.kill();
        }
        const first = await measureStart(profile);
        cold.push(first.figures);
        await first.app.quit();
        const plain = await measureStart(profile, BARE);
        bare.push(plain.figures);
        await plain.app.kill();
        const second = await measureStart(profile);
        warm.push(second.figures);
        await second.app.kill();
        const plainCpu = await measureStart(cpuProfile, BARE);
        bareCpu.push(plainCpu.figures);
        await plainCpu.app.kill();
      } finally {
        await profile.dispose();
        await cpuProfile.dispose();
        await baseProfile.dispose();
      }
    }
    const env = process.env.KESTROVA_BENCH_ENV ? ` with ${process.env.KESTROVA_BENCH_ENV}` : '';
    const baseline = BASELINE
      ? [
          report(`Baseline ${BASELINE}, cold`, baseCold, LABELS),
          '',
          report(`Baseline ${BASELINE}, warm`, baseWarm, LABELS),
          '',
          "Baseline's ratios of medians against the bare page (WebKit's defaults), usable login",
          ratio('cold: painted', baseCold.map((s) => s.painted), bare.map((s) => s.painted), 2),
          ratio('warm: painted', baseWarm.map((s) => s.painted), bare.map((s) => s.painted), 1.5),
          '',
        ]
      : [];
    const against = (title: string, ref: Figures[]) => [
      `Ratios of medians against the ${title}, usable login`,
      ratio('cold: DOM-ready', cold.map((s) => s.usable), ref.map((s) => s.usable), 2),
      ratio('cold: painted', cold.map((s) => s.painted), ref.map((s) => s.painted), 2),
      ratio('warm: DOM-ready', warm.map((s) => s.usable), ref.map((s) => s.usable), 1.5),
      ratio('warm: painted', warm.map((s) => s.painted), ref.map((s) => s.painted), 1.5),
    ];
    process.stdout.write(
      [
        '',
        `Start-up${env}, from the process start`,
        report('Cold start, fresh installation', cold, LABELS),
        '',
        report('Warm start, same installation', warm, LABELS),
        '',
        report("Bare WebKitGTK page, WebKit's defaults", bare, LABELS),
        '',
        report('Bare WebKitGTK page, painted on the CPU', bareCpu, LABELS),
        '',
        ...against("bare page (WebKit's defaults)", bare),
        '',
        ...against('bare page painted on the CPU', bareCpu),
        '',
        ...baseline,
      ].join('\n'),
    );
  });

  test.skipIf(ONLY === 'startup')('idle after sign-in on an empty store', async () => {
    const ours: IdleFigures[] = [];
    const bare: IdleFigures[] = [];
    const bareCpu: IdleFigures[] = [];
    const notes = new Set<string>();
    const idleBare = async (profile: Profile, into: IdleFigures[], label: string) => {
      const plain = await KestrovaApp.launchForProfile(profile, BARE);
      await plain.waitFor(() => plain.run<boolean>(USABLE_PROBE), { intervalMs: 20, timeoutMs: 60000, message: 'the bare page' });
      const seen: string[] = [];
      into.push(await measureIdle(plain, seen));
      seen.forEach((n) => notes.add(`${label}: ${n}`));
      await plain.kill();
    };
    const base: IdleFigures[] = [];
    const signedIn = async (binary: string | undefined, into: IdleFigures[], label: string) => {
      const profile = newProfile();
      try {
        const app = await KestrovaApp.launchForProfile(profile, binary);
        await firstSignIn(app, 'balcao-123');
        const seen: string[] = [];
        into.push(await measureIdle(app, seen));
        seen.forEach((n) => notes.add(`${label}: ${n}`));
        await app.kill();
      } finally {
        await profile.dispose();
      }
    };
    for (let i = 0; i < RUNS; i++) {
      if (BASELINE) await signedIn(BASELINE, base, 'baseline');
      const profile = newProfile();
      const cpuProfile = newProfile(CPU_PAINTING);
      try {
        const app = await KestrovaApp.launchForProfile(profile);
        await firstSignIn(app, 'balcao-123');
        const seen: string[] = [];
        ours.push(await measureIdle(app, seen));
        seen.forEach((n) => notes.add(`program: ${n}`));
        await app.kill();
        await idleBare(profile, bare, "bare page, WebKit's defaults");
        await idleBare(cpuProfile, bareCpu, 'bare page on the CPU');
      } finally {
        await profile.dispose();
        await cpuProfile.dispose();
      }
    }
    const env = process.env.KESTROVA_BENCH_ENV ? ` with ${process.env.KESTROVA_BENCH_ENV}` : '';
    const against = (title: string, ref: IdleFigures[]) => [
      `Ratios of medians against the ${title}`,
      ratio('all processes, PSS', ours.map((s) => s.pss), ref.map((s) => s.pss), 1.3),
      ratio('all processes, RSS', ours.map((s) => s.rss), ref.map((s) => s.rss), 1.3),
    ];
    process.stdout.write(
      [
        '',
        `Idle${env}: 10 s after the page is shown, then 5 s measured`,
        report('Program, signed in on an empty store, dashboard', ours, IDLE_LABELS, ''),
        '',
        report("Bare WebKitGTK page, WebKit's defaults", bare, IDLE_LABELS, ''),
        '',
        report('Bare WebKitGTK page, painted on the CPU', bareCpu, IDLE_LABELS, ''),
        '',
        ...against("bare page (WebKit's defaults)", bare),
        ...against('bare page painted on the CPU', bareCpu),
        ...(BASELINE
          ? [
              '',
              report(`Baseline ${BASELINE}, signed in on an empty store`, base, IDLE_LABELS, ''),
              "Baseline's ratios of medians against the bare page (WebKit's defaults)",
              ratio('all processes, PSS', base.map((s) => s.pss), bare.map((s) => s.pss), 1.3),
              ratio('all processes, RSS', base.map((s) => s.rss), bare.map((s) => s.rss), 1.3),
            ]
          : []),
        ...[...notes].map((n) => `  ${n}`),
        '',
      ].join('\n'),
    );
  });
});
