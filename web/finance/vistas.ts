// What is still read from the views kept for the run (movements, service
// orders and sales by time, web/data/derived.ts): the day's balance of the
// attention centre and the service orders of the dashboard, which have no
// host index. The cash pages themselves read the host's windows (janelas.ts).
// The answers are those of a pass over every record (the tests beside this
// file hold them to it).
//
// Easy to get wrong: days are local days, so the day's view is searched with
// a margin of two days on each side and the day's own filter then decides.
import { financeiroRepo, ordensRepo, vendasRepo } from '../data';
import { movimentacoesPorData } from '../ledger/vistas';
import { vendasPorData } from '../sales/vistas';
import { ordensPorAbertura } from '../service-orders/vistas';
import { calcularResumoFinanceiro, toLocalDateKey } from './resumo';

const MARGEM_MS = 2 * 86_400_000;

/**
 * The balance of the local day of `dia`, as `getResumoFinanceiroDoDia(dia)`
 * answers it, from that day's movements only; null while the ledger loads.
 */
export function saldoDoDiaDasVistas(dia: Date): number | null {
  if (!movimentacoesPorData.isReady() || Number.isNaN(dia.getTime())) return null;
  const key = toLocalDateKey(dia);
  const t = dia.getTime();
  const perto = movimentacoesPorData.range(t - MARGEM_MS, t + MARGEM_MS);
  return calcularResumoFinanceiro(perto.filter((m) => toLocalDateKey(m.data) === key)).saldoDiario;
}

const VISTAS = { movimentos: movimentacoesPorData, ordens: ordensPorAbertura, vendas: vendasPorData } as const;
const REPOS = { movimentos: financeiroRepo, ordens: ordensRepo, vendas: vendasRepo } as const;

/** Resolves once these collections are loaded and their views built (never rejects). */
export async function carregarVistas(...quais: Array<keyof typeof VISTAS>): Promise<true> {
  await Promise.all(quais.map((q) => REPOS[q].preloadLocal().catch(() => 0)));
  for (const q of quais) VISTAS[q].warm();
  return true;
}
