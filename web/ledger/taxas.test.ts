// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, STORE } from '../test-support/sales-fixtures';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

const row = (forma: string, parcelas: number, pct: number, extra: Record<string, unknown> = {}) => ({
  id: `s-${forma}-${parcelas}-${pct}`,
  store_id: STORE,
  forma_pagamento: forma,
  parcelas,
  taxa_percentual: pct,
  taxa_fixa: 0,
  ativo: true,
  ...extra,
});

async function withRows(rows: Array<Record<string, unknown>>) {
  const world = await freshSales();
  for (const r of rows) await world.data.taxasPagamentoRepo.upsert(r as { id: string });
  await world.data.taxasPagamentoRepo.listAsync();
  return world;
}

describe('looking up a fee', () => {
  it.each<[string, Array<Record<string, unknown>>, number, string, number, { id: string; fee: number; final?: number }]>([
    ['no rows: credit 3x takes the default 8.99 %', [], 100, 'credito', 3, { id: 'default-credito-3', fee: 8.99 }],
    ['no rows: debit of 200 costs 3.32', [], 200, 'debito', 1, { id: 'default-debito-1', fee: 3.32, final: 196.68 }],
    ['no rows: cartao has no default and costs 0', [], 100, 'cartao', 1, { id: 'fallback-cartao-1', fee: 0 }],
    ['no rows: boleto costs 0', [], 100, 'boleto', 1, { id: 'fallback-boleto-1', fee: 0 }],
    ['no rows: debit in 2x costs 0', [], 100, 'debito', 2, { id: 'fallback-debito-2', fee: 0 }],
    ['a stored pix 1x serves pix 4x', [row('pix', 1, 0.99)], 100, 'pix', 4, { id: 's-pix-1-0.99', fee: 0.99 }],
    ['a stored credit 1x never serves credit 4x', [row('credito', 1, 2)], 100, 'credito', 4, { id: 'default-credito-4', fee: 9.99 }],
    ['an inactive stored row is passed over', [row('debito', 1, 5, { ativo: false })], 100, 'debito', 1, { id: 'default-debito-1', fee: 1.66 }],
    [
      'a fixed 0.50 on debit adds to the percentage',
      [row('debito', 1, 1.66, { taxa_fixa: 0.5 })],
      100,
      'debito',
      1,
      { id: 's-debito-1-1.66', fee: 2.16 },
    ],
  ])('%s', async (_case, rows, valor, forma, parcelas, want) => {
    const { finance } = await withRows(rows);
    expect(finance.getTaxaPagamento(forma, parcelas, STORE)).toMatchObject({ id: want.id, store_id: STORE });
    const fee = finance.calcularTaxa(valor, forma, parcelas, STORE);
    expect(fee.valorTaxa).toBeCloseTo(want.fee, 9);
    if (want.final !== undefined) expect(fee.valorFinal).toBeCloseTo(want.final, 9);
    expect(finance.calcularTaxaCartao(valor, forma, parcelas, STORE).taxa_valor).toBeCloseTo(want.fee, 9);
  });

  it('splits the instalment interest from the 1x fee: 1000 credit 6x is 119.9 with 80.4 interest, 1x has none', async () => {
    const { finance } = await withRows([]);
    const six = finance.calcularTaxaDetalhada(1000, 'credito', 6, STORE);
    expect(six.taxa_total).toBeCloseTo(119.9, 9);
    expect(six.juros_parcelamento).toBeCloseTo(80.4, 9);
    expect(six).toMatchObject({ taxa_percentual: 11.99, taxa_fixa: 0, parcelas: 6 });
    expect(finance.calcularTaxaDetalhada(1000, 'credito', 1, STORE).juros_parcelamento).toBe(0);
  });
});

describe('saving a fee row', () => {
  it.each<[string, Record<string, unknown>, string]>([
    ['13 instalments', { parcelas: 13 }, 'Parcelas deve estar entre 1 e 12'],
    ['a rate of 100.5', { taxa_percentual: 100.5 }, 'Taxa percentual deve estar entre 0 e 100'],
    ['a fixed fee of -1', { taxa_fixa: -1 }, 'Taxa fixa não pode ser negativa'],
    ['no method', { forma_pagamento: '' }, 'forma_pagamento é obrigatório'],
  ])('refuses %s and stores nothing', async (_case, patch, message) => {
    const { finance, data } = await withRows([]);
    const input = { forma_pagamento: 'credito', parcelas: 2, taxa_percentual: 5, taxa_fixa: 0, ativo: true, ...patch };
    expect(await finance.salvarTaxaPagamento(input as never)).toBeNull();
    expect(console.error).toHaveBeenCalledWith(expect.stringContaining(message));
    expect(await data.taxasPagamentoRepo.listAsync()).toEqual([]);
  });

  it('fires the change event on the first save of a pair only, and an update keeps the first created_at', async () => {
    const { finance, data } = await withRows([]);
    let fired = 0;
    window.addEventListener('kestrova-taxas-updated', () => (fired += 1));
    const input = { forma_pagamento: 'credito', parcelas: 2, taxa_percentual: 5, taxa_fixa: 0, ativo: true };
    const first = await finance.salvarTaxaPagamento(input);
    expect(fired).toBe(1);
    const second = await finance.salvarTaxaPagamento({ ...input, taxa_percentual: 6 });
    expect(fired).toBe(1);
    expect(second).toMatchObject({ id: first!.id, taxa_percentual: 6, created_at: first!.created_at, store_id: STORE });
    const byId = await finance.salvarTaxaPagamento({ ...input, id: first!.id, taxa_percentual: 7 });
    expect(byId!.created_at).toBe(first!.created_at);
    expect((await data.taxasPagamentoRepo.listAsync()).length).toBe(1);
    expect(finance.calcularTaxa(100, 'credito', 2, STORE).percentual).toBe(7);
  });

  it('seeds the sixteen default rows only into an empty collection', async () => {
    const { finance, data } = await withRows([]);
    await finance.inicializarTaxasPadrao(STORE);
    const rows = await data.taxasPagamentoRepo.listAsync();
    expect(rows.length).toBe(16);
    expect(finance.getTaxaPagamento('credito', 10, STORE).id).not.toMatch(/^default-/);

    const other = await withRows([row('debito', 1, 2)]);
    await other.finance.inicializarTaxasPadrao(STORE);
    expect((await other.data.taxasPagamentoRepo.listAsync()).length).toBe(1);
  });
});
