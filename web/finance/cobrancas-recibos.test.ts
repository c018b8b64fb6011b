// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, STORE } from '../test-support/sales-fixtures';
import type { Movimentacao } from '../ledger/types';
import type { Cobranca, CobrancaResult } from './cobrancas';
import type { Recibo, ReciboResult } from './recibos';

vi.setConfig({ testTimeout: 30_000 });

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

const failInserts = (cmd: string, args: Record<string, unknown>) => cmd === 'sql|execute' && String(args.query).startsWith('INSERT INTO records');

const resumo = (ledger: Movimentacao[]) => ledger.map((m) => [m.tipo, m.valor, m.categoria, m.origem_tipo]);

function cob(r: CobrancaResult): Cobranca {
  if (!r.ok) throw new Error(r.motivo);
  return r.cobranca;
}
function rec(r: ReciboResult): Recibo {
  if (!r.ok) throw new Error(r.motivo);
  return r.recibo;
}

const FALHA_SALVAR = { ok: false, motivo: 'Falha ao salvar cobrança. Nenhuma alteração foi confirmada no financeiro local.' };
const FALHA_RECIBO = { ok: false, motivo: 'Falha ao gerar recibo. Nada foi registrado.' };

const cobranca = (extra: Record<string, unknown> = {}) => ({
  clienteId: 'c1',
  clienteNome: 'Maria',
  descricao: 'Conserto',
  valor: 50,
  vencimento: '2026-03-15',
  status: 'pendente',
  ...extra,
});

describe('receivables', () => {
  it('posts one entry when created paid, once however often it is marked paid, mirrors it on leaving paga and clears the payment fields', async () => {
    const { finance } = await freshSales();
    const c = cob(await finance.criarCobranca(cobranca({ status: 'paga', formaPagamento: 'pix', dataPagamento: '2026-03-02T10:00:00.000Z' })));
    expect(c).toMatchObject({ status: 'paga', storeId: STORE });
    expect(resumo(await finance.listarMovimentacoesAsync())).toEqual([['entrada', 50, 'recebimento_cobranca', 'cobranca']]);
    expect((await finance.listarMovimentacoesAsync())[0].descricao).toBe('Recebimento de cobrança - Conserto (Cliente: Maria)');
    expect(cob(await finance.atualizarCobranca(c.id, { status: 'paga', dataPagamento: '2026-03-03T10:00:00.000Z' }))).toMatchObject({
      dataPagamento: '2026-03-03T10:00:00.000Z',
    });
    expect(await finance.listarMovimentacoesAsync()).toHaveLength(1);
    const back = cob(
      await finance.atualizarCobranca(c.id, {
        status: 'pendente',
        formaPagamento: undefined,
        dataPagamento: undefined,
        observacoes: undefined,
      }),
    );
    expect(back).not.toHaveProperty('formaPagamento');
    expect(back).not.toHaveProperty('dataPagamento');
    const ledger = await finance.listarMovimentacoesAsync();
    expect(resumo(ledger)[1]).toEqual(['saida', 50, 'ESTORNO_COBRANCA', 'estorno']);
    expect(ledger[1].descricao).toContain('Cobrança voltou de PAGA');
    // paid again: a new entry, the first one being mirrored
    await finance.atualizarCobranca(c.id, { status: 'paga', formaPagamento: 'dinheiro' });
    expect(resumo(await finance.listarMovimentacoesAsync())).toHaveLength(3);
    // the cleared fields stay absent after a restart of the collection
    const { cobrancasRepo } = await import('../data');
    expect(((await cobrancasRepo.listAsync()) as Array<Record<string, unknown>>)[0]).toMatchObject({ status: 'paga', formaPagamento: 'dinheiro' });
  });

  it('keeps the stored row and answers the failure when the entry of a newly paid receivable cannot be written', async () => {
    const { finance, faults } = await freshSales();
    const c = cob(await finance.criarCobranca(cobranca()));
    await finance.listarMovimentacoesAsync();
    // the receivable's save goes through, the ledger insert fails
    let inserts = 0;
    faults.fail((cmd, args) => failInserts(cmd, args) && ++inserts === 2, 'disk full');
    expect(await finance.atualizarCobranca(c.id, { status: 'paga', formaPagamento: 'pix' })).toEqual(FALHA_SALVAR);
    expect(finance.listarCobrancas()[0]).toMatchObject({ status: 'pendente' });
    expect(await finance.listarMovimentacoesAsync()).toEqual([]);
  });

  it('removes a receivable created paid whose entry cannot be written', async () => {
    const { finance, faults } = await freshSales();
    await finance.listarMovimentacoesAsync();
    let inserts = 0;
    faults.fail((cmd, args) => failInserts(cmd, args) && ++inserts === 2, 'disk full');
    expect(await finance.criarCobranca(cobranca({ status: 'paga', formaPagamento: 'pix' }))).toEqual({
      ok: false,
      motivo: 'Falha ao criar cobrança. O registro não foi persistido no banco local.',
    });
    expect(finance.listarCobrancas()).toEqual([]);
  });

  it('keeps a receivable paid, with its entry live, when leaving paga cannot write the mirror', async () => {
    const { finance, faults } = await freshSales();
    const c = cob(await finance.criarCobranca(cobranca({ status: 'paga', formaPagamento: 'pix' })));
    let inserts = 0;
    faults.fail((cmd, args) => failInserts(cmd, args) && ++inserts === 2, 'disk full');
    expect(await finance.atualizarCobranca(c.id, { status: 'cancelada', formaPagamento: undefined })).toEqual(FALHA_SALVAR);
    expect(finance.listarCobrancas()[0]).toMatchObject({ status: 'paga', formaPagamento: 'pix' });
    expect(await finance.listarMovimentacoesAsync()).toHaveLength(1);
  });

  it.each<[string, Record<string, unknown>, boolean, Array<unknown[]>]>([
    [
      'a paid receivable with its entry is mirrored, then removed',
      { status: 'paga', formaPagamento: 'pix' },
      true,
      [
        ['entrada', 50, 'recebimento_cobranca', 'cobranca'],
        ['saida', 50, 'ESTORNO_COBRANCA', 'estorno'],
      ],
    ],
    ['a pending receivable is removed without ledger writes', {}, false, []],
  ])('deleting: %s', async (_name, extra, postFirst, expected) => {
    const { finance } = await freshSales();
    const c = cob(await finance.criarCobranca(cobranca(extra)));
    expect((await finance.listarMovimentacoesAsync()).length > 0).toBe(postFirst);
    expect(await finance.deletarCobranca(c.id)).toBe(true);
    expect(resumo(await finance.listarMovimentacoesAsync())).toEqual(expected);
    expect(finance.listarCobrancas()).toEqual([]);
    expect(await finance.deletarCobranca(c.id)).toBe(false);
  });

  it('writes one fallback saida when a paid receivable without entry is deleted, and keeps it when the fallback fails', async () => {
    const { finance, faults } = await freshSales();
    const { cobrancasRepo } = await import('../data');
    await cobrancasRepo.upsert({ ...cobranca({ status: 'paga' }), id: 'cob-1', dataCriacao: '2026-03-01T00:00:00.000Z', storeId: STORE });
    await finance.listarMovimentacoesAsync();
    faults.fail(failInserts, 'disk full', 1);
    expect(await finance.deletarCobranca('cob-1')).toBe(false);
    expect(finance.listarCobrancas()).toHaveLength(1);
    expect(await finance.deletarCobranca('cob-1')).toBe(true);
    const ledger = await finance.listarMovimentacoesAsync();
    expect(resumo(ledger)).toEqual([['saida', 50, 'ESTORNO_COBRANCA', 'estorno']]);
    expect(ledger[0].descricao).toBe('🔄 Estorno - Cobrança (fallback) (Ref:fallback:ESTORNO_COBRANCA:cob-1)');
  });
});

describe('receivables refused', () => {
  it.each<[string, Record<string, unknown>]>([
    ['a value of 0', { valor: 0 }],
    ['a negative value', { valor: -1 }],
    ['a value that is not a number', { valor: Number.NaN }],
    ['an infinite value', { valor: Number.POSITIVE_INFINITY }],
  ])("%s is refused with the rule's message, on create and on update, and nothing is written", async (_case, extra) => {
    const { finance, data } = await freshSales();
    const motivo = '⚠️ O valor da cobrança deve ser maior que R$ 0,00.';
    expect(await finance.criarCobranca(cobranca(extra))).toEqual({ ok: false, motivo });
    expect(await data.cobrancasRepo.listAsync()).toEqual([]);
    const c = cob(await finance.criarCobranca(cobranca()));
    expect(await finance.atualizarCobranca(c.id, extra)).toEqual({ ok: false, motivo });
    expect(await data.cobrancasRepo.listAsync()).toEqual([c]);
  });
});

describe('receipts', () => {
  it.each<[string, string[], string]>([
    ['the first receipt', [], '0001'],
    ['after 0001 to 0009', ['0001', '0002', '0003', '0004', '0005', '0006', '0007', '0008', '0009'], '0010'],
    ['after 9999, never cut', ['9999', '0003'], '10000'],
    ['non-numbers count 0', ['abc', '', '0002'], '0003'],
  ])('numbers %s', async (_name, numeros, expected) => {
    const { finance } = await freshSales();
    expect(finance.proximoNumeroRecibo(numeros.map((numero) => ({ numero })))).toBe(expected);
  });

  it('numbers from the stored receipts even before the collection has loaded', async () => {
    const { finance, data } = await freshSales();
    const db = await data.openStoreDatabase(STORE);
    const row = { id: 'r7', numero: '0007', valor: 1, data: '2026-01-01T00:00:00.000Z', storeId: STORE };
    await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', ['recibos::r7', 'recibos', 'r7', JSON.stringify(row), 1]);
    const r = rec(await finance.gerarRecibo({ clienteNome: 'Ana', tipo: 'venda', valor: 10, descricao: 'Capa', formaPagamento: 'pix' }));
    expect(r.numero).toBe('0008');
  });

  it('enters a receipt of 10 as a hand-made entry named after it, and mirrors it on delete', async () => {
    const { finance } = await freshSales();
    const r = rec(
      await finance.gerarRecibo({
        clienteId: 'c1',
        clienteNome: 'Maria',
        tipo: 'venda',
        valor: 10,
        descricao: 'Capa',
        formaPagamento: 'pix',
      }),
    );
    expect(r).toMatchObject({ numero: '0001', storeId: STORE });
    let ledger = await finance.listarMovimentacoesAsync();
    expect(ledger).toEqual([
      expect.objectContaining({
        tipo: 'entrada',
        valor: 10,
        categoria: 'recibo',
        origem_tipo: 'manual',
        origem_id: r.id,
        forma_pagamento: 'pix',
        descricao: 'Recibo #0001 - Maria',
        responsavel: 'Sistema',
      }),
    ]);
    expect(await finance.deletarRecibo(r.id)).toBe(true);
    ledger = await finance.listarMovimentacoesAsync();
    expect(resumo(ledger)[1]).toEqual(['saida', 10, 'ESTORNO_MANUAL', 'estorno']);
    expect(ledger[1].descricao).toContain('Recibo 0001 deletado');
    expect(finance.listarRecibos()).toEqual([]);
  });

  it('writes a fallback when the entry was deleted by hand, and returns false for an unknown receipt', async () => {
    const { finance } = await freshSales();
    const r = rec(await finance.gerarRecibo({ clienteNome: 'Ana', tipo: 'outro', valor: 25, descricao: 'x', formaPagamento: 'dinheiro' }));
    const entry = (await finance.listarMovimentacoesAsync())[0];
    expect(entry.descricao).toBe('Recibo #0001 - Ana');
    expect(await finance.deletarMovimentacaoManual(entry.id)).toBe(true);
    expect(await finance.deletarRecibo(r.id)).toBe(true);
    expect(resumo(await finance.listarMovimentacoesAsync())).toEqual([['saida', 25, 'ESTORNO_MANUAL', 'estorno']]);
    expect(await finance.deletarRecibo('nope')).toBe(false);
  });

  it('gives two receipts made at once two numbers, and a failed one leaves its number to the next', async () => {
    const { finance, faults } = await freshSales();
    const dados = { clienteNome: 'A', tipo: 'venda', valor: 5, descricao: 'x', formaPagamento: 'pix' } as const;
    const both = await Promise.all([finance.gerarRecibo(dados), finance.gerarRecibo(dados)]);
    expect(both.map((r) => rec(r).numero).sort()).toEqual(['0001', '0002']);
    faults.fail(failInserts, 'disk full', 1);
    expect(await finance.gerarRecibo(dados)).toEqual(FALHA_RECIBO);
    expect(rec(await finance.gerarRecibo(dados)).numero).toBe('0003');
  });

  it('answers the failure and posts nothing when the receipt cannot be saved', async () => {
    const { finance, faults } = await freshSales();
    await finance.listarMovimentacoesAsync();
    faults.fail(failInserts, 'disk full', 1);
    expect(await finance.gerarRecibo({ clienteNome: 'A', tipo: 'venda', valor: 10, descricao: 'x', formaPagamento: 'pix' })).toEqual(FALHA_RECIBO);
    expect(await finance.listarMovimentacoesAsync()).toEqual([]);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['a blank description', { descricao: '  ' }, 'Descrição é obrigatória.'],
    ['a value of 0', { valor: 0 }, 'Informe um valor válido.'],
    ['a negative value', { valor: -3 }, 'Informe um valor válido.'],
    ['an infinite value', { valor: Number.POSITIVE_INFINITY }, 'Informe um valor válido.'],
    ['no customer and no name', { clienteNome: ' ' }, 'Selecione um cliente ou informe o nome.'],
  ])('refuses a receipt with %s, names why and writes nothing', async (_case, extra, motivo) => {
    const { finance, data } = await freshSales();
    const dados = { clienteNome: 'A', tipo: 'venda', valor: 10, descricao: 'x', formaPagamento: 'pix', ...extra };
    expect(await finance.gerarRecibo(dados as never)).toEqual({ ok: false, motivo });
    expect(await data.recibosRepo.listAsync()).toEqual([]);
    expect(await finance.listarMovimentacoesAsync()).toEqual([]);
  });
});
