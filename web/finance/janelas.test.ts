// @vitest-environment jsdom
// The cash pages' figures read from the host's windows equal a full pass
// over the ledger (the pages' former computation) after creates, edits,
// deletions and reversals: the cash flow's five figures and its filtered,
// paged list for every period, the dashboard's figures and the reports' days
// and sales groups.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, type SalesWorld } from '../test-support/sales-fixtures';
import type { Movimentacao } from '../ledger/types';
import type { FiltroFluxo } from './fluxo';
import * as ref from '../test-support/finance-reference';

vi.setConfig({ testTimeout: 60_000 });

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

// Wednesday 15 May 2024, noon, local time.
const AGORA = new Date(2024, 4, 15, 12, 0, 0);
const em = (dias: number, hora = 10) => new Date(2024, 4, 15 + dias, hora, 0, 0).toISOString();

const mov = (id: string, tipo: string, valor: number, data: string, extra: Partial<Movimentacao> = {}): Movimentacao =>
  ({ id, tipo, valor, data, responsavel: 'Ana', descricao: `Mov ${id}`, ...extra }) as Movimentacao;

const BASE: Movimentacao[] = [
  mov('m01', 'venda', 120, em(0, 9), { origem_tipo: 'venda', origem_id: 'v1', categoria: 'venda', forma_pagamento: 'dinheiro' }),
  mov('m02', 'taxa_cartao', 3.5, em(0, 8), { origem_tipo: 'venda', origem_id: 'v2', categoria: 'taxa', forma_pagamento: 'credito' }),
  mov('m03', 'servico', 80, em(-1), { origem_tipo: 'ordem_servico', origem_id: 'os1', forma_pagamento: 'pix' }),
  mov('m04', 'gasto', 40.25, em(-3), { origem_tipo: 'manual', categoria: 'Despesa' }),
  mov('m05', 'entrada', 15, em(-10), { categoria: 'Recibo' }),
  mov('m06', 'cobranca', 60, em(-20), { origem_tipo: 'cobranca', origem_id: 'c1', forma_pagamento: 'boleto' }),
  mov('m07', 'saida', 9.99, em(-40), { categoria: 'Sangria' }),
  mov('m08', 'venda_usado', 300, em(-45), { origem_tipo: 'venda_usado', origem_id: 'u1' }),
  mov('m09', 'compra_estoque', 210, em(-400), { origem_tipo: 'produto' }),
  mov('m10', 'venda', 33.3, em(1), { origem_tipo: 'venda', origem_id: 'v3', forma_pagamento: 'debito' }),
  mov('m11', 'devolucao', 20, em(-2), { origem_tipo: 'devolucao', categoria: 'estorno parcial' }),
  mov('m12', 'entrada', 5, 'ontem', { origem_tipo: 'manual' }),
];

const venda = (id: string, total: number, data: string, formaPagamento: string, extra: Record<string, unknown> = {}) => ({
  id,
  total,
  data,
  formaPagamento,
  vendedor: 'Ana',
  itens: [],
  status_pagamento: 'pago',
  ...extra,
});

const VENDAS = [
  venda('v1', 120, em(0, 9), 'dinheiro'),
  venda('v2', 100, em(0, 8), 'credito', { parcelas: 3, total_liquido: 96.5 }),
  venda('v3', 33.3, em(1), 'debito', { total_liquido: 32.9 }),
  venda('v4', 55, em(-1, 23), 'pix'),
  venda('v5', 410, em(-6), 'credito', { parcelas: 10, total_liquido: 390 }),
  venda('v6', 12, em(-40), 'dinheiro'),
];

const ordem = (id: string, dataAbertura: string, status: string, status_pagamento: string, valorTotal: number) => ({
  id,
  numero: `OS-${id}`,
  clienteId: 'c1',
  clienteNome: 'Ana',
  equipamento: 'Celular',
  defeito: 'Tela',
  dataAbertura,
  status,
  status_pagamento,
  valorTotal,
});

const ORDENS = [
  ordem('os1', em(0, 9), 'aberta', 'pendente', 150),
  ordem('os2', em(-1), 'concluida', 'pago', 80),
  ordem('os3', em(-3), 'em_andamento', 'pago', 60),
  ordem('os4', em(-20), 'aguardando_peca', 'pendente', 90),
  ordem('os5', em(-40), 'cancelada', 'pendente', 30),
  ordem('os6', em(-400), 'aberta', 'pendente', 10),
];

type Passo = (w: SalesWorld) => Promise<unknown>;

const SEQUENCIAS: Array<[string, Passo]> = [
  ['after creates', async () => undefined],
  [
    'after an edit moves a movement to another month and amount',
    async (w) => w.data.financeiroRepo.upsert({ ...BASE[2], valor: 95.5, data: em(-35) }),
  ],
  [
    'after a hand-made movement is deleted',
    async (w) => {
      expect(await w.finance.deletarMovimentacaoManual('m04')).toBe(true);
    },
  ],
  [
    'after a sale posting is reversed by its mirror',
    async (w) => {
      expect(await w.finance.criarEstornoEspelhoDeMovimentacao(BASE[0], 'Ana', 'teste')).toBe(true);
    },
  ],
  [
    'after a sale is edited into another day and method, and another is deleted',
    async (w) => {
      await w.data.vendasRepo.upsert({ ...VENDAS[3], data: em(-2, 1), formaPagamento: 'credito', parcelas: 2 });
      expect(await w.data.vendasRepo.remove('v1')).toBe(true);
    },
  ],
  [
    'after an order is finished and paid, another moved back a month and another deleted',
    async (w) => {
      await w.data.ordensRepo.upsert({ ...ORDENS[0], status: 'concluida', status_pagamento: 'pago' });
      await w.data.ordensRepo.upsert({ ...ORDENS[2], dataAbertura: em(-33) });
      expect(await w.data.ordensRepo.remove('os4')).toBe(true);
    },
  ],
  [
    'after a reversal of a movement of last month',
    async (w) => {
      expect(await w.finance.criarEstornoEspelhoDeMovimentacao(BASE[7], 'Ana', 'teste')).toBe(true);
    },
  ],
];

const FILTROS: FiltroFluxo[] = [
  { tipo: 'todos', busca: '', origem: 'todos', pagamento: 'todos' },
  { tipo: 'entradas', busca: '', origem: 'todos', pagamento: 'todos' },
  { tipo: 'saidas', busca: '', origem: 'todos', pagamento: 'sem_info' },
  { tipo: 'todos', busca: '', origem: 'todos', pagamento: 'credito' },
  { tipo: 'todos', busca: 'mov m0', origem: 'todos', pagamento: 'todos' },
  { tipo: 'todos', busca: '', origem: 'estorno', pagamento: 'todos' },
  { tipo: 'todos', busca: '', origem: 'manual', pagamento: 'todos' },
];

async function mundo(): Promise<SalesWorld> {
  const w = await freshSales();
  for (const m of BASE) await w.data.financeiroRepo.upsert({ ...m });
  for (const v of VENDAS) await w.data.vendasRepo.upsert({ ...v });
  for (const o of ORDENS) await w.data.ordensRepo.upsert({ ...o });
  expect(await w.data.moveStoreIndex()).toBe(true);
  return w;
}

describe('cash figures from the host equal a pass over the whole ledger', () => {
  it.each(SEQUENCIAS.map((s, i) => [s[0], i] as const))('%s', async (_nome, ate) => {
    const w = await mundo();
    for (const [, passo] of SEQUENCIAS.slice(0, ate + 1)) await passo(w);
    const fluxo = await import('./fluxo');
    const janelas = await import('./janelas');
    const { movimentosFiltrados } = await import('../pages/finance/useFluxo');
    const ledger = await w.finance.listarMovimentacoesAsync();

    for (const p of fluxo.PERIODOS_FLUXO) {
      const j = fluxo.janelaFluxo(p.value, AGORA);
      const esperado = ref.totaisFluxo(ledger, j);
      const lido = await janelas.totaisFluxoDoHost(j);
      for (const k of Object.keys(esperado) as Array<keyof typeof esperado>) expect(lido[k], `${p.value} ${k}`).toBeCloseTo(esperado[k], 6);

      for (const f of FILTROS) {
        const lista = ref.ordenarRecentes(
          fluxo.filtrarFluxo(
            ledger.filter((m) => ref.naJanela(m, j)),
            f,
          ),
        );
        const todas = await movimentosFiltrados(j, f);
        expect(todas.completo).toBe(true);
        expect(
          todas.itens.map((m) => m.id),
          `${p.value} ${JSON.stringify(f)}`,
        ).toEqual(lista.map((m) => m.id));
        const { where, resto } = janelas.filtroDoHost(f);
        if (resto) continue;
        const intervalo = { de: j.inicio.getTime(), ate: j.fim === null ? null : j.fim.getTime() };
        const pagina = await janelas.paginaMovimentos(intervalo, where, 1, 2);
        expect(pagina.dados.total, `${p.value} ${JSON.stringify(f)}`).toBe(lista.length);
        expect(pagina.dados.itens.map((m) => m.id)).toEqual(lista.slice(1, 3).map((m) => m.id));
      }
    }

    const painel = await import('./painel');
    // the reports group sales in time order
    const vendas = [...(await w.sales.listarVendasAsync())].sort((a, b) => Date.parse(a.data) - Date.parse(b.data));
    const ordens = await w.data.ordensRepo.listAsync();
    for (const p of painel.PERIODOS_PAINEL) {
      const j = painel.janelaPainel(p.value, AGORA);
      const lido = await janelas.figurasPainelDoHost(j);
      expect(lido.completo).toBe(true);
      expect(lido.dados, p.value).toEqual(ref.figurasPainel(ledger, ordens as never[], vendas, j));
    }

    const relatorios = await import('./relatorios');
    const resumo = await import('./resumo');
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(AGORA);
    const periodos = [
      resumo.getPeriodo('hoje'),
      resumo.getPeriodo('7dias'),
      resumo.getPeriodo('mes'),
      { inicio: new Date(2023, 0, 1), fim: new Date(2024, 11, 31) },
    ];
    vi.useRealTimers();
    for (const periodo of periodos) {
      const lido = await janelas.relatorioDoHost(periodo, 'loja');
      const esperadas = relatorios.linhasDoPeriodo(relatorios.linhasDiarias(ledger, 'loja'), periodo);
      expect(lido.dados.doPeriodo, periodo.inicio.toISOString()).toEqual(esperadas);
      const doPeriodo = relatorios.vendasDoPeriodo(vendas, periodo);
      expect(relatorios.porFormaPagamento(lido.dados.vendas)).toEqual(relatorios.porFormaPagamento(doPeriodo));
      expect(relatorios.porParcelas(lido.dados.vendas)).toEqual(relatorios.porParcelas(doPeriodo));
    }
  });
});

describe('while the store is being indexed', () => {
  it('a window says its figures are partial instead of passing them as the whole, and asks for the move', async () => {
    const w = await freshSales();
    for (const m of BASE) await w.data.financeiroRepo.upsert({ ...m });
    const janelas = await import('./janelas');
    const lido = await janelas.paginaMovimentos({ de: null, ate: null }, {}, 0, 8);
    expect(lido.completo).toBe(false);
    await vi.waitFor(async () => expect((await janelas.movimentosDoPeriodo({ de: null, ate: null })).completo).toBe(true), { timeout: 10_000 });
    expect((await janelas.movimentosDoPeriodo({ de: null, ate: null })).dados).toHaveLength(BASE.length);
  });
});

describe("the attention centre's day balance", () => {
  it('is unknown until the host answers, then announced and given as the day summary computes it', async () => {
    const w = await mundo();
    const { saldoDoDiaConhecido, SALDO_DO_DIA_EVENT } = await import('./saldo-do-dia');
    const anunciado = new Promise<void>((resolve) => window.addEventListener(SALDO_DO_DIA_EVENT, () => resolve(), { once: true }));
    expect(saldoDoDiaConhecido(AGORA)).toBeNull();
    await anunciado;
    const esperado = ref.saldoDoDia(w.finance.listarMovimentacoes(), AGORA);
    expect(esperado).not.toBe(0);
    expect(saldoDoDiaConhecido(AGORA)).toBe(esperado);
  });
});
