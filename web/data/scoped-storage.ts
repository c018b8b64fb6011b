// JSON values in local storage under the active store's namespace, so that
// two stores' data never mix. A fixed list of installation-wide keys (and all
// "kestrova:" keys) keep their own name. The calls never throw: every failure
// comes back in the StorageResult.
import { logger } from '../diagnostics/logger';
import { errorText } from '../platform';
import { getActiveStoreId } from './store-id';
import { storage } from '../platform/storage';

interface StorageResult<T = unknown> {
  success: boolean;
  data?: T;
  error?: string;
}

const GLOBAL_STORAGE_KEYS: ReadonlySet<string> = new Set([
  'active_store_id',
  'kestrova-client-id',
  'kestrova-storage-version',
  'kestrova-device-id',
  'is_superadmin',
  'isSuperAdmin',
  'kestrova-remember-login',
  'kestrova-remember-email',
  'kestrova-remember-password',
  'kestrova-tamanho-papel',
  'kestrova-economia-papel',
  'kestrova:storeId',
  'kestrova:session',
  'kestrova:isLogged',
  'kestrova:isSuperAdmin',
]);

const STORAGE_TEXTS = {
  unavailable: 'LocalStorage não está disponível',
  readFailed: (key: string) => `Erro ao ler ${key} do LocalStorage:`,
  parseFallback: 'Erro ao parsear JSON',
  quotaLog: 'Quota do LocalStorage excedida',
  quotaError: 'Armazenamento cheio. Por favor, limpe alguns dados ou faça backup.',
  writeFailed: (key: string) => `Erro ao salvar ${key} no LocalStorage:`,
  writeFallback: 'Erro desconhecido ao salvar',
  removeFailed: (key: string) => `Erro ao remover ${key} do LocalStorage:`,
  removeFallback: 'Erro ao remover',
} as const;

const STORAGE_TEST_KEY = '__storage_test__';

function isGlobalStorageKey(key: string): boolean {
  return key.startsWith('kestrova:') || GLOBAL_STORAGE_KEYS.has(key);
}

export function scopedStorageKey(key: string): string {
  if (isGlobalStorageKey(key)) return key;
  const storeId = (getActiveStoreId() ?? '').trim();
  return `kestrova:${storeId}:${key}`;
}

function isLocalStorageAvailable(): boolean {
  try {
    const s = storage();
    if (!s) return false;
    s.setItem(STORAGE_TEST_KEY, STORAGE_TEST_KEY);
    s.removeItem(STORAGE_TEST_KEY);
    return true;
  } catch {
    return false;
  }
}

function isQuotaError(err: unknown): boolean {
  if (!err || typeof err !== 'object') return false;
  const e = err as { name?: unknown; code?: unknown };
  return e.name === 'QuotaExceededError' || e.name === 'NS_ERROR_DOM_QUOTA_REACHED' || e.code === 22 || e.code === 1014;
}

export function readScopedJson<T = unknown>(key: string, defaultValue: T | null = null): StorageResult<T | null> {
  if (!isLocalStorageAvailable()) return { success: false, data: defaultValue, error: STORAGE_TEXTS.unavailable };
  const s = storage()!;
  const scoped = scopedStorageKey(key);
  try {
    const text = s.getItem(scoped);
    if (text === null) return { success: true, data: defaultValue };
    return { success: true, data: JSON.parse(text) as T };
  } catch (err) {
    logger.error(STORAGE_TEXTS.readFailed(key), err);
    try {
      s.removeItem(scoped);
    } catch {
      // ignored
    }
    return { success: false, data: defaultValue, error: errorText(err, STORAGE_TEXTS.parseFallback) };
  }
}

export function writeScopedJson(key: string, value: unknown): StorageResult<true> {
  if (!isLocalStorageAvailable()) return { success: false, error: STORAGE_TEXTS.unavailable };
  try {
    storage()!.setItem(scopedStorageKey(key), JSON.stringify(value) ?? 'null');
    return { success: true, data: true };
  } catch (err) {
    if (isQuotaError(err)) {
      logger.error(STORAGE_TEXTS.quotaLog);
      return { success: false, error: STORAGE_TEXTS.quotaError };
    }
    logger.error(STORAGE_TEXTS.writeFailed(key), err);
    return { success: false, error: errorText(err, STORAGE_TEXTS.writeFallback) };
  }
}

export function removeScopedKey(key: string): StorageResult<true> {
  if (!isLocalStorageAvailable()) return { success: false, error: STORAGE_TEXTS.unavailable };
  try {
    storage()!.removeItem(scopedStorageKey(key));
    return { success: true, data: true };
  } catch (err) {
    logger.error(STORAGE_TEXTS.removeFailed(key), err);
    return { success: false, error: errorText(err, STORAGE_TEXTS.removeFallback) };
  }
}

function randomHexDigit(): number {
  try {
    const c = globalThis.crypto as Crypto | undefined;
    if (c && typeof c.getRandomValues === 'function') return c.getRandomValues(new Uint8Array(1))[0] & 15;
  } catch {
    // fall through
  }
  return Math.floor(Math.random() * 16);
}

export function generateId(): string {
  try {
    const c = globalThis.crypto as Crypto | undefined;
    if (typeof c?.randomUUID === 'function') return c.randomUUID();
  } catch {
    // fall through to the template
  }
  return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (ch) => {
    const r = randomHexDigit();
    return (ch === 'x' ? r : (r & 0x3) | 0x8).toString(16);
  });
}
