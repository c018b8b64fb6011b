// The ledger as the cash pages read it, kept for the run and patched per
// changed movement (web/data/derived.ts): the valid movements by time, so
// that a period's figures look only at that period's movements.
//
// Easy to get wrong: a movement whose date does not read sorts before every
// period, as a period filter leaves it out.
import { createCollectionView, financeiroRepo, repositorySource } from '../data';
import { isValidMovimentacao } from './movimentacoes';
import type { Movimentacao } from './types';

/** A time in ms for the periods; an unreadable or missing date before every period. */
export function instanteDe(data: unknown): number {
  const ms = typeof data === 'string' ? Date.parse(data) : Number.NaN;
  return Number.isNaN(ms) ? Number.NEGATIVE_INFINITY : ms;
}

export const movimentacoesPorData = createCollectionView<Movimentacao>({
  source: repositorySource<Movimentacao>(financeiroRepo),
  accept: (m) => isValidMovimentacao(m),
  order: (m) => [instanteDe(m.data)],
});
