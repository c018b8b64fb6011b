// A page's reload: each load numbers itself and only the newest applies its
// answer; the listed window events (and any storage event) and the window
// becoming visible load again. Nothing applies after the page is left.
//
// Options, for the pages that need them:
// - `debounceMs`: events (and the visibility re-read) within this time make
//   one load, after the last of them — a save fires a burst of repository
//   events;
// - `storeChange`: a change of the active store loads again;
// - `settleMs`: one more load this long after opening, for a collection
//   whose first read answered before its load had finished;
// - `skipWhileHidden`: events that arrive while the window is hidden load
//   nothing; the visibility re-read catches up;
// - `enabled`: loads and listens only while true (a page that first waits
//   for a load of its own); turning it on loads at once, unless `initial`
//   is false: the page made that first load itself and only listens.
//
// The function it returns loads now; its promise settles once that load has
// applied its answer (or lost to a newer one), so a page can await its list
// after a save.
//
// Easy to get wrong: `read` and `apply` may change every render (they are
// read through refs), but `events` is compared by its names, so a new array
// with the same names does not re-subscribe.
import { useCallback, useEffect, useRef } from 'react';
import { STORE_CHANGED_EVENT } from '../data';

export interface LatestLoadOptions {
  storage?: boolean;
  visibility?: boolean;
  storeChange?: boolean;
  debounceMs?: number;
  settleMs?: number;
  skipWhileHidden?: boolean;
  enabled?: boolean;
  initial?: boolean;
}

const isHidden = () => typeof document !== 'undefined' && document.visibilityState === 'hidden';

export function useLatestLoad<T>(
  read: () => Promise<T>,
  apply: (value: T | null, error: unknown) => void,
  events: readonly string[],
  options: LatestLoadOptions = {},
): () => Promise<void> {
  const {
    storage = true,
    visibility = true,
    storeChange = false,
    debounceMs = 0,
    settleMs,
    skipWhileHidden = false,
    enabled = true,
    initial = true,
  } = options;
  const seq = useRef(0);
  const alive = useRef(true);
  const readRef = useRef(read);
  const applyRef = useRef(apply);
  readRef.current = read;
  applyRef.current = apply;

  // Settles once this load has applied its answer or lost to a newer one.
  const load = useCallback((): Promise<void> => {
    const run = ++seq.current;
    let pending: Promise<T>;
    try {
      pending = readRef.current();
    } catch (err) {
      pending = Promise.reject(err);
    }
    return pending.then(
      (value) => {
        if (alive.current && run === seq.current) applyRef.current(value, null);
      },
      (err) => {
        if (alive.current && run === seq.current) applyRef.current(null, err ?? new Error('load'));
      },
    );
  }, []);

  const key = [...events, ...(storeChange ? [STORE_CHANGED_EVENT] : [])].join('|');
  useEffect(() => {
    if (!enabled) return undefined;
    alive.current = true;
    const timers = new Set<ReturnType<typeof setTimeout>>();
    const later = (ms: number) => {
      const timer = setTimeout(() => {
        timers.delete(timer);
        void load();
      }, ms);
      timers.add(timer);
      return timer;
    };
    let waiting: ReturnType<typeof setTimeout> | null = null;
    const soon = () => {
      if (debounceMs <= 0) {
        void load();
        return;
      }
      if (waiting) {
        clearTimeout(waiting);
        timers.delete(waiting);
      }
      waiting = later(debounceMs);
    };
    if (initial) void load();
    if (settleMs !== undefined) later(settleMs);
    const names = key ? key.split('|') : [];
    const onEvent = () => {
      if (skipWhileHidden && isHidden()) return;
      soon();
    };
    const onVisible = () => {
      if (document.visibilityState === 'visible') soon();
    };
    for (const name of names) window.addEventListener(name, onEvent);
    if (storage) window.addEventListener('storage', onEvent);
    if (visibility) document.addEventListener('visibilitychange', onVisible);
    return () => {
      alive.current = false;
      seq.current += 1;
      for (const timer of timers) clearTimeout(timer);
      for (const name of names) window.removeEventListener(name, onEvent);
      window.removeEventListener('storage', onEvent);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [key, load, storage, visibility, debounceMs, settleMs, skipWhileHidden, enabled, initial]);

  return load;
}
