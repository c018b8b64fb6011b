// What the cash pages, the dashboard and the reports read from the host's
// record index (web/data/window.ts): sums of the ledger by kind over any
// stretch of its history, one page of a period's movements, and the records
// of one bounded period. None of them asks for a whole collection, so an
// opening costs the same in a shop's first week and in its tenth year.
//
// Easy to get wrong:
// - every answer says whether the index was `completo`: while an existing
//   store is still being indexed, a sum or a list is partial and the page
//   must say so instead of showing it as the figure;
// - the host sums every stored movement; the ledger's validity rule keeps
//   only amounts of zero or more, so a sum by kind is the sum of what the
//   pages' passes add (entries as they are, exits by their size). A row the
//   rule refuses (stored damaged) is in the host's sums but in no list;
// - a period read here starts at `de` and leaves `ate` out; a window that
//   includes its end asks up to the next millisecond.
import { moveStoreIndex, readWindow as lerDoHost, sumWindow, type WindowPage, type WindowQuery, type WindowedCollection } from '../data';
import { isValidMovimentacao } from '../ledger/movimentacoes';
import { TIPOS_ENTRADA, TIPOS_SAIDA, type Movimentacao } from '../ledger/types';
import { isValidVenda } from '../sales/vendas';
import type { Venda } from '../sales/types';
import { contarOrdensAbertas, contarOrdensDoPeriodo } from '../service-orders/janelas';
import type { FiltroFluxo, JanelaFluxo, TotaisFluxo } from './fluxo';
import { figurasDaJanela, type FigurasPainel, type JanelaPainel } from './painel';
import { linhasDiarias, linhasDoPeriodo, vendasDoPeriodo, type Relatorio } from './relatorios';
import type { Periodo } from './resumo';

export interface Lido<T> {
  dados: T;
  /** False while the store's index is still being built: the figures are partial. */
  completo: boolean;
}

// A window of a store whose index is not complete asks for the move (it runs
// once at a time and ends at once on a store already indexed): the start's
// move may have been for the store open before this one (a first start makes
// its store after the load), and the pages reload when the move reports.
async function readWindow<T>(tabela: WindowedCollection, query: WindowQuery): Promise<WindowPage<T>> {
  const page = await lerDoHost<T>(tabela, query);
  if (!page.complete) void moveStoreIndex();
  return page;
}

/** Rows the host sends per call when a whole period is read. */
const LOTE_JANELA = 500;

const ENTRADAS = new Set<string>(TIPOS_ENTRADA);
const SAIDAS = new Set<string>(TIPOS_SAIDA);

type Intervalo = { de: number | null; ate: number | null };

const faixa = ({ de, ate }: Intervalo): WindowQuery['range'] => ({ field: 'at', from: de, to: ate });

/** Entries and exits of the ledger over a stretch of time, summed by the host. */
async function somarEntradasSaidas(intervalo: Intervalo): Promise<{ entradas: number; saidas: number }> {
  const porTipo = await sumWindow('finance', { range: faixa(intervalo), groupBy: 'kind' });
  let entradas = 0;
  let saidas = 0;
  for (const s of porTipo) {
    if (typeof s.key !== 'string') continue;
    if (ENTRADAS.has(s.key)) entradas += s.amount;
    else if (SAIDAS.has(s.key)) saidas += Math.abs(s.amount);
  }
  return { entradas, saidas };
}

/** The cash flow's five figures for a period: history before it summed by the host, the period's own in and out. */
export async function totaisFluxoDoHost(janela: JanelaFluxo): Promise<TotaisFluxo> {
  const inicio = janela.inicio.getTime();
  const [antes, durante] = await Promise.all([
    somarEntradasSaidas({ de: null, ate: inicio }),
    somarEntradasSaidas({ de: inicio, ate: janela.fim === null ? null : janela.fim.getTime() }),
  ]);
  const saldoInicial = antes.entradas - antes.saidas;
  const saldoPeriodo = durante.entradas - durante.saidas;
  return { saldoInicial, entradas: durante.entradas, saidas: durante.saidas, saldoPeriodo, saldoAtual: saldoInicial + saldoPeriodo };
}

/**
 * The part of a cash-flow filter the host answers (kind and payment method)
 * and whether what is left (origin, text) must be decided in the page.
 */
export function filtroDoHost(f: FiltroFluxo): { where: WindowQuery['where']; resto: boolean } {
  const where: NonNullable<WindowQuery['where']> = {};
  if (f.tipo === 'entradas') where.kind = [...TIPOS_ENTRADA];
  else if (f.tipo === 'saidas') where.kind = [...TIPOS_SAIDA];
  if (f.pagamento === 'sem_info') where.method = null;
  else if (f.pagamento !== 'todos') where.method = f.pagamento;
  return { where, resto: f.origem !== 'todos' || f.busca.trim() !== '' };
}

interface PaginaMovimentos {
  itens: Movimentacao[];
  total: number;
}

/** One page of a period's movements, newest first, as the host filters them. */
export async function paginaMovimentos(
  intervalo: Intervalo,
  where: WindowQuery['where'],
  offset: number,
  limit: number,
): Promise<Lido<PaginaMovimentos>> {
  const page = await readWindow<Movimentacao>('finance', { range: faixa(intervalo), where, order: 'at', desc: true, offset, limit });
  return { dados: { itens: page.rows.filter(isValidMovimentacao), total: page.total }, completo: page.complete };
}

async function lerPeriodo<T>(tabela: WindowedCollection, query: WindowQuery, valido: (v: unknown) => v is T): Promise<Lido<T[]>> {
  const out: T[] = [];
  let completo = true;
  for (let offset = 0; ; offset += LOTE_JANELA) {
    const page = await readWindow<T>(tabela, { ...query, offset, limit: LOTE_JANELA });
    completo &&= page.complete;
    for (const r of page.rows) if (valido(r)) out.push(r);
    if (offset + LOTE_JANELA >= page.total || page.rows.length === 0) break;
  }
  return { dados: out, completo };
}

/** Every valid movement of a period, newest first (a period, never the whole ledger). */
export function movimentosDoPeriodo(intervalo: Intervalo, where?: WindowQuery['where']): Promise<Lido<Movimentacao[]>> {
  return lerPeriodo('finance', { range: faixa(intervalo), where, order: 'at', desc: true }, isValidMovimentacao);
}

/** Every valid sale of a period, oldest first. */
function vendasDoIntervalo(intervalo: Intervalo): Promise<Lido<Venda[]>> {
  return lerPeriodo('sales', { range: faixa(intervalo), order: 'at' }, (v): v is Venda => isValidVenda(v));
}

/** How many sales are dated within a stretch of time. */
async function contarVendas(intervalo: Intervalo): Promise<number> {
  const [s] = await sumWindow('sales', { range: faixa(intervalo) });
  return s?.count ?? 0;
}

/**
 * The dashboard's figures for a window (both ends included): the ledger's
 * movements, the count of sales and the service orders of that window, and
 * the orders open over the whole history, all from the host.
 */
export async function figurasPainelDoHost(j: JanelaPainel): Promise<Lido<FigurasPainel>> {
  const de = j.inicio.getTime();
  const ate = j.fim.getTime();
  const intervalo = { de, ate: ate + 1 };
  const [movs, vendasRegistradas, ordens, osAbertasTotal, vendasCompletas, ordensCompletas] = await Promise.all([
    movimentosDoPeriodo(intervalo),
    contarVendas(intervalo),
    contarOrdensDoPeriodo(intervalo.de, intervalo.ate),
    contarOrdensAbertas(),
    indiceCompleto('sales'),
    indiceCompleto('orders'),
  ]);
  const figuras = figurasDaJanela({ movs: movs.dados, ordens, vendas: [] }, osAbertasTotal, j);
  return { dados: { ...figuras, vendasRegistradas }, completo: movs.completo && vendasCompletas && ordensCompletas };
}

// The reports' days are local days and their periods include both ends: the
// host is asked with a margin of two days on each side and the reports' own
// filters then decide.
const MARGEM_MS = 2 * 86_400_000;

/** The reports' days and sales of a period (a period's records, never the whole history). */
export async function relatorioDoHost(periodo: Periodo | null, storeId: string): Promise<Lido<Relatorio>> {
  if (!periodo) return { dados: { doPeriodo: [], vendas: [] }, completo: true };
  const intervalo = { de: periodo.inicio.getTime() - MARGEM_MS, ate: periodo.fim.getTime() + MARGEM_MS };
  const [movs, vendas] = await Promise.all([movimentosDoPeriodo(intervalo), vendasDoIntervalo(intervalo)]);
  return {
    dados: { doPeriodo: linhasDoPeriodo(linhasDiarias(movs.dados, storeId), periodo), vendas: vendasDoPeriodo(vendas.dados, periodo) },
    completo: movs.completo && vendas.completo,
  };
}

async function indiceCompleto(tabela: WindowedCollection): Promise<boolean> {
  return (await readWindow(tabela, { range: { field: 'at', from: 0, to: 0 }, limit: 0 })).complete;
}
