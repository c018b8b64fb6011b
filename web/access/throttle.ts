// Login throttle: failures per (store, user name) slow down password
// guessing. Entries never expire by time; only a successful login with the
// same key clears one, so from the tenth failure on every further failure
// locks for fifteen minutes, across restarts (the map is in local storage).

import { storageGetJson, storageSet } from './storage';

export const THROTTLE_KEY = 'kestrova:login-throttle-v1';
const MAX_FAILS = 99;
const FREE_FAILS = 3;
const LONG_LOCK_FROM = 10;
const LONG_LOCK_MS = 15 * 60 * 1000;
const BASE_LOCK_MS = 5000;
const MAX_SHORT_LOCK_MS = 300000;

export interface LoginThrottleEntry {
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

export function recordLoginFailure(key: string): LoginThrottleEntry {
  const map = readMap();
  const now = Date.now();
  const previous = Number(map[key]?.fails);
  const fails = Math.min(MAX_FAILS, (Number.isFinite(previous) ? previous : 0) + 1);
  const lock = lockDurationMs(fails);
  const entry: LoginThrottleEntry = { fails, lastFailAt: now, lockedUntil: lock > 0 ? now + lock : 0 };
  map[key] = entry;
  writeMap(map);
  return entry;
}

/** Milliseconds still locked, or 0 when a login may be tried. */
export function checkLoginThrottle(key: string): { allowed: boolean; waitMs: number } {
  const entry = readMap()[key];
  const until = Number(entry?.lockedUntil);
  const now = Date.now();
  if (entry && Number.isFinite(until) && until > now) return { allowed: false, waitMs: until - now };
  return { allowed: true, waitMs: 0 };
}

export function clearLoginFailures(key: string): void {
  const map = readMap();
  if (!(key in map)) return;
  delete map[key];
  writeMap(map);
}

export function formatWait(waitMs: number): string {
  const s = Math.ceil(waitMs / 1000);
  return s < 60 ? `${s}s` : `${Math.ceil(s / 60)}min`;
}
