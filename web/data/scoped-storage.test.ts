// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { generateId, readScopedJson, removeScopedKey, scopedStorageKey, writeScopedJson } from './scoped-storage';
import { STORE_ID_GLOBAL } from './store-id';

const STORE = 'cccccccc-cccc-4ccc-8ccc-cccccccccccc';

beforeEach(() => {
  localStorage.clear();
  (globalThis as Record<string, unknown>)[STORE_ID_GLOBAL] = STORE;
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('store-scoped keys', () => {
  it.each([
    ['sales', `kestrova:${STORE}:sales`],
    ['kestrova-company', `kestrova:${STORE}:kestrova-company`],
    ['kestrova-device-id', 'kestrova-device-id'],
    ['kestrova-tamanho-papel', 'kestrova-tamanho-papel'],
    ['isSuperAdmin', 'isSuperAdmin'],
    ['kestrova:diagnostics-enabled', 'kestrova:diagnostics-enabled'],
  ])('%s is stored as %s', (key, stored) => {
    expect(scopedStorageKey(key)).toBe(stored);
    expect(writeScopedJson(key, { a: 1 })).toEqual({ success: true, data: true });
    expect(localStorage.getItem(stored)).toBe('{"a":1}');
  });

  it('without a store identifier a scoped key lands under "kestrova::"', () => {
    delete (globalThis as Record<string, unknown>)[STORE_ID_GLOBAL];
    vi.spyOn(globalThis.crypto, 'randomUUID').mockImplementation(() => undefined as never);
    expect(scopedStorageKey('sales')).toBe('kestrova::sales');
  });

  it('follows the active store at every call', () => {
    writeScopedJson('sales', [1]);
    (globalThis as Record<string, unknown>)[STORE_ID_GLOBAL] = 'dddddddd-dddd-4ddd-8ddd-dddddddddddd';
    expect(readScopedJson('sales', [])).toEqual({ success: true, data: [] });
  });
});

describe('reading, writing and removing JSON', () => {
  it('a missing key answers the default with success', () => {
    expect(readScopedJson('products', [])).toEqual({ success: true, data: [] });
    expect(readScopedJson('products')).toEqual({ success: true, data: null });
  });

  it('a value that is not JSON fails once, is logged and removed', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    localStorage.setItem(`kestrova:${STORE}:products`, '{not json');
    const first = readScopedJson('products', []);
    expect(first.success).toBe(false);
    expect(first.data).toEqual([]);
    expect(first.error).toMatch(/JSON/);
    expect(error.mock.calls[0][0]).toBe('Erro ao ler products do LocalStorage:');
    expect(localStorage.getItem(`kestrova:${STORE}:products`)).toBeNull();
    expect(readScopedJson('products', [])).toEqual({ success: true, data: [] });
  });

  it('a full storage answers its message and keeps the previous value', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    writeScopedJson('sales', ['old']);
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === `kestrova:${STORE}:sales`) throw new DOMException('full', 'QuotaExceededError');
      return setItem.call(this, key, value);
    });
    expect(writeScopedJson('sales', ['new'])).toEqual({
      success: false,
      error: 'Armazenamento cheio. Por favor, limpe alguns dados ou faça backup.',
    });
    expect(error).toHaveBeenCalledWith('Quota do LocalStorage excedida');
    expect(localStorage.getItem(`kestrova:${STORE}:sales`)).toBe('["old"]');
  });

  it('answers "LocalStorage não está disponível" when storage cannot be used, and never throws', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('blocked');
    });
    const unavailable = { success: false, error: 'LocalStorage não está disponível' };
    expect(readScopedJson('x', 5)).toEqual({ ...unavailable, data: 5 });
    expect(writeScopedJson('x', 1)).toEqual(unavailable);
    expect(removeScopedKey('x')).toEqual(unavailable);
  });

  it('removes the scoped key', () => {
    writeScopedJson('sales', [1]);
    expect(removeScopedKey('sales')).toEqual({ success: true, data: true });
    expect(localStorage.getItem(`kestrova:${STORE}:sales`)).toBeNull();
  });
});

describe('identifiers', () => {
  const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

  it('are lower-case version 4 UUIDs, with or without the runtime generator', () => {
    expect(generateId()).toMatch(UUID_V4);
    vi.spyOn(globalThis.crypto, 'randomUUID').mockImplementation(() => {
      throw new Error('absent');
    });
    const made = Array.from({ length: 50 }, generateId);
    for (const id of made) expect(id).toMatch(UUID_V4);
    expect(new Set(made).size).toBe(50);
  });
});
