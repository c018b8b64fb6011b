// The sales view kept by the program against the list a page would compute
// from the collection (valid sales, display order, pending count), after
// writes through the real repository over the Node double.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, linha, ordenarVendas } from '../test-support/sales-fixtures';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
});

function venda(id: string, extra: Record<string, unknown> = {}): { id: string } & Record<string, unknown> {
  return {
    id,
    total: 20,
    itens: [linha('p1', 2, 10)],
    formaPagamento: 'pix',
    vendedor: 'Ana',
    data: '2026-03-02T12:00:00.000Z',
    numero_venda: `V${id}`,
    numero_venda_num: 1,
    ...extra,
  };
}

type Step = ['upsert', { id: string } & Record<string, unknown>] | ['remove', string];

describe('the sales view equals the list computed from the collection', () => {
  it.each<[string, Step[]]>([
    [
      'creates with equal numbers and dates keep a stable order by id',
      [
        ['upsert', venda('b')],
        ['upsert', venda('a')],
        ['upsert', venda('c', { numero_venda_num: 2 })],
      ],
    ],
    [
      'an edit that renumbers a sale moves it',
      [
        ['upsert', venda('a', { numero_venda_num: 5 })],
        ['upsert', venda('b', { numero_venda_num: 7 })],
        ['upsert', venda('a', { numero_venda_num: 9 })],
      ],
    ],
    [
      'a pending sale goes first and leaves the count when paid',
      [
        ['upsert', venda('a', { numero_venda_num: 3 })],
        ['upsert', venda('p', { number_status: 'pending', status_pagamento: 'pendente' })],
        ['upsert', venda('p', { numero_venda_num: 4 })],
      ],
    ],
    [
      'a sale edited into an invalid one leaves the view, and a deletion too',
      [
        ['upsert', venda('a')],
        ['upsert', venda('b', { status_pagamento: 'pendente' })],
        ['upsert', venda('a', { total: 'x' })],
        ['remove', 'b'],
      ],
    ],
  ])('%s', async (_name, steps) => {
    const { data, sales } = await freshSales();
    await sales.listarVendasAsync();
    sales.vendasPorNumero.warm();
    for (const [op, arg] of steps) {
      if (op === 'upsert') await data.vendasRepo.upsert(arg as { id: string });
      else await data.vendasRepo.remove(arg);
      const esperado = ordenarVendas(sales.listarVendas());
      expect(sales.vendasPorNumero.list().map((v) => v.id)).toEqual(esperado.map((v) => v.id));
      expect(sales.vendasPorNumero.fold('pendentes').n).toBe(esperado.filter(sales.vendaComPendencia).length);
    }
  });

  it('a search finds a sale by its customer in any case, and forgets it once the name changes', async () => {
    const { data, sales } = await freshSales();
    await sales.listarVendasAsync();
    await data.vendasRepo.upsert(venda('a', { clienteNome: 'Joana Prado' }));
    expect(sales.vendasPorNumero.search('PRADO').map((v) => v.id)).toEqual(['a']);
    await data.vendasRepo.upsert(venda('a', { clienteNome: 'Joana Lima' }));
    expect(sales.vendasPorNumero.search('prado')).toEqual([]);
  });
});
