// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { THROTTLE_KEY, formatWait, lockDurationMs, throttleKey } from './throttle';

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ toFake: ['Date', 'performance'] });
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

describe('a clock that jumps never locks longer than the lock itself', () => {
  const NOW = new Date('2025-03-10T12:00:00.000Z').getTime();
  const YEAR = 365 * 24 * 60 * 60 * 1000;
  const DAY = 24 * 60 * 60 * 1000;

  async function fourFailuresAt(wall: number) {
    vi.setSystemTime(wall);
    const t = await import('./throttle');
    const key = throttleKey('admin', 's1');
    for (let i = 0; i < 4; i++) t.recordLoginFailure(key);
    return { t, key };
  }

  async function reloaded() {
    vi.resetModules();
    return import('./throttle');
  }

  it.each([
    ['the clock was a year ahead, then corrected', NOW + YEAR, NOW],
    ['the clock went a day back after the lock', NOW, NOW - DAY],
    ['the clock went a second back', NOW, NOW - 1000],
  ])('%s: the running page waits out only the 5 s lock, a reload does not wait', async (_, failedAt, corrected) => {
    const { t, key } = await fourFailuresAt(failedAt);
    vi.setSystemTime(corrected);
    const wait = t.checkLoginThrottle(key);
    expect(wait.allowed).toBe(false);
    expect(wait.waitMs).toBeLessThanOrEqual(5000);
    expect(formatWait(wait.waitMs)).toBe('5s');
    vi.advanceTimersByTime(5000);
    expect(t.checkLoginThrottle(key)).toEqual({ allowed: true, waitMs: 0 });

    localStorage.clear();
    await fourFailuresAt(failedAt);
    vi.setSystemTime(corrected);
    expect((await reloaded()).checkLoginThrottle(key)).toEqual({ allowed: true, waitMs: 0 });
  });

  it.each([
    ['an hour', 60 * 60 * 1000],
    ['a year', YEAR],
  ])('a jump %s forward does not end the lock in the running page; after a reload it has ended', async (_, jump) => {
    const { t, key } = await fourFailuresAt(NOW);
    vi.setSystemTime(NOW + jump);
    expect(t.checkLoginThrottle(key)).toEqual({ allowed: false, waitMs: 5000 });
    vi.advanceTimersByTime(4999);
    expect(t.checkLoginThrottle(key)).toEqual({ allowed: false, waitMs: 1 });
    vi.advanceTimersByTime(1);
    expect(t.checkLoginThrottle(key).allowed).toBe(true);

    localStorage.clear();
    await fourFailuresAt(NOW);
    vi.setSystemTime(NOW + jump);
    expect((await reloaded()).checkLoginThrottle(key).allowed).toBe(true);
  });

  it.each([
    ['a lock a year long', { fails: 4, lastFailAt: NOW, lockedUntil: NOW + YEAR }, 5000],
    ['a lock without its failure time', { fails: 12, lockedUntil: NOW + YEAR }, 0],
    ['a lock with an unreadable count', { fails: 'x', lastFailAt: NOW, lockedUntil: NOW + YEAR }, 15 * 60 * 1000],
  ])('stored %s lasts at most its own duration', async (_, entry, ms) => {
    localStorage.setItem(THROTTLE_KEY, JSON.stringify({ k: entry }));
    const t = await reloaded();
    expect(t.checkLoginThrottle('k')).toEqual({ allowed: ms === 0, waitMs: ms });
    vi.advanceTimersByTime(ms);
    expect(t.checkLoginThrottle('k').allowed).toBe(true);
  });
});
