// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { THROTTLE_KEY, formatWait, lockDurationMs, throttleKey } from './throttle';

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2025-03-10T12:00:00.000Z'));
});
afterEach(() => vi.useRealTimers());

describe('lock schedule', () => {
  it.each([
    [1, 0, ''],
    [3, 0, ''],
    [4, 5000, '5s'],
    [5, 10000, '10s'],
    [6, 20000, '20s'],
    [7, 40000, '40s'],
    [8, 80000, '2min'],
    [9, 160000, '3min'],
    [10, 900000, '15min'],
    [99, 900000, '15min'],
  ])('%i failures lock for %i ms (%s)', (fails, ms, text) => {
    expect(lockDurationMs(fails)).toBe(ms);
    if (text) expect(formatWait(ms)).toBe(text);
  });

  it('the key joins the store, else "nostore", with the trimmed lower-case name', () => {
    expect(throttleKey('  Ana@Loja.COM ', ' abc ')).toBe('abc:ana@loja.com');
    expect(throttleKey('ana', '')).toBe('nostore:ana');
  });
});

describe('the lock survives a reload', () => {
  it('a fresh module instance still refuses until the lock ends', async () => {
    const first = await import('./throttle');
    const key = throttleKey('ana', 's1');
    for (let i = 0; i < 4; i++) first.recordLoginFailure(key);
    expect(JSON.parse(localStorage.getItem(THROTTLE_KEY)!)[key]).toMatchObject({ fails: 4 });

    vi.resetModules();
    const reloaded = await import('./throttle');
    expect(reloaded.checkLoginThrottle(key)).toEqual({ allowed: false, waitMs: 5000 });
    vi.advanceTimersByTime(5000);
    expect(reloaded.checkLoginThrottle(key).allowed).toBe(true);
  });

  it('unreadable throttle data reads as no failures and the count stops at 99', async () => {
    const t = await import('./throttle');
    localStorage.setItem(THROTTLE_KEY, 'garbage');
    expect(t.checkLoginThrottle('k').allowed).toBe(true);
    let entry = t.recordLoginFailure('k');
    expect(entry.fails).toBe(1);
    for (let i = 0; i < 120; i++) entry = t.recordLoginFailure('k');
    expect(entry.fails).toBe(99);
  });
});
