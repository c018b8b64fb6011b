// @vitest-environment jsdom
// Deleting a sale: stock back, postings mirrored, then the sale removed;
// each failing step puts back what the earlier ones did.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { signInAs } from '../test-support/access-fixtures';
import { freshSales, linha, type SalesWorld, produtoDe } from '../test-support/sales-fixtures';
import type { VendaInput } from './types';
import { isMovimentacaoAutomaticaAtiva } from '../test-support/finance-reference';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

const insertOf = (tableKey: string) => (cmd: string, args: Record<string, unknown>) =>
  cmd === 'sql|execute' && String(args.query).startsWith('INSERT INTO records') && (args.values as unknown[])?.[1] === tableKey;
const deleteOf = (tableKey: string) => (cmd: string, args: Record<string, unknown>) =>
  cmd === 'sql|execute' &&
  String(args.query).startsWith('DELETE FROM records WHERE pk') &&
  String((args.values as unknown[])?.[0]).startsWith(`${tableKey}::`);

interface Vendida extends SalesWorld {
  a: string;
  b: string;
  vendaId: string;
}

// Products A (5 units) and B (3 units); one card sale of 2 A and 1 B,
// posted with its fee; stock left: 3 and 2.
async function vendida(extra: Partial<VendaInput> = {}): Promise<Vendida> {
  const w = await freshSales();
  const a = produtoDe(await w.sales.criarProduto({ nome: 'Capa', preco: 10, estoque: 5 })).id;
  const b = produtoDe(await w.sales.criarProduto({ nome: 'Fone', preco: 50, estoque: 3 })).id;
  const v = await w.sales.criarVenda({
    vendedor: 'Ana',
    itens: [linha(a, 2, 10), linha(b, 1, 50)],
    formaPagamento: 'credito',
    taxa_cartao_valor: 2,
    ...extra,
  });
  if (!v.ok) throw new Error(v.motivo);
  w.faults.clear();
  return { ...w, a, b, vendaId: v.venda.id };
}

async function estoques(w: Vendida): Promise<[number, number]> {
  const produtos = await w.sales.listarProdutosAsync();
  return [produtos.find((p) => p.id === w.a)!.estoque, produtos.find((p) => p.id === w.b)!.estoque];
}

describe('deleting a sale', () => {
  it('returns the stock, mirrors the sale and fee postings with the deleting user, removes the sale and announces it', async () => {
    const w = await vendida();
    signInAs('admin', { username: 'bia@loja.com' });
    const seen: string[] = [];
    window.addEventListener('kestrova-venda-deletada', (e) => seen.push(`deletada:${(e as CustomEvent).detail.vendaId}`));
    expect(await w.sales.deletarVenda(w.vendaId)).toBe(true);
    expect(seen).toEqual([`deletada:${w.vendaId}`]);
    expect(await estoques(w)).toEqual([5, 3]);
    expect(await w.sales.listarVendasAsync()).toEqual([]);
    const estornos = (await w.finance.listarMovimentacoesAsync()).filter((m) => m.origem_tipo === 'estorno');
    expect(estornos.map((m) => [m.tipo, m.valor, m.categoria, m.responsavel, m.origem_id])).toEqual([
      ['saida', 70, 'ESTORNO_VENDA', 'bia@loja.com', w.vendaId],
      ['entrada', 2, 'ESTORNO_TAXA_CARTAO', 'bia@loja.com', w.vendaId],
    ]);
    expect(estornos[0].descricao).toMatch(/^🔄 Estorno - Venda #0001 deletada \(Ref:mov:[^)]+\)$/);
  });

  it('answers false to a second delete of the same sale while the first runs', async () => {
    const w = await vendida();
    expect(await Promise.all([w.sales.deletarVenda(w.vendaId), w.sales.deletarVenda(w.vendaId)])).toEqual([true, false]);
    expect(await estoques(w)).toEqual([5, 3]);
    expect(await w.sales.deletarVenda(w.vendaId)).toBe(false);
  });

  it('keeps the sale and undoes the stock returns when its reversals are incomplete; a later attempt skips those written', async () => {
    const w = await vendida();
    let n = 0;
    w.faults.fail((cmd, args) => insertOf('finance')(cmd, args) && ++n === 2, 'disk full');
    expect(await w.sales.deletarVenda(w.vendaId)).toBe(false);
    expect(await estoques(w)).toEqual([3, 2]);
    expect((await w.sales.listarVendasAsync()).map((v) => v.id)).toEqual([w.vendaId]);
    expect(await w.sales.deletarVenda(w.vendaId)).toBe(true);
    expect((await w.finance.listarMovimentacoesAsync()).filter((m) => m.origem_tipo === 'estorno')).toHaveLength(2);
    expect(await estoques(w)).toEqual([5, 3]);
  });

  it('removes the new reversals and undoes the stock when the sale itself cannot be removed', async () => {
    const w = await vendida();
    w.faults.fail(deleteOf('sales'), 'disk full', 1);
    expect(await w.sales.deletarVenda(w.vendaId)).toBe(false);
    expect(await estoques(w)).toEqual([3, 2]);
    expect((await w.sales.listarVendasAsync()).map((v) => v.id)).toEqual([w.vendaId]);
    const ledger = await w.finance.listarMovimentacoesAsync();
    expect(ledger.map((m) => m.tipo)).toEqual(['venda', 'taxa_cartao']);
    expect(ledger.every((m) => isMovimentacaoAutomaticaAtiva(m, ledger))).toBe(true);
  });

  it('undoes the returns already made, in reverse, when a stock return fails', async () => {
    const w = await vendida();
    let n = 0;
    w.faults.fail((cmd, args) => insertOf('products')(cmd, args) && ++n === 2, 'disk full');
    expect(await w.sales.deletarVenda(w.vendaId)).toBe(false);
    expect(await estoques(w)).toEqual([3, 2]);
    expect(await w.finance.listarMovimentacoesAsync()).toHaveLength(2);
  });

  it('returns stock relatively: units sold meanwhile by another sale stay sold', async () => {
    const w = await vendida();
    const hold = w.faults.hold(insertOf('finance'));
    const deleting = w.sales.deletarVenda(w.vendaId);
    await hold.arrived;
    await w.sales.atualizarProduto(w.a, { estoque: (await estoques(w))[0] - 1 });
    hold.release();
    expect(await deleting).toBe(true);
    expect(await estoques(w)).toEqual([4, 3]);
  });

  it('writes no reversal for a never-posted sale of total 0, and still returns the stock and removes it', async () => {
    const w = await vendida({ desconto: 100, desconto_tipo: 'percentual', taxa_cartao_valor: 0 });
    expect(await w.finance.listarMovimentacoesAsync()).toEqual([]);
    expect(await w.sales.deletarVenda(w.vendaId)).toBe(true);
    expect(await w.finance.listarMovimentacoesAsync()).toEqual([]);
    expect(await estoques(w)).toEqual([5, 3]);
  });

  it('writes one fallback reversal for a paid sale stored without postings, and none for an unpaid one', async () => {
    const w = await vendida({ status_pagamento: 'pendente' });
    expect(await w.sales.deletarVenda(w.vendaId)).toBe(true);
    expect(await w.finance.listarMovimentacoesAsync()).toEqual([]);
    // stored by an older version: no status (so paid), no postings, no lines
    const legado = { id: 'legado-123456', data: 'x', vendedor: 'Ana', itens: [], total: 80, formaPagamento: 'dinheiro' };
    await w.data.vendasRepo.upsert(legado);
    expect(await w.sales.deletarVenda('legado-123456')).toBe(true);
    expect(await w.sales.deletarVenda('legado-123456')).toBe(false);
    expect(await w.finance.listarMovimentacoesAsync()).toEqual([
      expect.objectContaining({
        tipo: 'saida',
        valor: 80,
        origem_tipo: 'estorno',
        origem_id: 'legado-123456',
        categoria: 'ESTORNO_VENDA',
        descricao: '🔄 Estorno - Venda #123456 (fallback) (Ref:fallback:ESTORNO_VENDA:legado-123456)',
        // no session: the legacy single user's name
        responsavel: 'Usuário',
      }),
    ]);
  });

  it.each<[string, (w: Vendida) => Promise<unknown>]>([['its catalogue product was deleted', (w) => w.sales.deletarProduto(w.b)]])(
    'refuses when %s, changing nothing',
    async (_name, change) => {
      const w = await vendida();
      await change(w);
      expect(await w.sales.deletarVenda(w.vendaId)).toBe(false);
      expect((await w.sales.listarVendasAsync()).map((v) => v.id)).toEqual([w.vendaId]);
      expect((await w.sales.listarProdutosAsync()).find((p) => p.id === w.a)!.estoque).toBe(3);
    },
  );

  it('answers false for an unknown sale', async () => {
    const w = await vendida();
    expect(await w.sales.deletarVenda('nope')).toBe(false);
  });
});
