// In-memory references for what the host sums by SQL over a window: the
// cash flow's totals, its list order and the dashboard's figures, computed
// here from whole lists; and which automatic postings are still in effect. The window tests hold the host's answers to these
// over the same records, and bench/finance.measure.ts times them beside it.
// The program never runs them.
import { isEntradaCaixa, isSaidaCaixa, type JanelaFluxo, type TotaisFluxo } from '../finance/fluxo';
import { calcularResumoFinanceiro, toLocalDateKey } from '../finance/resumo';
import { figurasDaJanela, type FigurasPainel, type JanelaPainel, type OrdemLida, type VendaLida } from '../finance/painel';
import { isMovimentacaoEstornada, isMovimentacaoEstorno } from '../ledger/estornos';
import type { Movimentacao } from '../ledger/types';
import { contarOrdens } from '../service-orders/janelas';
import { ordemAberta } from '../service-orders/ordens';

function instante(data: unknown): number {
  return typeof data === 'string' ? Date.parse(data) : Number.NaN;
}

/** A movement's effect on the till: entries positive, exits negative, anything else 0. */
function valorAssinado(m: Pick<Movimentacao, 'tipo' | 'valor'>): number {
  const v = typeof m.valor === 'number' && Number.isFinite(m.valor) ? m.valor : 0;
  if (isEntradaCaixa(m)) return Math.max(0, v);
  if (isSaidaCaixa(m)) return -Math.abs(v);
  return 0;
}

/** The till balance of the local day of `dia` over the whole ledger: what the host's day balance must equal. */
export function saldoDoDia(ledger: readonly Movimentacao[], dia: Date): number {
  const key = toLocalDateKey(dia);
  return calcularResumoFinanceiro(ledger.filter((m) => toLocalDateKey(m.data) === key)).saldoDiario;
}

/** Whether a movement falls in a cash-flow window: from its start, up to (not at) its end. */
export function naJanela(m: Pick<Movimentacao, 'data'>, janela: JanelaFluxo): boolean {
  const t = instante(m.data);
  if (Number.isNaN(t) || t < janela.inicio.getTime()) return false;
  return janela.fim === null || t < janela.fim.getTime();
}

/** The cash flow's totals: the balance before the window, what came in and went out in it. */
export function totaisFluxo(ledger: readonly Movimentacao[], janela: JanelaFluxo): TotaisFluxo {
  let saldoInicial = 0;
  let entradas = 0;
  let saidas = 0;
  const inicio = janela.inicio.getTime();
  for (const m of ledger) {
    const t = instante(m.data);
    if (Number.isNaN(t)) continue;
    const v = valorAssinado(m);
    if (t < inicio) {
      saldoInicial += v;
      continue;
    }
    if (janela.fim !== null && t >= janela.fim.getTime()) continue;
    if (v > 0) entradas += v;
    else saidas -= v;
  }
  const saldoPeriodo = entradas - saidas;
  return { saldoInicial, entradas, saidas, saldoPeriodo, saldoAtual: saldoInicial + saldoPeriodo };
}

/** Newest first; unreadable dates last. */
export function ordenarRecentes(list: readonly Movimentacao[]): Movimentacao[] {
  return list
    .map((m) => ({ m, t: instante(m.data) }))
    .sort((a, b) => (Number.isNaN(b.t) ? -Infinity : b.t) - (Number.isNaN(a.t) ? -Infinity : a.t))
    .map((x) => x.m);
}

/** Whether a date falls in a dashboard window, both ends included. */
export function naJanelaPainel(data: unknown, j: JanelaPainel): boolean {
  const t = instante(data);
  return !Number.isNaN(t) && t >= j.inicio.getTime() && t <= j.fim.getTime();
}

/** The dashboard's figures from whole lists: each record by its own date, open orders over all history. */
export function figurasPainel(
  movs: readonly Movimentacao[],
  ordens: readonly OrdemLida[],
  vendas: readonly VendaLida[],
  j: JanelaPainel,
): FigurasPainel {
  return figurasDaJanela(
    {
      movs: movs.filter((m) => naJanelaPainel(m.data, j)),
      ordens: contarOrdens(ordens.filter((o) => naJanelaPainel(o.dataAbertura || o.created_at || o.data, j))),
      vendas: vendas.filter((v) => naJanelaPainel(v.data || v.created_at, j)),
    },
    ordens.filter(ordemAberta).length,
    j,
  );
}

/** An automatic posting (of a sale, an order…) still in effect: neither a reversal nor reversed. */
export function isMovimentacaoAutomaticaAtiva(mov: Partial<Movimentacao>, list: readonly Movimentacao[]): boolean {
  if (isMovimentacaoEstorno(mov)) return false;
  if (!mov.origem_tipo || mov.origem_tipo === 'manual') return false;
  return !isMovimentacaoEstornada(mov, list);
}
