// @vitest-environment jsdom
// The performance marks: a name is marked once per page load, a measure
// with a missing mark fails silently, and the snapshot reads every part
// defensively.
import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  vi.resetModules();
  performance.clearMarks();
  performance.clearMeasures();
  document.documentElement.removeAttribute('data-low-end');
});

describe('performance marks', () => {
  it('marks a name once per page load and measures it from app_start', async () => {
    const perf = await import('./perf');
    perf.markPerfOnce('app_start');
    perf.markSinceStart('login_visible');
    perf.markSinceStart('login_visible');
    expect(performance.getEntriesByName('login_visible', 'mark')).toHaveLength(1);
    expect(performance.getEntriesByName('app_start→login_visible', 'measure').length).toBeGreaterThanOrEqual(1);
  });

  it('a measure whose mark is missing, or an engine that refuses marks, never reaches the caller', async () => {
    const perf = await import('./perf');
    expect(() => perf.measurePerf('x→y', 'nao-existe', 'tambem-nao')).not.toThrow();
    const spy = vi.spyOn(performance, 'mark').mockImplementation(() => {
      throw new Error('not supported');
    });
    expect(() => perf.markPerfOnce('auth_ready')).not.toThrow();
    spy.mockRestore();
    // The refused mark was not recorded as placed: a later call places it.
    perf.markPerfOnce('auth_ready');
    expect(performance.getEntriesByName('auth_ready', 'mark')).toHaveLength(1);
  });

  it('the snapshot lists marks and measures, the low-end switch and the platform', async () => {
    const perf = await import('./perf');
    perf.markPerfOnce('app_start');
    perf.markSinceStart(perf.RENDER_MARK);
    document.documentElement.setAttribute('data-low-end', '1');
    const snap = perf.getPerfSnapshot();
    expect(snap.marks.map((m) => m.name)).toEqual(['app_start', perf.RENDER_MARK]);
    expect(snap.measures.map((m) => m.name)).toEqual([`app_start→${perf.RENDER_MARK}`]);
    expect(snap.lowEndMode).toBe(true);
    // The Node double is installed as the door: the page counts as the desktop program.
    expect(snap.platform).toBe('desktop');
    expect(snap.longTasks).toEqual([]);
    expect(Number.isNaN(Date.parse(snap.capturedAt))).toBe(false);
  });
});
