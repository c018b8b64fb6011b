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

function produto(id: string, extra: Record<string, unknown> = {}): { id: string } & Record<string, unknown> {
  return { id, nome: `Produto ${id}`, preco: 10, estoque: 1, ativo: true, ...extra };
}

describe('the catalogue view equals the valid products in the order the collection keeps them', () => {
  it.each<[string, Step[]]>([
    [
      'creates keep the order they were made in, not the ids',
      [
        ['upsert', produto('b')],
        ['upsert', produto('a', { ativo: false })],
        ['upsert', produto('c')],
      ],
    ],
    [
      'an edit keeps its place, one that deactivates a product too',
      [
        ['upsert', produto('a')],
        ['upsert', produto('b')],
        ['upsert', produto('a', { nome: 'Película Azul', ativo: false })],
      ],
    ],
    [
      'a product edited into an invalid one leaves, and comes back at its place once fixed',
      [
        ['upsert', produto('a')],
        ['upsert', produto('b', { codigoBarras: '7891234567895' })],
        ['upsert', produto('c')],
        ['upsert', produto('b', { preco: -1 })],
        ['upsert', produto('b', { marca: 'Gorila' })],
      ],
    ],
    [
      'a deleted product made again goes last',
      [
        ['upsert', produto('a')],
        ['upsert', produto('b')],
        ['remove', 'a'],
        ['upsert', produto('a', { categoria: 'Capas' })],
      ],
    ],
  ])('%s', async (_name, steps) => {
    const { data, sales } = await freshSales();
    const { produtosCatalogo } = await import('./vistas');
    const { filtrarCatalogo, indexarProdutos } = await import('./catalogo');
    await sales.listarProdutosAsync();
    produtosCatalogo.warm();
    for (const [op, arg] of steps) {
      if (op === 'upsert') await data.produtosRepo.upsert(arg as { id: string });
      else await data.produtosRepo.remove(arg);
      const esperado = sales.listarProdutos();
      expect(produtosCatalogo.list().map((p) => p.id)).toEqual(esperado.map((p) => p.id));
      expect(produtosCatalogo.list()).toEqual(esperado);
      for (const busca of ['', ' PELICULA ', 'gorila', '7891', 'capas', 'zz']) {
        const achados = filtrarCatalogo(indexarProdutos(esperado), busca, 'todos');
        expect(produtosCatalogo.search(busca).map((p) => p.id)).toEqual(achados.map((p) => p.id));
      }
    }
  });
});
