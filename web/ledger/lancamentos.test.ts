// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, STORE } from '../test-support/sales-fixtures';
import type { Venda } from '../sales/types';
import { normalizarOrdem } from '../service-orders/lancamentos';
import type { OrdemServico } from '../service-orders/types';
import { isMovimentacaoAutomaticaAtiva } from '../test-support/finance-reference';

// The ledger as the sales world loads it, with every domain's posting
// services beside it: each domain builds its postings through the core here.
async function freshPostings() {
  const world = await freshSales();
  const finance = {
    ...world.finance,
    ...(await import('../sales/lancamentos')),
    ...(await import('../service-orders/lancamentos')),
    ...(await import('../shop/lancamentos')),
  };
  return { ...world, finance };
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

const failInserts = (cmd: string, args: Record<string, unknown>) => cmd === 'sql|execute' && String(args.query).startsWith('INSERT INTO records');

function venda(extra: Partial<Venda> = {}): Venda {
  return {
    id: 'venda-1111-aaaaaa',
    data: '2026-03-02T12:00:00.000Z',
    vendedor: ' Ana ',
    clienteNome: 'João',
    itens: [{ produtoId: 'p1', produtoNome: 'Capa', quantidade: 2, precoUnitario: 50, subtotal: 100 }],
    total: 100,
    total_final: 100,
    formaPagamento: 'dinheiro',
    numero_venda: '0007',
    status_pagamento: 'pago',
    ...extra,
  };
}

function ordem(extra: Partial<OrdemServico> = {}): OrdemServico {
  return {
    id: 'os-2222-bbbbbb',
    numero: 'OS-0003',
    clienteId: 'c1',
    clienteNome: 'Maria',
    equipamento: 'iPhone 11',
    defeito: 'Tela quebrada',
    status: 'concluida',
    dataAbertura: '2026-03-01T10:00:00.000Z',
    valorServico: 150,
    valorPecas: 50,
    desconto: 20,
    formaPagamento: 'dinheiro',
    status_pagamento: 'pago',
    tecnico: 'Caio',
    ...extra,
  };
}

describe('posting a sale', () => {
  it('posts a paid cash sale of 100 as one venda movement and no fee', async () => {
    const { finance } = await freshPostings();
    expect(await finance.criarLancamentosVenda(venda())).toBe(true);
    expect(await finance.listarMovimentacoesAsync()).toEqual([
      expect.objectContaining({
        tipo: 'venda',
        valor: 100,
        responsavel: 'Ana',
        descricao: 'Venda #0007 - João',
        origem_tipo: 'venda',
        origem_id: 'venda-1111-aaaaaa',
        categoria: 'venda',
        forma_pagamento: 'dinheiro',
      }),
    ]);
  });

  it('posts a credit sale and its fee of 3.95 once, however often it is called', async () => {
    const { finance } = await freshPostings();
    const v = venda({ formaPagamento: 'credito', taxa_cartao_valor: 3.95, clienteNome: undefined, numero_venda: undefined });
    expect(await finance.criarLancamentosVenda(v)).toBe(true);
    expect(await finance.criarLancamentosVenda(v)).toBe(true);
    const ledger = await finance.listarMovimentacoesAsync();
    expect(ledger.map((m) => [m.tipo, m.valor, m.descricao, m.origem_id, m.forma_pagamento, m.categoria])).toEqual([
      ['venda', 100, 'Venda #aaaaaa', v.id, 'credito', 'venda'],
      ['taxa_cartao', 3.95, 'Taxa cartão - Venda #aaaaaa', v.id, 'credito', 'taxa_cartao'],
    ]);
  });

  it.each<[string, Partial<Venda>, number]>([
    ['a pending sale', { status_pagamento: 'pendente' }, 0],
    ['a sale of another status', { status_pagamento: 'parcial' }, 0],
    ['a stored sale without status (paid)', { status_pagamento: undefined }, 1],
    ['a paid sale of final total 0 with a card fee (fee only)', { total_final: 0, formaPagamento: 'debito', taxa_cartao_valor: 2 }, 1],
    ['a pix sale with a fee value (no fee posting)', { formaPagamento: 'pix', taxa_cartao_valor: 2 }, 1],
  ])('%s writes %s movement(s) and answers true', async (_name, extra, count) => {
    const { finance } = await freshPostings();
    expect(await finance.criarLancamentosVenda(venda(extra))).toBe(true);
    expect(await finance.listarMovimentacoesAsync()).toHaveLength(count);
  });

  it('posts again after its postings were mirrored', async () => {
    const { finance } = await freshPostings();
    const v = venda();
    await finance.criarLancamentosVenda(v);
    await finance.criarEstornosEspelhoPorOrigem('venda', v.id);
    expect(await finance.criarLancamentosVenda(v)).toBe(true);
    const ledger = await finance.listarMovimentacoesAsync();
    expect(ledger.filter((m) => m.tipo === 'venda')).toHaveLength(2);
    expect(ledger.filter((m) => isMovimentacaoAutomaticaAtiva(m, ledger))).toHaveLength(1);
  });

  it('takes neither an invalid stored posting as live nor an invalid stored reversal as mirroring', async () => {
    const { data, finance } = await freshPostings();
    const v = venda({ formaPagamento: 'debito', taxa_cartao_valor: 1 });
    const db = await data.openStoreDatabase(STORE);
    const rows = [
      // a sale posting the ledger never lists (negative value)
      { id: 'bad', tipo: 'venda', valor: -100, responsavel: 'A', data: 'x', origem_tipo: 'venda', origem_id: v.id, categoria: 'venda' },
      // a valid fee posting, "reversed" only by a row of an unknown kind
      { id: 'fee', tipo: 'taxa_cartao', valor: 1, responsavel: 'A', data: 'x', origem_tipo: 'venda', origem_id: v.id, categoria: 'taxa_cartao' },
      {
        id: 'est',
        tipo: 'doacao',
        valor: 1,
        responsavel: 'A',
        data: 'x',
        origem_tipo: 'estorno',
        origem_id: v.id,
        descricao: '🔄 Estorno - x (Ref:mov:fee)',
      },
    ];
    for (const [i, row] of rows.entries()) {
      await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', [`finance::${row.id}`, 'finance', row.id, JSON.stringify(row), i]);
    }
    expect(await finance.criarLancamentosVenda(v)).toBe(true);
    const ledger = await finance.listarMovimentacoesAsync();
    expect(ledger.map((m) => m.tipo)).toEqual(['taxa_cartao', 'venda']);
  });

  it('answers false when the sale movement cannot be stored, and then writes no fee', async () => {
    const { finance, faults } = await freshPostings();
    faults.fail(failInserts, 'disk full', 1);
    expect(await finance.criarLancamentosVenda(venda({ formaPagamento: 'cartao', taxa_cartao_valor: 1 }))).toBe(false);
    expect(await finance.listarMovimentacoesAsync()).toEqual([]);
  });

  it('answers false, never raising, for a malformed sale', async () => {
    const { finance } = await freshPostings();
    expect(await finance.criarLancamentosVenda(null as unknown as Venda)).toBe(false);
  });
});

describe('posting a service order', () => {
  it('fills the derived money of an order', () => {
    const n = normalizarOrdem(ordem({ formaPagamento: 'credito', taxa_cartao_percentual: 2, status_pagamento: undefined }));
    expect(n).toMatchObject({ total_bruto: 200, valorTotal: 200, desconto: 20, taxa_cartao_percentual: 2, status_pagamento: 'pendente' });
    expect(n.taxa_cartao_valor).toBeCloseTo(3.6);
    expect(n.total_liquido).toBeCloseTo(176.4);
    expect(normalizarOrdem(ordem({ valorTotal: 90, total_bruto: undefined })).total_bruto).toBe(90);
  });

  it('posts a paid cash order of 150 + 50 − 20 as one servico movement of 180 with its three lines', async () => {
    const { finance } = await freshPostings();
    expect(await finance.criarLancamentosOrdem(ordem())).toBe(true);
    expect(await finance.listarMovimentacoesAsync()).toEqual([
      expect.objectContaining({
        tipo: 'servico',
        valor: 180,
        responsavel: 'Caio',
        origem_tipo: 'ordem_servico',
        categoria: 'ordem_servico',
        descricao: 'OS OS-0003 - Maria\niPhone 11 - Tela quebrada\n(Ref:osrev:os-2222-bbbbbb:1)',
      }),
    ]);
  });

  it('posts revision 2 after revision 1 was mirrored, with the correction line and its marker, and only once', async () => {
    const { finance } = await freshPostings();
    const o = ordem({ formaPagamento: 'cartao', taxa_cartao_valor: 4 });
    await finance.criarLancamentosOrdem(o);
    expect(await finance.criarLancamentosOrdem(o, { revision: 2 })).toBe(true);
    expect((await finance.listarMovimentacoesAsync()).length).toBe(4);
    await finance.criarEstornosEspelhoPorOrigem('ordem_servico', o.id);
    const corrected = { ...o, valorServico: 250, finance_rev: 3 };
    expect(await finance.criarLancamentosOrdem(corrected, { motivo: ' Correção de pagamento ' })).toBe(true);
    expect(await finance.criarLancamentosOrdem(corrected, { motivo: 'Correção de pagamento' })).toBe(true);
    const novos = (await finance.listarMovimentacoesAsync()).filter((m) => m.descricao?.includes('Ref:osrev:os-2222-bbbbbb:3'));
    expect(novos.map((m) => [m.tipo, m.valor, m.descricao])).toEqual([
      ['servico', 280, 'OS OS-0003 - Maria\niPhone 11 - Tela quebrada\n🔁 Correção #3 - Correção de pagamento (Ref:osrev:os-2222-bbbbbb:3)'],
      ['taxa_cartao', 4, 'Taxa cartão - OS OS-0003 (Correção #3) (Ref:osrev:os-2222-bbbbbb:3)'],
    ]);
  });

  it('posts nothing for an unpaid order and counts a revision below 1 as 1', async () => {
    const { finance } = await freshPostings();
    expect(await finance.criarLancamentosOrdem(ordem({ status_pagamento: 'pendente' }))).toBe(true);
    expect(await finance.listarMovimentacoesAsync()).toEqual([]);
    expect(await finance.criarLancamentosOrdem(ordem(), { revision: -3 })).toBe(true);
    expect((await finance.listarMovimentacoesAsync())[0].descricao).toContain('(Ref:osrev:os-2222-bbbbbb:1)');
  });
});

describe('single postings', () => {
  const usado = { id: 'u1', titulo: 'iPhone X', imei: '3567', valorCompra: 1000, status: 'vendido' as const };

  it('posts a used-device sale for 900 of a device bought for 1000 with the loss text, once', async () => {
    const { finance } = await freshPostings();
    const vu = { id: 'vu1', usadoId: 'u1', valorVenda: 900, dataVenda: 'x' };
    expect(await finance.criarLancamentoVendaUsado(vu, usado, 'p-9')).toBe(true);
    expect(await finance.criarLancamentoVendaUsado(vu, usado, 'p-9')).toBe(true);
    expect(await finance.listarMovimentacoesAsync()).toEqual([
      expect.objectContaining({
        tipo: 'venda_usado',
        valor: 900,
        responsavel: 'p-9',
        origem_id: 'vu1',
        forma_pagamento: 'dinheiro',
        descricao: 'Venda Usado - iPhone X (IMEI: 3567) (Prejuízo: R$ 100,00)',
      }),
    ]);
  });

  it('posts a purchase with its text, and a device bought for 0 writes nothing', async () => {
    const { finance } = await freshPostings();
    expect(await finance.criarLancamentoCompraUsado({ ...usado, imei: undefined })).toBe(true);
    expect(await finance.criarLancamentoCompraUsado({ ...usado, id: 'u2', valorCompra: 0 })).toBe(true);
    expect((await finance.listarMovimentacoesAsync()).map((m) => [m.tipo, m.valor, m.descricao, m.responsavel])).toEqual([
      ['compra_usado', 1000, 'Compra Usado - iPhone X', 'Sistema'],
    ]);
  });

  it('posts the three customer-order steps with their texts, and a delivery of 0 answers true at once', async () => {
    const { finance } = await freshPostings();
    const enc = { id: 'e1', produto: 'Capa MagSafe', clienteNome: 'Lia' };
    expect(await finance.criarLancamentoSinalEncomenda(enc, 30)).toBe(true);
    expect(await finance.criarLancamentoCompraEncomenda(enc, 50)).toBe(true);
    expect(await finance.criarLancamentoEntregaEncomenda(enc, 0)).toBe(true);
    expect(await finance.criarLancamentoSinalEncomenda(enc, 30)).toBe(true);
    expect((await finance.listarMovimentacoesAsync()).map((m) => [m.tipo, m.valor, m.categoria, m.descricao])).toEqual([
      ['entrada', 30, 'encomenda_sinal', 'Sinal de encomenda - Capa MagSafe (Cliente: Lia)'],
      ['saida', 50, 'encomenda_compra', 'Compra para encomenda - Capa MagSafe'],
    ]);
  });

  it('posts a receivable and a return with their texts, and answers false when the write fails', async () => {
    const { finance, faults } = await freshPostings();
    const cob = {
      id: 'c1',
      clienteId: 'x',
      clienteNome: 'Lia',
      descricao: 'Conserto',
      valor: 80,
      vencimento: '2026-03-01',
      status: 'paga',
      formaPagamento: 'pix',
      dataCriacao: 'x',
    };
    expect(await finance.criarLancamentoCobranca(cob)).toBe(true);
    expect(await finance.criarLancamentoDevolucao({ id: 'd1', clienteNome: 'Lia', motivo: 'Defeito', valorDevolvido: 20 })).toBe(true);
    expect(await finance.criarLancamentoDevolucao({ id: 'd2', valorDevolvido: 0 })).toBe(true);
    expect((await finance.listarMovimentacoesAsync()).map((m) => [m.tipo, m.categoria, m.forma_pagamento, m.descricao])).toEqual([
      ['entrada', 'recebimento_cobranca', 'pix', 'Recebimento de cobrança - Conserto (Cliente: Lia)'],
      ['saida', 'devolucao', undefined, 'Devolução - Lia - Defeito'],
    ]);
    faults.fail(failInserts, 'disk full');
    expect(await finance.criarLancamentoCobranca({ ...cob, id: 'c2' })).toBe(false);
  });
});
