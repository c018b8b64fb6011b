// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, STORE } from '../test-support/sales-fixtures';
import { categoriaEstorno, isMovimentacaoEstorno, tipoEstorno } from './estornos';
import type { Movimentacao } from './types';
import { isMovimentacaoAutomaticaAtiva } from '../test-support/finance-reference';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

const SALE = 'venda-0000-abcdef';
const failInserts = (cmd: string, args: Record<string, unknown>) => cmd === 'sql|execute' && String(args.query).startsWith('INSERT INTO records');

describe('recognising reversals', () => {
  it.each<[string, Partial<Movimentacao>, boolean]>([
    ['origin estorno', { origem_tipo: 'estorno' }, true],
    ['a category with estorno in any case', { categoria: 'estorno_venda' }, true],
    ['a category starting CANCELA_', { categoria: 'CANCELA_DEVOLUCAO' }, true],
    ['a hand entry whose description holds Estorno', { origem_tipo: 'manual', descricao: 'Estorno do cliente' }, true],
    ['a sale posting', { origem_tipo: 'venda', categoria: 'venda', descricao: 'Venda #0001' }, false],
    ['a category that only contains CANCELA_ later', { categoria: 'X_CANCELA_Y' }, false],
  ])('%s is a reversal: %s', (_name, mov, expected) => {
    expect(isMovimentacaoEstorno(mov)).toBe(expected);
  });

  it.each<[Partial<Movimentacao>, string | undefined, string]>([
    [{ tipo: 'taxa_cartao', origem_tipo: 'venda' }, 'venda', 'ESTORNO_TAXA_CARTAO'],
    [{ tipo: 'saida', categoria: 'Taxa maquininha' }, undefined, 'ESTORNO_TAXA_CARTAO'],
    [{ tipo: 'servico' }, 'ordem_servico', 'ESTORNO_OS'],
    [{ tipo: 'venda', origem_tipo: 'venda' }, undefined, 'ESTORNO_VENDA'],
    [{ tipo: 'entrada' }, 'cobranca', 'ESTORNO_COBRANCA'],
    [{ tipo: 'saida' }, 'devolucao', 'CANCELA_DEVOLUCAO'],
    [{ tipo: 'entrada' }, 'manual', 'ESTORNO_MANUAL'],
    [{ tipo: 'venda_usado' }, 'venda_usado', 'ESTORNO_VENDA_USADO'],
    [{ tipo: 'entrada' }, undefined, 'ESTORNO_DOC'],
  ])('the reversal category of %j from origin %s is %s', (source, origem, categoria) => {
    expect(categoriaEstorno(source as Movimentacao, origem)).toBe(categoria);
  });

  it('reverses an entry kind by a saida and an exit kind by an entrada', () => {
    expect(tipoEstorno({ tipo: 'venda' })).toBe('saida');
    expect(tipoEstorno({ tipo: 'taxa_cartao' })).toBe('entrada');
    expect(tipoEstorno({ tipo: 'compra_usado' })).toBe('entrada');
  });
});

describe('mirror reversals of a document', () => {
  async function postedSale() {
    const world = await freshSales();
    const { finance } = world;
    const venda = await finance.criarMovimentacao('venda', 100, 'Ana', 'Venda #0001', {
      origem_tipo: 'venda',
      origem_id: SALE,
      categoria: 'venda',
      forma_pagamento: 'credito',
    });
    const taxa = await finance.criarMovimentacao('taxa_cartao', 3, 'Ana', 'Taxa cartão - Venda #0001', {
      origem_tipo: 'venda',
      origem_id: SALE,
      categoria: 'taxa_cartao',
      forma_pagamento: 'credito',
    });
    return { ...world, venda: venda!, taxa: taxa! };
  }

  it('mirrors a sale and its fee once: a saida ESTORNO_VENDA and an entrada ESTORNO_TAXA_CARTAO, then skips both', async () => {
    const { finance, venda, taxa } = await postedSale();
    expect(await finance.criarEstornosEspelhoPorOrigem('venda', SALE, 'Bia')).toEqual({ created: 2, skipped: 0, failed: 0, sourceCount: 2 });
    const estornos = (await finance.listarMovimentacoesAsync()).filter((m) => m.origem_tipo === 'estorno');
    expect(estornos).toEqual([
      expect.objectContaining({
        tipo: 'saida',
        valor: 100,
        responsavel: 'Bia',
        origem_id: SALE,
        categoria: 'ESTORNO_VENDA',
        forma_pagamento: 'credito',
        descricao: `🔄 Estorno - Reversão de venda (abcdef) (Ref:mov:${venda.id})`,
      }),
      expect.objectContaining({
        tipo: 'entrada',
        valor: 3,
        origem_id: SALE,
        categoria: 'ESTORNO_TAXA_CARTAO',
        descricao: `🔄 Estorno - Reversão de venda (abcdef) (Ref:mov:${taxa.id})`,
      }),
    ]);
    const ledger = await finance.listarMovimentacoesAsync();
    expect(finance.isMovimentacaoEstornada(venda, ledger)).toBe(true);
    expect(isMovimentacaoAutomaticaAtiva(venda, ledger)).toBe(false);
    expect(await finance.criarEstornosEspelhoPorOrigem('venda', SALE)).toEqual({ created: 0, skipped: 2, failed: 0, sourceCount: 2 });
  });

  it('counts a source of value 0 as skipped and a write that fails as failed', async () => {
    const { finance, faults } = await postedSale();
    await finance.criarMovimentacao('venda', 0, 'Ana', 'zero', { origem_tipo: 'venda', origem_id: SALE, categoria: 'venda' });
    faults.fail(failInserts, 'disk full', 1);
    const r = await finance.criarEstornosEspelhoPorOrigem('venda', SALE, 'Bia', '  Venda #0001 deletada  ');
    expect(r).toEqual({ created: 1, skipped: 1, failed: 1, sourceCount: 3 });
    const estorno = (await finance.listarMovimentacoesAsync()).find((m) => m.origem_tipo === 'estorno');
    expect(estorno!.descricao).toMatch(/^🔄 Estorno - Venda #0001 deletada \(Ref:mov:/);
  });

  it('reads a ledger that has not loaded yet instead of taking it for empty', async () => {
    const { data, finance } = await freshSales();
    const db = await data.openStoreDatabase(STORE);
    const row = { id: 'm1', tipo: 'venda', valor: 10, responsavel: 'A', data: 'x', origem_tipo: 'venda', origem_id: SALE, categoria: 'venda' };
    await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', ['finance::m1', 'finance', 'm1', JSON.stringify(row), 1]);
    expect(await finance.criarEstornosEspelhoPorOrigem('venda', SALE)).toEqual({ created: 1, skipped: 0, failed: 0, sourceCount: 1 });
  });
});

describe('mirror reversal of one movement', () => {
  it('writes the reverse with the default motive, the source id as origin id and the manual category for a source without origin', async () => {
    const { finance } = await freshSales();
    const source = await finance.criarMovimentacao('entrada', 40, 'Ana', 'avulsa');
    expect(await finance.criarEstornoEspelhoDeMovimentacao(source!)).toBe(true);
    const estorno = (await finance.listarMovimentacoesAsync()).find((m) => m.origem_tipo === 'estorno');
    expect(estorno).toMatchObject({
      tipo: 'saida',
      valor: 40,
      responsavel: 'Sistema',
      origem_id: source!.id,
      categoria: 'ESTORNO_MANUAL',
      descricao: `🔄 Estorno - Reversão de lançamento (${source!.id.slice(-6)}) (Ref:mov:${source!.id})`,
    });
    expect(await finance.criarEstornoEspelhoDeMovimentacao(source!)).toBe(false);
    expect(await finance.criarEstornoEspelhoDeMovimentacao(estorno!)).toBe(false);
  });

  it('refuses a source without id or of value 0', async () => {
    const { finance } = await freshSales();
    const zero = await finance.criarMovimentacao('entrada', 0, 'Ana');
    expect(await finance.criarEstornoEspelhoDeMovimentacao(zero!)).toBe(false);
    expect(await finance.criarEstornoEspelhoDeMovimentacao({ ...zero!, id: '' })).toBe(false);
    expect(await finance.listarMovimentacoesAsync()).toHaveLength(1);
  });
});

describe('fallback reversal', () => {
  it('is written at most once per category and document, with its marker', async () => {
    const { finance } = await freshSales();
    for (let i = 0; i < 3; i++) {
      expect(await finance.criarEstornoFallback(SALE, 'Bia', 'saida', -50, 'ESTORNO_VENDA', '🔄 Estorno - Venda #0007 (fallback)')).toBe(true);
    }
    const ledger = await finance.listarMovimentacoesAsync();
    expect(ledger).toEqual([
      expect.objectContaining({
        tipo: 'saida',
        valor: 50,
        origem_tipo: 'estorno',
        origem_id: SALE,
        categoria: 'ESTORNO_VENDA',
        descricao: `🔄 Estorno - Venda #0007 (fallback) (Ref:fallback:ESTORNO_VENDA:${SALE})`,
        storeId: STORE,
      }),
    ]);
    expect(ledger[0]).not.toHaveProperty('forma_pagamento');
  });

  it('writes nothing for an amount of 0 and answers false when the write fails', async () => {
    const { finance, faults } = await freshSales();
    expect(await finance.criarEstornoFallback(SALE, 'Bia', 'saida', 0, 'ESTORNO_VENDA', 'x')).toBe(true);
    faults.fail(failInserts, 'disk full');
    expect(await finance.criarEstornoFallback(SALE, 'Bia', 'saida', 10, 'ESTORNO_VENDA', 'x')).toBe(false);
    expect(await finance.listarMovimentacoesAsync()).toEqual([]);
  });
});
