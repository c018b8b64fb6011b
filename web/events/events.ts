// Window events shared by the shell and the services. Pages learn about each
// other's changes only through these: nothing calls a page directly.

export const EVENTS = {
  PINNED_PRODUCTS_CHANGED: 'kestrova:pinned-products-changed',
  THEME_CHANGED: 'kestrova:theme-changed',
  PERF_MODE_CHANGED: 'kestrova:perf-mode-changed',
  LOW_END_MODE_CHANGED: 'kestrova:low-end-mode-changed',
  UI_SOUNDS_CHANGED: 'kestrova:ui-sounds-changed',
} as const;

// Listeners run synchronously inside dispatchEvent; a failure of one of them
// (or a missing window in Node) must never reach the code that announced.
export function emitEvent(name: string, detail?: unknown): void {
  try {
    if (typeof window === 'undefined' || typeof window.dispatchEvent !== 'function') return;
    window.dispatchEvent(new CustomEvent(name, { detail }));
  } catch {
    // swallowed on purpose
  }
}

const COMPANION_SUFFIXES = ['', ':ping', ':fallback-snapshot'];

// True when a storage event's key concerns the collection: its bare key, its
// ping or snapshot companion, or any of those after a "kestrova:<storeId>:"
// prefix. A key that merely starts with the tableKey ("salesX") does not.
export function matchesStorageKey(key: string | null | undefined, tableKey: string): boolean {
  if (!key || !tableKey) return false;
  for (const suffix of COMPANION_SUFFIXES) {
    const own = tableKey + suffix;
    if (key === own || key.endsWith(':' + own)) return true;
  }
  return false;
}
