// @vitest-environment jsdom
// The boot: the runner keeps going past a failing step, stops only without a
// root; the tree mounts before the awaited steps, which still run in order,
// the users' load queued before the mount; the core preload waits for them,
// two frames and the idle fallback; the first start of a run opens at the
// login; the session is cleared once per program run; the console loses
// log/info/debug only with diagnostics off.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryRouter } from 'react-router';
import { act } from '@testing-library/react';
import { hostDouble, signInHostDouble } from '../test-support/host';
import { openLoginAtFirstStart, runBoot, silenceConsole, signOutOncePerRun, SIGNED_OUT_MARK_KEY, ROOT_MISSING_MESSAGE, type BootPlan } from './boot';

function fakeConsole() {
  return { error: vi.fn(), warn: vi.fn() };
}

describe('the boot runner', () => {
  beforeEach(() => {
    document.body.innerHTML = '<div id="preload-splash"></div><div id="root"></div>';
  });

  it('mounts before the awaited steps, runs those in order past a throwing and a rejecting one, then the settled ones', async () => {
    const calls: string[] = [];
    const step = (name: string, body: () => unknown = () => undefined) => ({
      name,
      run: () => {
        calls.push(name);
        return body();
      },
    });
    const plan: BootPlan = {
      steps: [
        step('a'),
        step('throws', () => {
          throw new Error('quebrou');
        }),
        { name: 'slot' },
        step('c'),
      ],
      mount: () => calls.push('mount'),
      afterRender: [
        step('g', () => {
          throw new Error('sem som');
        }),
        step('h'),
      ],
      awaited: [
        step('d', () => new Promise((resolve) => setTimeout(resolve, 5))),
        {
          name: 'queued',
          runAfter: (previous) => {
            calls.push('queued: in line');
            return previous.then(() => calls.push('queued: runs'));
          },
        },
        step('rejects', () => Promise.reject(new Error('host fora do ar'))),
        { name: 'slot' },
        step('f'),
      ],
      afterSettled: [step('i')],
    };
    const out = fakeConsole();
    await expect(runBoot(plan, { document, console: out })).resolves.toBe('mounted');
    expect(calls).toEqual(['a', 'throws', 'c', 'queued: in line', 'mount', 'g', 'h', 'd', 'queued: runs', 'rejects', 'f', 'i']);
    expect(out.warn).toHaveBeenCalledTimes(3);
    expect(out.error).not.toHaveBeenCalled();
  });

  it('a missing root stops before the awaited steps and the mount, with the console error, leaving the splash', async () => {
    document.body.innerHTML = '<div id="preload-splash"></div>';
    const calls: string[] = [];
    const plan: BootPlan = {
      steps: [{ name: 'a', run: () => calls.push('a') }],
      mount: () => calls.push('mount'),
      afterRender: [{ name: 'c', run: () => calls.push('c') }],
      awaited: [
        { name: 'b', run: async () => calls.push('b') },
        { name: 'q', runAfter: async () => calls.push('q') },
      ],
      afterSettled: [{ name: 'd', run: () => calls.push('d') }],
    };
    const out = fakeConsole();
    await expect(runBoot(plan, { document, console: out })).resolves.toBe('no-root');
    expect(calls).toEqual(['a']);
    expect(out.error).toHaveBeenCalledWith(ROOT_MISSING_MESSAGE);
    expect(document.getElementById('preload-splash')).not.toBeNull();
  });
});

describe('console silencing', () => {
  it.each([
    [false, true],
    [true, false],
  ])('with diagnostics on=%s, log/info/debug silenced=%s while warn and error stay', (diagnosticsOn, silenced) => {
    const log = vi.fn();
    const info = vi.fn();
    const debug = vi.fn();
    const warn = vi.fn();
    const target = { log, info, debug, warn, error: vi.fn() };
    silenceConsole(target, diagnosticsOn);
    target.log('x');
    target.info('x');
    target.debug('x');
    target.warn('x');
    expect(log.mock.calls.length + info.mock.calls.length + debug.mock.calls.length).toBe(silenced ? 0 : 3);
    expect(warn).toHaveBeenCalledTimes(1);
  });
});

describe('the first page of a program run', () => {
  beforeEach(() => sessionStorage.clear());
  afterEach(() => window.history.replaceState(null, '', '/'));

  it.each([
    ['the start document, first boot of the run', '/index.html', '/login', false],
    ['the root, first boot of the run', '/', '/login', false],
    ['the start document with a query', '/index.html?x=1', '/login?x=1', false],
    ['the start document reloaded inside the run', '/index.html', '/index.html', true],
    ['a page reloaded inside the run', '/vendas', '/vendas', true],
    ['the print route', '/print/venda/1', '/print/venda/1', false],
  ])('%s: %s opens at %s', (_, start, expected, reloaded) => {
    window.history.replaceState(null, '', start);
    if (reloaded) sessionStorage.setItem(SIGNED_OUT_MARK_KEY, '1');
    openLoginAtFirstStart(window);
    expect(window.location.pathname + window.location.search).toBe(expected);
  });
});

describe('signing out at start', () => {
  beforeEach(() => sessionStorage.clear());

  it('signs out at the first boot of a run and not at a reload inside it', () => {
    const signOut = vi.fn();
    signOutOncePerRun(signOut);
    expect(signOut).toHaveBeenCalledTimes(1);
    expect(sessionStorage.getItem(SIGNED_OUT_MARK_KEY)).toBe('1');
    signOutOncePerRun(signOut);
    expect(signOut).toHaveBeenCalledTimes(1);
  });

  it('a reload after the host forgot the session (its web process died) signs the page out too', async () => {
    const signOut = vi.fn();
    const reload = vi.fn();
    vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, reload } as Location);
    signOutOncePerRun(signOut);
    hostDouble().session.close();
    signOutOncePerRun(signOut);
    await vi.waitFor(() => expect(signOut).toHaveBeenCalledTimes(2));
    expect(reload).toHaveBeenCalledTimes(1);
    signInHostDouble();
  });
});

// The real plan, with the data and access steps replaced by recorders.
describe('the boot plan of the entry module', () => {
  type Step = () => Promise<unknown>;
  let calls: string[];

  async function loadPlan(overrides: Partial<Record<string, Step>> = {}) {
    // A step queued with the moment the steps before it settle records when it runs.
    const rec = (name: string) => (after?: unknown) => {
      const run = () => {
        calls.push(name);
        return (overrides[name] ?? (async () => undefined))();
      };
      return after instanceof Promise ? after.then(run) : run();
    };
    vi.doMock('../data', async (original) => ({
      ...(await original<typeof import('../data')>()),
      checkStoreAtStart: rec('checkStoreAtStart'),
      preloadCoreRepositories: rec('preloadCoreRepositories'),
      registerDesktopPersistenceCloseGuard: rec('registerDesktopPersistenceCloseGuard'),
    }));
    vi.doMock('../backup', async (original) => ({
      ...(await original<typeof import('../backup')>()),
      initAutoBackup: rec('initAutoBackup'),
    }));
    vi.doMock('../access', async (original) => ({
      ...(await original<typeof import('../access')>()),
      ensureDeviceId: rec('ensureDeviceId'),
      hydrateDesktopIds: rec('hydrateDesktopIds'),
      hydrateLocalUsersFromDesktopKv: rec('hydrateLocalUsersFromDesktopKv'),
    }));
    vi.doMock('../platform', async (original) => {
      const real = await original<typeof import('../platform')>();
      return { ...real, appWindow: { ...real.appWindow, setTheme: rec('setTheme') } };
    });
    const boot = await import('./boot');
    const router = createMemoryRouter([{ path: '*', element: <p>Kestrova PDV</p> }]);
    return boot.createBootPlan({ console: { log: vi.fn(), info: vi.fn(), debug: vi.fn() }, router });
  }

  async function advance(ms: number): Promise<void> {
    await act(async () => {
      for (let i = 0; i < 20; i++) await Promise.resolve();
      await vi.advanceTimersByTimeAsync(ms);
    });
  }

  beforeEach(() => {
    calls = [];
    vi.resetModules();
    performance.clearMarks();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'Date'] });
    document.body.innerHTML = '<div id="preload-splash"></div><div id="root"></div>';
  });

  afterEach(() => {
    vi.doUnmock('../data');
    vi.doUnmock('../backup');
    vi.doUnmock('../access');
    vi.doUnmock('../platform');
    vi.useRealTimers();
  });

  it.each([
    ['the device identifier fails', { ensureDeviceId: () => Promise.reject(new Error('host fora do ar')) }],
    [
      'the id alignment throws before answering',
      {
        hydrateDesktopIds: () => {
          throw new Error('kv ilegível');
        },
      },
    ],
    ['the window theme is refused', { setTheme: () => Promise.reject('window|set_theme negado') }],
  ])('when %s, the later steps, the mount and the core preload still run', async (_, failing) => {
    const plan = await loadPlan(failing as Partial<Record<string, Step>>);
    const running = runBoot(plan, { document, console: fakeConsole() });
    await advance(0);
    await running;
    await advance(2000);
    expect(calls).toEqual([
      'checkStoreAtStart',
      'ensureDeviceId',
      'hydrateDesktopIds',
      'hydrateLocalUsersFromDesktopKv',
      'setTheme',
      'registerDesktopPersistenceCloseGuard',
      'initAutoBackup',
      'preloadCoreRepositories',
    ]);
    expect(document.getElementById('root')?.textContent).toContain('Kestrova PDV');
    expect(document.getElementById('preload-splash')).toBeNull();
  });

  it('shows the tree while the identifier step runs; the users wait for it, the core preload for all, two frames and 400 ms', async () => {
    let settle!: () => void;
    const plan = await loadPlan({ hydrateDesktopIds: () => new Promise<void>((resolve) => (settle = resolve)) });
    const running = runBoot(plan, { document, console: fakeConsole() });
    await advance(5000);
    expect(document.getElementById('root')?.textContent).toContain('Kestrova PDV');
    expect(document.getElementById('preload-splash')).toBeNull();
    // Loading now would move legacy lists into the store the alignment is about to replace.
    expect(calls).toEqual(['checkStoreAtStart', 'ensureDeviceId', 'hydrateDesktopIds']);

    settle();
    await advance(0);
    await running;
    expect(calls).toContain('hydrateLocalUsersFromDesktopKv');
    await advance(300);
    expect(calls).not.toContain('preloadCoreRepositories');
    await advance(2000);
    expect(calls.filter((c) => c === 'preloadCoreRepositories')).toHaveLength(1);
  });

  it('prepares the document: dark theme, brightness, performance layer, direct-render flag', async () => {
    localStorage.setItem('kestrova-ui-brightness', '130');
    const plan = await loadPlan();
    await runBoot(plan, { document, console: fakeConsole() });
    const el = document.documentElement;
    expect(el.getAttribute('data-theme')).toBe('dark');
    expect(el.getAttribute('data-perf')).toBe('1');
    expect(el.style.getPropertyValue('--ui-brightness')).toBe('1.15');
    expect(localStorage.getItem('kestrova-perf-mode')).toBe('true');
    expect((window as unknown as { __kestrovaDirectRender?: boolean }).__kestrovaDirectRender).toBe(true);
    expect(performance.getEntriesByName('app_start', 'mark')).toHaveLength(1);
  });
});
