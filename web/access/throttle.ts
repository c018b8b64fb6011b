// Login throttle: failures per (store, user name) slow down password
// guessing. Entries never expire by time; only a successful login with the
// same key clears one, so from the tenth failure on every further failure
// locks for fifteen minutes, across restarts (the map is in local storage).
//
// Easy to get wrong: the PC's clock can jump (a flat CMOS battery puts it a
// year off, then someone corrects it). A lock is therefore timed on the
// monotonic clock while the page runs; the stored times only carry a lock
// across a reload, and there a lock never lasts longer than its own
// duration (at most the longest lock) and is dropped when the clock is seen
// before the failure that set it. Otherwise a corrected clock would lock the
// only administrator out for a year.

import { storageGetJson, storageSet } from './storage';

export const THROTTLE_KEY = 'kestrova:login-throttle-v1';
const MAX_FAILS = 99;
const FREE_FAILS = 3;
const LONG_LOCK_FROM = 10;
const LONG_LOCK_MS = 15 * 60 * 1000;
const BASE_LOCK_MS = 5000;
const MAX_SHORT_LOCK_MS = 300000;

interface LoginThrottleEntry {
  fails: number;
  lastFailAt: number;
  lockedUntil: number;
}

type ThrottleMap = Record<string, LoginThrottleEntry>;

export function throttleKey(name: string, storeId: string): string {
  const store = String(storeId ?? '').trim() || 'nostore';
  return `${store}:${String(name ?? '')
    .trim()
    .toLowerCase()}`;
}

export function lockDurationMs(fails: number): number {
  if (fails <= FREE_FAILS) return 0;
  if (fails >= LONG_LOCK_FROM) return LONG_LOCK_MS;
  return Math.min(BASE_LOCK_MS * 2 ** (fails - 4), MAX_SHORT_LOCK_MS);
}

function readMap(): ThrottleMap {
  const map = storageGetJson<unknown>(THROTTLE_KEY);
  return map && typeof map === 'object' && !Array.isArray(map) ? (map as ThrottleMap) : {};
}

function writeMap(map: ThrottleMap): void {
  storageSet(THROTTLE_KEY, JSON.stringify(map));
}

// Locks of this page load, on the monotonic clock: when the lock ends, for
// the stored failure it belongs to (a stored entry removed or replaced
// meanwhile, by a sign-in or by the user clearing the data, ends it).
const runLocks = new Map<string, { ends: number; failedAt: number }>();

function monotonicNow(): number {
  return performance.now();
}

/** What is left of a lock stored by an earlier page load, by the wall clock. */
function storedWaitMs(entry: LoginThrottleEntry | undefined, now: number): number {
  if (!entry) return 0;
  const until = Number(entry.lockedUntil);
  if (!Number.isFinite(until) || until <= now) return 0;
  const failedAt = Number(entry.lastFailAt);
  const fails = Number(entry.fails);
  // The clock is before the failure that set the lock: it went back.
  if (!Number.isFinite(failedAt) || failedAt > now) return 0;
  const longest = Number.isFinite(fails) ? lockDurationMs(fails) : LONG_LOCK_MS;
  return Math.min(until - now, until - failedAt, longest, LONG_LOCK_MS);
}

export function recordLoginFailure(key: string): LoginThrottleEntry {
  const map = readMap();
  const now = Date.now();
  const previous = Number(map[key]?.fails);
  const fails = Math.min(MAX_FAILS, (Number.isFinite(previous) ? previous : 0) + 1);
  const lock = lockDurationMs(fails);
  const entry: LoginThrottleEntry = { fails, lastFailAt: now, lockedUntil: lock > 0 ? now + lock : 0 };
  map[key] = entry;
  writeMap(map);
  runLocks.set(key, { ends: monotonicNow() + lock, failedAt: now });
  return entry;
}

/** Milliseconds still locked, or 0 when a login may be tried. */
export function checkLoginThrottle(key: string): { allowed: boolean; waitMs: number } {
  const mono = monotonicNow();
  const entry = readMap()[key];
  const failedAt = Number(entry?.lastFailAt);
  let lock = runLocks.get(key);
  if (!entry) {
    runLocks.delete(key);
    return { allowed: true, waitMs: 0 };
  }
  if (lock?.failedAt !== failedAt) {
    // First look in this page load: take over what the stored lock has left.
    lock = { ends: mono + storedWaitMs(entry, Date.now()), failedAt };
    runLocks.set(key, lock);
  }
  const waitMs = Math.min(lock.ends - mono, LONG_LOCK_MS);
  return waitMs > 0 ? { allowed: false, waitMs } : { allowed: true, waitMs: 0 };
}

export function clearLoginFailures(key: string): void {
  runLocks.delete(key);
  const map = readMap();
  if (!(key in map)) return;
  delete map[key];
  writeMap(map);
}

export function formatWait(waitMs: number): string {
  const s = Math.ceil(waitMs / 1000);
  return s < 60 ? `${s}s` : `${Math.ceil(s / 60)}min`;
}
