// @vitest-environment jsdom
// The entry module's boot: the awaited steps in their order, each failure
// contained, and the core preload only once those steps have settled the
// store identifier and the first frame has been painted.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Step = () => Promise<unknown>;

interface BootDoubles {
  calls: string[];
  ensureDeviceId: Step;
  hydrateDesktopIds: Step;
  hydrateLocalUsersFromDesktopKv: Step;
  preloadCoreRepositories: Step;
}

function recorder(calls: string[], name: string, body: () => Promise<unknown> = async () => undefined): Step {
  return () => {
    calls.push(name);
    return body();
  };
}

function doubles(overrides: Partial<Record<Exclude<keyof BootDoubles, 'calls'>, () => Promise<unknown>>> = {}): BootDoubles {
  const calls: string[] = [];
  return {
    calls,
    ensureDeviceId: recorder(calls, 'ensureDeviceId', overrides.ensureDeviceId),
    hydrateDesktopIds: recorder(calls, 'hydrateDesktopIds', overrides.hydrateDesktopIds),
    hydrateLocalUsersFromDesktopKv: recorder(calls, 'hydrateLocalUsersFromDesktopKv', overrides.hydrateLocalUsersFromDesktopKv),
    preloadCoreRepositories: recorder(calls, 'preloadCoreRepositories', overrides.preloadCoreRepositories),
  };
}

async function startEntry(d: BootDoubles): Promise<void> {
  vi.doMock('./data', async (original) => ({
    ...(await original<typeof import('./data')>()),
    ensureDeviceId: d.ensureDeviceId,
    hydrateDesktopIds: d.hydrateDesktopIds,
    preloadCoreRepositories: d.preloadCoreRepositories,
  }));
  vi.doMock('./access', async (original) => ({
    ...(await original<typeof import('./access')>()),
    hydrateLocalUsersFromDesktopKv: d.hydrateLocalUsersFromDesktopKv,
  }));
  await import('./main');
}

// Runs queued promise callbacks and due timers/frames without real waiting.
async function advance(ms: number): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
  await vi.advanceTimersByTimeAsync(ms);
}

beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'Date'] });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  // jsdom is no secure context: the start page says so on the console.
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  document.body.innerHTML = '<div id="preload-splash"></div><div id="root"></div>';
  vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined)));
});

afterEach(() => {
  vi.doUnmock('./data');
  vi.doUnmock('./access');
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the boot of the entry module', () => {
  it.each([
    ['the device identifier fails', { ensureDeviceId: () => Promise.reject(new Error('host fora do ar')) }],
    ['the id alignment throws before answering', { hydrateDesktopIds: () => { throw new Error('kv ilegível'); } }],
    ['the users step fails', { hydrateLocalUsersFromDesktopKv: () => Promise.reject('kv bloqueado') }],
  ])('when %s, the later steps, the start page and the preload still run', async (_, failing) => {
    const d = doubles(failing as Partial<Record<string, () => Promise<unknown>>>);
    await startEntry(d);
    await advance(2000);
    expect(d.calls).toEqual([
      'ensureDeviceId',
      'hydrateDesktopIds',
      'hydrateLocalUsersFromDesktopKv',
      'preloadCoreRepositories',
    ]);
    expect(document.getElementById('root')?.textContent).toContain('Kestrova PDV');
  });

  it('the core preload waits for the store identifier to be settled, then for the first idle moment', async () => {
    let settle!: () => void;
    const d = doubles({ hydrateDesktopIds: () => new Promise<void>((resolve) => (settle = resolve)) });
    await startEntry(d);
    await advance(5000);
    // Loading now would move legacy lists into the store the alignment is about to replace.
    expect(d.calls).toEqual(['ensureDeviceId', 'hydrateDesktopIds']);
    expect(document.getElementById('root')?.textContent).toBe('');

    settle();
    await advance(0);
    expect(document.getElementById('root')?.textContent).toContain('Kestrova PDV');
    // Two frames and the 400 ms stand-in for an idle callback (WebKitGTK has none) are not over yet.
    await advance(300);
    expect(d.calls).not.toContain('preloadCoreRepositories');
    await advance(2000);
    expect(d.calls.at(-1)).toBe('preloadCoreRepositories');
    expect(d.calls.filter((c) => c === 'preloadCoreRepositories')).toHaveLength(1);
  });

  it('a missing root element stops the boot before any step', async () => {
    document.body.innerHTML = '';
    const error = vi.mocked(console.error);
    const d = doubles();
    await startEntry(d);
    await advance(2000);
    expect(d.calls).toEqual([]);
    expect(error).toHaveBeenCalledWith('[Kestrova] Elemento #root não encontrado no HTML.');
  });
});
