// What the cash pages show, read from the views kept for the run (movements,
// service orders and sales by time, web/data/derived.ts): a binary search to
// the period's first record, then only the period's records; the count of
// open orders is a running figure. An opening or a change never scans the
// history, and the answers are those of a pass over every record (the tests
// beside this file hold them to it).
//
// Easy to get wrong: the reports' days are local days and their periods
// include both ends, so their views are searched with a margin of two days
// on each side and the reports' own filters then decide.
import { financeiroRepo, ordensRepo, vendasRepo } from '../data';
import type { Movimentacao } from '../ledger/types';
import { movimentacoesPorData } from '../ledger/vistas';
import type { Venda } from '../sales/types';
import { vendasPorData } from '../sales/vistas';
import { ordensPorAbertura } from '../service-orders/vistas';
import type { JanelaFluxo } from './fluxo';
import { figurasDaJanela, type FigurasPainel, type JanelaPainel } from './painel';
import { linhasDiarias, linhasDoPeriodo, vendasDoPeriodo, type LinhaDiaria } from './relatorios';
import type { Periodo } from './resumo';

const MARGEM_MS = 2 * 86_400_000;

/** The dashboard's figures for a window (both ends included). */
export function figurasPainelDasVistas(j: JanelaPainel): FigurasPainel {
  const de = j.inicio.getTime();
  const ate = j.fim.getTime();
  return figurasDaJanela(
    { movs: movimentacoesPorData.range(de, ate), ordens: ordensPorAbertura.range(de, ate), vendas: vendasPorData.range(de, ate) },
    ordensPorAbertura.fold('abertas').n,
    j,
  );
}

/** The movements of a cash period in time order (its end left out); null while the ledger loads. */
export function movimentacoesDaJanela(janela: JanelaFluxo): readonly Movimentacao[] | null {
  if (!movimentacoesPorData.isReady()) return null;
  return movimentacoesPorData.range(janela.inicio.getTime(), janela.fim === null ? null : janela.fim.getTime(), false);
}

export interface Relatorio {
  /** The period's days with money in or out; null while the ledger loads. */
  doPeriodo: LinhaDiaria[] | null;
  vendas: Venda[];
}

export function relatorioDasVistas(periodo: Periodo | null, storeId: string): Relatorio {
  const pronto = movimentacoesPorData.isReady();
  if (!periodo) return { doPeriodo: pronto ? [] : null, vendas: [] };
  const de = periodo.inicio.getTime() - MARGEM_MS;
  const ate = periodo.fim.getTime() + MARGEM_MS;
  return {
    doPeriodo: pronto ? linhasDoPeriodo(linhasDiarias(movimentacoesPorData.range(de, ate), storeId), periodo) : null,
    vendas: vendasDoPeriodo(vendasPorData.range(de, ate), periodo),
  };
}

const VISTAS = { movimentos: movimentacoesPorData, ordens: ordensPorAbertura, vendas: vendasPorData } as const;
const REPOS = { movimentos: financeiroRepo, ordens: ordensRepo, vendas: vendasRepo } as const;

/** Resolves once these collections are loaded and their views built (never rejects). */
export async function carregarVistas(...quais: Array<keyof typeof VISTAS>): Promise<true> {
  await Promise.all(quais.map((q) => REPOS[q].preloadLocal().catch(() => 0)));
  for (const q of quais) VISTAS[q].warm();
  return true;
}
