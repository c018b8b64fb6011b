// The service orders as the dashboard reads them, kept for the run and
// patched per changed order (web/data/derived.ts): the valid orders by their
// opening time, with the count of those still open over the whole history.
import { countFold, createCollectionView, ordensRepo, repositorySource } from '../data';
import { instanteDe } from '../ledger/vistas';
import { isValidOrdemServico, ordemAberta } from './ordens';
import type { OrdemServico } from './types';

export { ordemAberta };

/** When an order was opened: its opening date, else when it was made. */
function instanteAbertura(o: OrdemServico): number {
  const r = o as unknown as Record<string, unknown>;
  return instanteDe(r.dataAbertura || r.created_at || r.data);
}

export const ordensPorAbertura = createCollectionView<OrdemServico, { abertas: { n: number } }>({
  source: repositorySource<OrdemServico>(ordensRepo),
  accept: (o) => isValidOrdemServico(o),
  order: (o) => [instanteAbertura(o)],
  folds: { abertas: countFold(ordemAberta) },
});
