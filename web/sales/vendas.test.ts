// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sqlCall } from '../test-support/data-faults';
import { freshSales, linha, STORE } from '../test-support/sales-fixtures';
import { isValidVenda } from './vendas';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function vendaValida(extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: 'v1',
    total: 20,
    itens: [linha('p1', 2, 10)],
    formaPagamento: 'pix',
    vendedor: 'Ana',
    data: '2026-03-02T12:00:00.000Z',
    ...extra,
  };
}

describe('the validity of a stored sale', () => {
  it.each<[string, Record<string, unknown>, boolean]>([
    ['a complete sale', vendaValida(), true],
    [
      'a manual line without product id',
      vendaValida({ itens: [{ produtoNome: 'Capa', quantidade: 1, precoUnitario: 5, subtotal: 5, isManual: true }] }),
      true,
    ],
    ['a catalogue line without product id', vendaValida({ itens: [{ produtoNome: 'Capa', quantidade: 1, precoUnitario: 5, subtotal: 5 }] }), false],
    ['a line of quantity 0', vendaValida({ itens: [linha('p1', 0, 10)] }), false],
    ['a negative price', vendaValida({ itens: [linha('p1', 1, -1)] }), false],
    ['a NaN quantity', vendaValida({ itens: [linha('p1', Number.NaN, 10)] }), false],
    ['an infinite subtotal', vendaValida({ itens: [{ ...linha('p1', 1, 10), subtotal: Infinity }] }), false],
    ['an unknown payment method', vendaValida({ formaPagamento: 'cheque' }), false],
    ['a negative discount', vendaValida({ desconto: -1 }), false],
    ['a numeric customer name', vendaValida({ clienteNome: 3 }), false],
    ['a missing date', vendaValida({ data: undefined }), false],
    ['a negative total', vendaValida({ total: -0.01 }), false],
  ])('%s is valid: %s', (_name, venda, valid) => {
    expect(isValidVenda(venda)).toBe(valid);
  });
});

describe('listing sales', () => {
  it('listarVendasAsync waits for the load and leaves out invalid rows', async () => {
    const { data, sales } = await freshSales();
    const db = await data.openStoreDatabase(STORE);
    const rows = [vendaValida(), { id: 'v2', total: 'x' }, vendaValida({ id: 'v3' })];
    for (const [i, row] of rows.entries()) {
      await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', [`sales::${row.id}`, 'sales', row.id, JSON.stringify(row), i]);
    }
    expect(sales.listarVendas()).toEqual([]);
    expect((await sales.listarVendasAsync()).map((v) => v.id)).toEqual(['v1', 'v3']);
    expect(sales.listarVendas().map((v) => v.id)).toEqual(['v1', 'v3']);
  });

  it('listarVendasAsync answers the records at hand when the load fails instead of rejecting', async () => {
    const { faults, sales } = await freshSales();
    localStorage.setItem(`kestrova:${STORE}:sales:fallback-snapshot`, JSON.stringify([vendaValida()]));
    faults.fail(sqlCall('sql|select', /FROM records WHERE tableKey/), 'disk I/O error');
    await expect(sales.listarVendasAsync()).resolves.toMatchObject([{ id: 'v1' }]);
  });
});
