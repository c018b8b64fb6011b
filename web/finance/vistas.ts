// The loading of the views kept for the run (movements, service orders and
// sales by time, web/data/derived.ts): the dashboard's service orders, which
// have no host index, are read from theirs. The cash pages themselves read
// the host's windows (janelas.ts).
import { financeiroRepo, ordensRepo, vendasRepo } from '../data';
import { movimentacoesPorData } from '../ledger/vistas';
import { vendasPorData } from '../sales/vistas';
import { ordensPorAbertura } from '../service-orders/vistas';

const VISTAS = { movimentos: movimentacoesPorData, ordens: ordensPorAbertura, vendas: vendasPorData } as const;
const REPOS = { movimentos: financeiroRepo, ordens: ordensRepo, vendas: vendasRepo } as const;

/** Resolves once these collections are loaded and their views built (never rejects). */
export async function carregarVistas(...quais: Array<keyof typeof VISTAS>): Promise<true> {
  await Promise.all(quais.map((q) => REPOS[q].preloadLocal().catch(() => 0)));
  for (const q of quais) VISTAS[q].warm();
  return true;
}
