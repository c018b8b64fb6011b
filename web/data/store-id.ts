// The store identifier: which store this installation serves. It chooses the
// store's database file, the namespace of store-scoped local storage and the
// rows of the company and settings. It lives in local storage and a window
// global only, so the data store can be built on it; the `kv` mirrors are
// aligned at start by tenant.ts.
import { logger } from '../diagnostics/logger';
import { emitEvent } from '../events';
import { setDataStoreFlag } from './flags';
import { storage } from '../platform/storage';
import { storageStartFault } from './storage-faults';

export const STORE_ID_GLOBAL = '__KESTROVA_SINGLE_STORE_ID';
// Read in this order; the first non-empty copy wins even when it is invalid.
export const STORE_ID_LOCAL_KEYS = ['kestrova:singleStoreId', 'kestrova:storeId', 'active_store_id', 'STORE_ID'] as const;
export const STORE_CHANGED_EVENT = 'kestrova:store-changed';

const STORE_ID_TEXTS = {
  invalidPersist: '[StoreId] ⚠️ tentativa de persistir store_id inválido, ignorando:',
  active: '[StoreId] store_id ativo:',
  missing: '[StoreId] store_id ausente ou inválido.',
  requireMissing: (context: string) => `[${context}] store_id inválido/ausente (erro interno em loja única).`,
} as const;

const UUID_PATTERN = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export type StoreIdSource = 'desktopSingle' | 'localStorage' | 'missing';

interface StoreIdResolution {
  storeId: string | null;
  source: StoreIdSource;
}

export interface StoreChangedDetail {
  storeId: string;
  oldStoreId?: string;
}

export function isValidStoreId(value: unknown): value is string {
  return typeof value === 'string' && UUID_PATTERN.test(value.trim());
}

function readGlobal(): string {
  const value = (globalThis as unknown as Record<string, unknown>)[STORE_ID_GLOBAL];
  return typeof value === 'string' ? value.trim() : '';
}

export function readStoredStoreId(): string {
  const s = storage();
  for (const key of STORE_ID_LOCAL_KEYS) {
    try {
      const value = s?.getItem(key)?.trim() ?? '';
      if (value) return value;
    } catch {
      // a failing read counts as empty
    }
  }
  return '';
}

// Resolution runs on every scoped read, so copies are rewritten only when
// they differ: the result is the same as rewriting them, at a read's price.
function writeAllCopies(storeId: string): void {
  const s = storage();
  for (const key of STORE_ID_LOCAL_KEYS) {
    try {
      if (s && s.getItem(key) !== storeId) s.setItem(key, storeId);
    } catch {
      // ignored: the window global still carries the identifier for the run
    }
  }
  try {
    (globalThis as unknown as Record<string, unknown>)[STORE_ID_GLOBAL] = storeId;
  } catch {
    // ignored
  }
}

function newUuid(): string | null {
  try {
    const c = globalThis.crypto as Crypto | undefined;
    return typeof c?.randomUUID === 'function' ? c.randomUUID() : null;
  } catch {
    return null;
  }
}

export function resolveStoreId(): StoreIdResolution {
  const first = readGlobal() || readStoredStoreId();
  if (isValidStoreId(first)) {
    writeAllCopies(first);
    return { storeId: first, source: 'desktopSingle' };
  }
  const stored = readStoredStoreId();
  if (isValidStoreId(stored)) {
    writeAllCopies(stored);
    return { storeId: stored, source: 'localStorage' };
  }
  // A store that could not be read at start is not a missing one.
  if (storageStartFault() !== null) return { storeId: null, source: 'missing' };
  const made = newUuid();
  if (made) {
    persistStoreId(made, { force: true, reason: 'single-store-bootstrap' });
    return { storeId: made, source: 'desktopSingle' };
  }
  return { storeId: null, source: 'missing' };
}

export function getValidStoreId(): string | null {
  const { storeId } = resolveStoreId();
  if (isValidStoreId(storeId)) {
    logger.debugOnce(`store-id:${storeId}`, STORE_ID_TEXTS.active, storeId);
    return storeId;
  }
  logger.warnOnce('store-id:missing', STORE_ID_TEXTS.missing);
  return null;
}

export function getActiveStoreId(): string | null {
  return getValidStoreId();
}

export function getStoreIdOrDefault(fallback = 'default'): string {
  return (getActiveStoreId() ?? '').trim() || fallback;
}

export function isOnline(): boolean {
  try {
    return typeof navigator === 'undefined' || typeof navigator.onLine !== 'boolean' ? true : navigator.onLine;
  } catch {
    return true;
  }
}

export function getStoreIdDiagnostics(): {
  storeId: string | null;
  isValid: boolean;
  source: StoreIdSource;
  rawStoreId: string;
  persistedStoreId: string;
} {
  const { storeId, source } = resolveStoreId();
  const valid = isValidStoreId(storeId);
  return {
    storeId: valid ? storeId : null,
    isValid: valid,
    source,
    rawStoreId: storeId ?? '',
    persistedStoreId: readStoredStoreId(),
  };
}

interface PersistStoreIdOptions {
  force?: boolean;
  reason?: string;
}

export function persistStoreId(storeId: string, options: PersistStoreIdOptions = {}): void {
  const next = typeof storeId === 'string' ? storeId.trim() : '';
  if (!isValidStoreId(next)) {
    logger.warn(STORE_ID_TEXTS.invalidPersist, storeId);
    return;
  }
  const candidate = readGlobal() || readStoredStoreId();
  const current = isValidStoreId(candidate) ? candidate : null;
  if (current && current !== next && !options.force) {
    writeAllCopies(current);
    return;
  }
  if (current === next) {
    writeAllCopies(next);
    return;
  }
  writeAllCopies(next);
  setDataStoreFlag('__kestrovaSqliteReady', false);
  setDataStoreFlag('__kestrovaSqliteError', null);
  setDataStoreFlag('__kestrovaDbCorrupted', false);
  const detail: StoreChangedDetail = current ? { storeId: next, oldStoreId: current } : { storeId: next };
  emitEvent(STORE_CHANGED_EVENT, detail);
}

export function requireStoreId(context: string): string | null {
  const storeId = getActiveStoreId();
  if (storeId) return storeId;
  logger.error(STORE_ID_TEXTS.requireMissing(context));
  return null;
}
