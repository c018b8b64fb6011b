// @vitest-environment jsdom
// The attention centre's counts of sales with a pending matter and of active
// products without stock, as the host counts them over the record index: the
// same records the whole-list rules find, without reading either whole.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales } from '../test-support/sales-fixtures';
import { vendaComPendencia } from './vistas';
import type { Venda } from './types';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

const base = { data: '2026-06-20T10:00:00.000Z', vendedor: 'Ana', itens: [], total: 10, total_final: 10, formaPagamento: 'dinheiro' };
const venda = (id: string, extra: Record<string, unknown>) => ({ id, ...base, ...extra }) as unknown as Venda;

describe('the count of sales with a pending matter', () => {
  it.each([
    { name: 'an empty store', vendas: [] as Venda[] },
    {
      name: 'paid and numbered, unpaid, waiting for a number, and both at once',
      vendas: [
        venda('a', { status_pagamento: 'pago', numero_venda: '0001', numero_venda_num: 1, number_status: 'final' }),
        venda('b', { status_pagamento: 'pendente', numero_venda: '0002', numero_venda_num: 2, number_status: 'final' }),
        venda('c', { status_pagamento: 'pago', numero_venda: 'PEND-AB12', number_status: 'pending' }),
        venda('d', { status_pagamento: 'pendente', numero_venda: 'pend-cd34', number_status: 'pending' }),
        venda('e', { numero_venda: '0003', numero_venda_num: 3, number_status: 'final' }),
      ],
    },
  ])('counts what the sales’ own rule finds: $name', async ({ vendas }) => {
    const w = await freshSales();
    for (const v of vendas) expect(await w.data.vendasRepo.upsert(v)).not.toBeNull();
    expect(await w.data.moveStoreIndex()).toBe(true);
    const { contarVendasComPendencia, vendasComPendenciaConhecidas, PENDENCIAS_EVENT } = await import('./pendencias');
    expect(await contarVendasComPendencia()).toBe(vendas.filter(vendaComPendencia).length);
    const heard = new Promise<void>((resolve) => window.addEventListener(PENDENCIAS_EVENT, () => resolve(), { once: true }));
    expect(vendasComPendenciaConhecidas(), 'before the host answers').toBe(0);
    if (vendas.filter(vendaComPendencia).length > 0) await heard;
    else await new Promise((r) => setTimeout(r, 50));
    expect(vendasComPendenciaConhecidas()).toBe(vendas.filter(vendaComPendencia).length);
    expect(w.data.vendasRepo.isLoaded(), 'the sales are never read whole for it').toBe(false);
  });
});

const produto = (id: string, estoque: number, ativo = true) => ({ id, nome: `Produto ${id}`, preco: 10, estoque, ativo });

describe('the count of active products without stock', () => {
  it.each([
    { name: 'an empty catalogue', produtos: [] as ReturnType<typeof produto>[] },
    {
      name: 'out of stock, below zero, a fraction left, in stock, and inactive without stock',
      produtos: [
        produto('zero', 0),
        produto('neg', -2),
        produto('frac', 0.5),
        produto('ok', 7),
        produto('off', 0, false),
        produto('offneg', -1, false),
      ],
    },
  ])('counts the active ones at zero or below: $name', async ({ produtos }) => {
    const w = await freshSales();
    for (const p of produtos) expect(await w.data.produtosRepo.upsert(p)).not.toBeNull();
    expect(await w.data.moveStoreIndex()).toBe(true);
    const esperado = produtos.filter((p) => p.ativo && p.estoque <= 0).length;
    const { produtosSemEstoqueConhecidos, SEM_ESTOQUE_EVENT } = await import('./pendencias');
    const { contarProdutosSemEstoque } = await import('./janela-produtos');
    expect(await contarProdutosSemEstoque()).toBe(esperado);
    const heard = new Promise<void>((resolve) => window.addEventListener(SEM_ESTOQUE_EVENT, () => resolve(), { once: true }));
    expect(produtosSemEstoqueConhecidos(), 'before the host answers').toBe(0);
    if (esperado > 0) await heard;
    else await new Promise((r) => setTimeout(r, 50));
    expect(produtosSemEstoqueConhecidos()).toBe(esperado);
    expect(w.data.produtosRepo.isLoaded(), 'the catalogue is never read whole for it').toBe(false);
  });
});
