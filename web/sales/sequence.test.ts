// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, STORE } from './test-fixtures';

const KEY = `kestrova:${STORE}:kestrova-sequence-ranges`;

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

function storedRange(): Record<string, unknown> {
  return JSON.parse(localStorage.getItem(KEY)!)[`${STORE}:venda`];
}

describe('number blocks', () => {
  it('gives a new store the block 1 to 100 and the number 1, then 2', async () => {
    const { sales } = await freshSales();
    const range = sales.allocateSequenceRange('venda', STORE, 100);
    expect(range).toMatchObject({ entity: 'venda', storeId: STORE, start: 1, end: 100, next: 1 });
    expect(typeof range!.allocatedAt).toBe('string');
    expect(sales.consumeSequenceNumber('venda', STORE)).toBe(1);
    expect(sales.consumeSequenceNumber('venda', STORE)).toBe(2);
    expect(storedRange()).toMatchObject({ start: 1, end: 100, next: 3 });
  });

  it('continues after an exhausted block with the next 100, whatever block size was asked before', async () => {
    const { sales } = await freshSales();
    sales.allocateSequenceRange('venda', STORE, 5);
    for (let n = 1; n <= 5; n++) expect(sales.consumeSequenceNumber('venda', STORE)).toBe(n);
    expect(sales.consumeSequenceNumber('venda', STORE)).toBe(6);
    expect(storedRange()).toMatchObject({ start: 6, end: 105, next: 7 });
  });

  it('keeps a block whose next equals its end usable, and exhausts it with one consume', async () => {
    const { sales } = await freshSales();
    localStorage.setItem(
      KEY,
      JSON.stringify({ [`${STORE}:venda`]: { entity: 'venda', storeId: STORE, start: 1, end: 100, next: 100, deviceId: '', allocatedAt: 'x' } }),
    );
    expect(sales.allocateSequenceRange('venda', STORE)).toMatchObject({ start: 1, next: 100 });
    expect(sales.consumeSequenceNumber('venda', STORE)).toBe(100);
    expect(sales.allocateSequenceRange('venda', STORE)).toMatchObject({ start: 101, end: 200, next: 101 });
  });

  it('keeps kinds apart: sales and service orders count on their own', async () => {
    const { sales } = await freshSales();
    expect(sales.consumeSequenceNumber('venda', STORE)).toBe(1);
    expect(sales.consumeSequenceNumber('os', STORE)).toBe(1);
    expect(sales.consumeSequenceNumber('venda', STORE)).toBe(2);
  });

  it('falls back to the active store for an invalid store id, and answers null with no valid store', async () => {
    const { sales } = await freshSales();
    expect(sales.consumeSequenceNumber('venda', 'loja-1')).toBe(1);
    localStorage.clear();
    delete (globalThis as Record<string, unknown>).__KESTROVA_SINGLE_STORE_ID;
    vi.spyOn(globalThis.crypto, 'randomUUID').mockImplementation(() => 'not-a-uuid' as `${string}-${string}-${string}-${string}-${string}`);
    expect(sales.allocateSequenceRange('venda', 'loja-1')).toBeNull();
    expect(sales.consumeSequenceNumber('venda', 'loja-1')).toBeNull();
    expect(console.error).toHaveBeenCalledWith(
      expect.stringContaining('[SequenceRange] ⚠️ Store ID inválido para venda. Não é possível consumir número.'),
    );
  });

  it('answers null, never a number it would hand out again, when the write-back fails', async () => {
    const { sales } = await freshSales();
    expect(sales.consumeSequenceNumber('venda', STORE)).toBe(1);
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw Object.assign(new Error('full'), { name: 'QuotaExceededError' });
    });
    expect(sales.consumeSequenceNumber('venda', STORE)).toBeNull();
    setItem.mockRestore();
    expect(sales.consumeSequenceNumber('venda', STORE)).toBe(2);
  });

  it('reads an unparsable map as empty and starts again at 1', async () => {
    const { sales } = await freshSales();
    localStorage.setItem(KEY, '{not json');
    expect(sales.consumeSequenceNumber('venda', STORE)).toBe(1);
  });
});

describe('number texts', () => {
  it.each<[number, number | undefined, string]>([
    [1, undefined, '0001'],
    [123, undefined, '0123'],
    [10000, undefined, '10000'],
    [10250, undefined, '10250'],
    [7, 6, '000007'],
  ])('formats %s (width %s) as %s', async (n, width, text) => {
    const { sales } = await freshSales();
    expect(width === undefined ? sales.formatSequenceNumber(n) : sales.formatSequenceNumber(n, width)).toBe(text);
  });

  it.each<[number, string]>([
    [0.123456789, 'PEND-4FZZ'],
    [0.5, 'PEND-I000'],
    [0, 'PEND-0000'],
  ])('a random fraction of %s gives the pending number %s, always 4 characters', async (fraction, text) => {
    const { sales } = await freshSales();
    vi.spyOn(Math, 'random').mockReturnValue(fraction);
    expect(sales.makePendingNumber()).toBe(text);
  });
});

describe('display order of sales', () => {
  it('puts pending sales first (newest first), then numbers downwards, then sales without a number', async () => {
    const { sales } = await freshSales();
    const list = [
      { id: 'none', data: '2026-01-05T00:00:00.000Z' },
      { id: 'n10', numero_venda_num: 10, number_status: 'final' as const, data: '2026-01-01T00:00:00.000Z' },
      { id: 'p-old', number_status: 'pending' as const, data: '2026-01-01T00:00:00.000Z' },
      { id: 'n12', numero_venda_num: 12, number_status: 'final' as const, data: '2026-01-03T00:00:00.000Z' },
      { id: 'p-new', number_status: 'pending' as const, data: '2026-01-09T00:00:00.000Z' },
      { id: 'n11', numero_venda_num: 11, number_status: 'final' as const, data: '2026-01-02T00:00:00.000Z' },
    ];
    const copy = list.slice();
    expect(sales.ordenarVendas(list).map((v) => v.id)).toEqual(['p-new', 'p-old', 'n12', 'n11', 'n10', 'none']);
    expect(list).toEqual(copy);
  });
});
