// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  getActiveStoreId,
  getStoreIdDiagnostics,
  getStoreIdOrDefault,
  isValidStoreId,
  persistStoreId,
  requireStoreId,
  resolveStoreId,
  STORE_ID_GLOBAL,
  STORE_ID_LOCAL_KEYS,
} from './store-id';

const A = 'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa';
const B = 'bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb';
const globals = globalThis as Record<string, unknown>;

let changes: unknown[] = [];
const onChange = (e: Event) => changes.push((e as CustomEvent).detail);

function copies(): Array<string | null> {
  return [...STORE_ID_LOCAL_KEYS.map((k) => localStorage.getItem(k)), (globals[STORE_ID_GLOBAL] as string) ?? null];
}

beforeEach(() => {
  localStorage.clear();
  delete globals[STORE_ID_GLOBAL];
  changes = [];
  window.addEventListener('kestrova:store-changed', onChange);
});

afterEach(() => {
  window.removeEventListener('kestrova:store-changed', onChange);
  vi.restoreAllMocks();
});

describe('store identifier', () => {
  it.each([
    [A, true],
    [A.toUpperCase(), true],
    [`  ${A}  `, true],
    ['aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaa', false],
    ['', false],
    [null, false],
  ])('%j is valid: %j', (value, valid) => {
    expect(isValidStoreId(value)).toBe(valid);
  });

  it('the first start with no copies makes one identifier, stores it everywhere and announces it without an old one', () => {
    globals.__kestrovaSqliteReady = true;
    globals.__kestrovaDbCorrupted = true;
    const { storeId, source } = resolveStoreId();
    expect(isValidStoreId(storeId)).toBe(true);
    expect(source).toBe('desktopSingle');
    expect(copies()).toEqual([storeId, storeId, storeId, storeId, storeId]);
    expect(changes).toEqual([{ storeId }]);
    expect([globals.__kestrovaSqliteReady, globals.__kestrovaSqliteError, globals.__kestrovaDbCorrupted]).toEqual([false, null, false]);
    expect(getActiveStoreId()).toBe(storeId);
    expect(changes).toHaveLength(1);
  });

  it('persisting another identifier without force keeps the current one everywhere and fires nothing', () => {
    localStorage.setItem('STORE_ID', A);
    persistStoreId(B);
    expect(copies()).toEqual([A, A, A, A, A]);
    expect(changes).toEqual([]);
  });

  it('a forced identifier replaces the current one and names the old one', () => {
    persistStoreId(A, { force: true });
    persistStoreId(B, { force: true, reason: 'restore' });
    expect(copies()).toEqual([B, B, B, B, B]);
    expect(changes).toEqual([{ storeId: A }, { storeId: B, oldStoreId: A }]);
  });

  it('an upper-case identifier is accepted and stored unchanged', () => {
    persistStoreId(A.toUpperCase());
    expect(copies()).toEqual(Array(5).fill(A.toUpperCase()));
    expect(getStoreIdOrDefault()).toBe(A.toUpperCase());
  });

  it('an invalid identifier is never stored', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    persistStoreId('loja-1', { force: true });
    expect(copies()).toEqual([null, null, null, null, null]);
    expect(changes).toEqual([]);
    warn.mockRestore();
  });

  it('an invalid first stored copy shadows a valid later one and a new identifier is made', () => {
    localStorage.setItem('kestrova:singleStoreId', 'lixo');
    localStorage.setItem('STORE_ID', A);
    const { storeId } = resolveStoreId();
    expect(storeId).not.toBe(A);
    expect(isValidStoreId(storeId)).toBe(true);
    expect(changes).toEqual([{ storeId }]);
  });

  it('the window global is read before local storage', () => {
    localStorage.setItem('kestrova:singleStoreId', A);
    globals[STORE_ID_GLOBAL] = B;
    expect(resolveStoreId()).toEqual({ storeId: B, source: 'desktopSingle' });
    expect(copies()).toEqual([B, B, B, B, B]);
  });

  it('an invalid window global falls back to a valid stored copy', () => {
    localStorage.setItem('active_store_id', A);
    globals[STORE_ID_GLOBAL] = 'not-a-uuid';
    expect(resolveStoreId()).toEqual({ storeId: A, source: 'localStorage' });
    globals[STORE_ID_GLOBAL] = 'not-a-uuid';
    localStorage.setItem('kestrova:singleStoreId', A);
    expect(getStoreIdDiagnostics()).toMatchObject({ storeId: A, isValid: true, persistedStoreId: A });
  });

  it('without any way to make an identifier, nothing is active and creators are refused', () => {
    vi.spyOn(globalThis.crypto, 'randomUUID').mockImplementation(() => undefined as never);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(resolveStoreId()).toEqual({ storeId: null, source: 'missing' });
    expect(getStoreIdOrDefault()).toBe('default');
    expect(requireStoreId('Vendas')).toBeNull();
    expect(error).toHaveBeenCalledWith('[Vendas] store_id inválido/ausente (erro interno em loja única).');
  });
});
