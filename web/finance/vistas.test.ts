// @vitest-environment jsdom
// The cash pages' figures and the attention centre's day balance, read from
// the host's windows (the dashboard's service orders from the view kept for
// the run), against the same figures computed from
// the whole collections, after tables of changes (creates, edits, deletions,
// reversals, a reload) through the real repositories over the Node double.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, linha } from '../test-support/sales-fixtures';
import * as ref from '../test-support/finance-reference';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
});

type Rec = { id: string } & Record<string, unknown>;
type Step = ['mov' | 'venda' | 'ordem', Rec] | ['remove', 'mov' | 'venda' | 'ordem', string] | ['reload'];

// Around 2026-03-10 (São Paulo), with records on the edges of days and windows.
const AGORA = new Date('2026-03-10T15:00:00-03:00');
const mov = (id: string, data: string, tipo = 'venda', valor = 10, extra: Record<string, unknown> = {}): Rec => ({
  id,
  tipo,
  valor,
  responsavel: 'Ana',
  data,
  origem_tipo: tipo === 'venda' ? 'venda' : 'manual',
  ...extra,
});
const venda = (id: string, data: string, extra: Record<string, unknown> = {}): Rec => ({
  id,
  total: 20,
  itens: [linha('p1', 2, 10)],
  formaPagamento: 'pix',
  vendedor: 'Ana',
  data,
  ...extra,
});
const ordem = (id: string, dataAbertura: string, status = 'aberta', extra: Record<string, unknown> = {}): Rec => ({
  id,
  numero: id,
  clienteId: 'c1',
  clienteNome: 'Bia',
  equipamento: 'Celular',
  defeito: 'Tela',
  dataAbertura,
  status,
  ...extra,
});

const CASOS: Array<[string, Step[]]> = [
  [
    'creates inside, on the edges and outside the windows',
    [
      ['mov', mov('m1', '2026-03-10T10:00:00-03:00')],
      ['mov', mov('m2', '2026-03-09T15:00:00-03:00', 'gasto', 4)],
      ['mov', mov('m3', '2026-03-01T00:00:00-03:00', 'servico', 30)],
      ['mov', mov('m4', '2026-02-28T23:59:59-03:00', 'taxa_cartao', 1.5)],
      ['mov', mov('m5', '2026-03-10')],
      ['mov', mov('m0', '2026-03-10T13:00:00Z', 'entrada', 3)],
      ['mov', mov('m9', '2026-03-10T10:00:00-03:00', 'gasto', 2)],
      ['venda', venda('v1', '2026-03-10T09:00:00-03:00')],
      ['venda', venda('v2', '2026-02-15T12:00:00-03:00', { formaPagamento: 'credito', parcelas: 3 })],
      ['ordem', ordem('o1', '2026-03-10T08:00:00-03:00')],
      ['ordem', ordem('o2', '2025-12-01T08:00:00-03:00', 'em_andamento')],
    ],
  ],
  [
    'edits that move a record across a window, change its amount or close an order',
    [
      ['mov', mov('m1', '2026-03-10T10:00:00-03:00')],
      ['mov', mov('m1', '2026-02-10T10:00:00-03:00', 'venda', 25)],
      ['venda', venda('v1', '2026-03-10T09:00:00-03:00')],
      ['venda', venda('v1', '2026-03-10T09:00:00-03:00', { total: 50, formaPagamento: 'debito' })],
      ['ordem', ordem('o1', '2026-03-10T08:00:00-03:00')],
      ['ordem', ordem('o1', '2026-03-10T08:00:00-03:00', 'concluida', { status_pagamento: 'pago' })],
    ],
  ],
  [
    'deletions, a reversal and a record made invalid',
    [
      ['mov', mov('m1', '2026-03-10T10:00:00-03:00')],
      ['mov', mov('m2', '2026-03-10T11:00:00-03:00', 'saida', 10, { origem_tipo: 'venda', origem_id: 'v1', categoria: 'estorno_venda' })],
      ['mov', mov('m3', '2026-03-08T11:00:00-03:00', 'entrada', 7)],
      ['remove', 'mov', 'm3'],
      ['venda', venda('v1', '2026-03-10T09:00:00-03:00')],
      ['venda', venda('v1', '2026-03-10T09:00:00-03:00', { total: 'x' })],
      ['ordem', ordem('o1', '2026-03-10T08:00:00-03:00')],
      ['remove', 'ordem', 'o1'],
    ],
  ],
  [
    'a reload of the collections (a restore) after changes',
    [
      ['mov', mov('m1', '2026-03-10T10:00:00-03:00')],
      ['venda', venda('v1', '2026-03-09T09:00:00-03:00')],
      ['reload'],
      ['mov', mov('m2', '2026-03-10T12:00:00-03:00', 'servico', 40)],
    ],
  ],
];

async function mundo() {
  const world = await freshSales();
  const { data } = world;
  const vistas = await import('./vistas');
  const janelas = await import('./janelas');
  const saldo = await import('./saldo-do-dia');
  const painel = await import('./painel');
  const fluxo = await import('./fluxo');
  const relatorios = await import('./relatorios');
  const ordens = await import('../service-orders/ordens');
  await vistas.carregarVistas('movimentos', 'ordens', 'vendas');
  expect(await data.moveStoreIndex()).toBe(true);
  const repos = { mov: data.financeiroRepo, venda: data.vendasRepo, ordem: data.ordensRepo } as const;
  return { ...world, vistas, janelas, saldo, painel, fluxo, relatorios, ordens, repos };
}

const ids = (xs: readonly { id: string }[]) => xs.map((x) => x.id).sort();

describe('the cash pages read from the host and the views agree with a pass over every record', () => {
  it.each(CASOS)('%s', async (_name, steps) => {
    const w = await mundo();
    for (const step of steps) {
      if (step[0] === 'reload') {
        for (const repo of Object.values(w.repos)) {
          const rows = repo.list();
          await repo.clear();
          await repo.restoreMany(rows);
        }
      } else if (step[0] === 'remove') await w.repos[step[1]].remove(step[2]);
      else await w.repos[step[0]].upsert(step[1]);

      const movs = w.finance.listarMovimentacoes();
      const vendas = w.sales.listarVendas();
      const ords = w.ordens.listarOrdens();
      // Every stored sale dated in the window counts as registered, a
      // damaged one too: the dashboard counts what the shop rang.
      const guardadas = (await w.repos.venda.listAsync()) as Rec[];
      for (const periodo of ['24h', '3days', 'week', 'month'] as const) {
        const j = w.painel.janelaPainel(periodo, AGORA);
        const lido = await w.janelas.figurasPainelDoHost(j);
        expect(lido.completo).toBe(true);
        const registradas = guardadas.filter((v) => ref.naJanelaPainel(v.data, j)).length;
        expect(lido.dados).toEqual({ ...ref.figurasPainel(movs, ords, vendas, j), vendasRegistradas: registradas });
      }
      for (const periodo of ['hoje', '7d', '30d', 'mes', 'mes_anterior'] as const) {
        const janela = w.fluxo.janelaFluxo(periodo, AGORA);
        const intervalo = { de: janela.inicio.getTime(), ate: janela.fim === null ? null : janela.fim.getTime() };
        const daJanela = (await w.janelas.movimentosDoPeriodo(intervalo)).dados;
        // movements of one same instant come by id, newest first
        const porId = movs.filter((m) => ref.naJanela(m, janela)).sort((a, b) => (a.id < b.id ? 1 : -1));
        expect(daJanela.map((m) => m.id)).toEqual(ref.ordenarRecentes(porId).map((m) => m.id));
        const totais = await w.janelas.totaisFluxoDoHost(janela);
        const esperado = ref.totaisFluxo(movs, janela);
        for (const k of Object.keys(esperado) as Array<keyof typeof esperado>) expect(totais[k], `${periodo} ${k}`).toBeCloseTo(esperado[k], 6);
      }
      for (const dia of [
        AGORA,
        new Date('2026-03-09T23:59:00-03:00'),
        new Date('2026-03-01T00:00:00-03:00'),
        new Date('2026-02-28T12:00:00-03:00'),
      ]) {
        expect((await w.saldo.saldoDoDiaDoHost(dia)).dados).toBe(ref.saldoDoDia(movs, dia));
      }
      for (const periodo of [
        { inicio: new Date('2026-03-10T00:00:00-03:00'), fim: new Date('2026-03-10T23:59:59.999-03:00') },
        { inicio: new Date('2026-02-01T00:00:00-03:00'), fim: new Date('2026-03-01T23:59:59.999-03:00') },
      ]) {
        const got = (await w.janelas.relatorioDoHost(periodo, 'loja')).dados;
        expect(got.doPeriodo).toEqual(w.relatorios.linhasDoPeriodo(w.relatorios.linhasDiarias(movs, 'loja'), periodo));
        expect(ids(got.vendas)).toEqual(ids(w.relatorios.vendasDoPeriodo(vendas, periodo)));
      }
    }
  });
});
