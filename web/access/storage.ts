// Direct, never-throwing access to the web view's local and session storage
// for the installation-wide keys of this folder (users, session, throttle,
// preferences). These keys are read and written under their own names, not
// through the store-scoped helpers of the data store.

import { storage } from '../platform';

type Area = 'local' | 'session';

function area(which: Area): Storage | null {
  try {
    if (which === 'local') return storage();
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

export function storageGet(key: string, which: Area = 'local'): string | null {
  try {
    return area(which)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Answers whether the value was stored. */
export function storageSet(key: string, value: string, which: Area = 'local'): boolean {
  try {
    const s = area(which);
    if (!s) return false;
    s.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function storageRemove(key: string, which: Area = 'local'): void {
  try {
    area(which)?.removeItem(key);
  } catch {
    // A blocked storage has nothing to remove.
  }
}

export function storageGetJson<T>(key: string, which: Area = 'local'): T | null {
  const raw = storageGet(key, which);
  if (raw === null) return null;
  try {
    return JSON.parse(raw) as T;
  } catch {
    return null;
  }
}
