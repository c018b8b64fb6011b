// What the dashboard and the attention centre count of the service orders,
// asked of the host's record index (web/data/window.ts): counts by status
// over any stretch of opening dates, never a pass over every order.
//
// Easy to get wrong:
// - the index keeps an order's opening date (`dataAbertura`) in `at`, its
//   status in `status` and its payment status in `kind`;
// - the host counts every stored order, as the kept view's folds did not
//   (they skipped records the order check refuses); such a record is a
//   damaged row, which the health scan reports;
// - while an existing store is being indexed a count is partial: the caller
//   asks whether the index is complete before showing one as final.
import { sumWindow } from '../data';
import { ordemAberta, ordemPaga } from './ordens';

export interface ContagemOrdens {
  /** Opened in the stretch and still open. */
  abertas: number;
  /** Opened in the stretch and marked paid. */
  pagas: number;
  /** Opened in the stretch and finished. */
  concluidas: number;
}

export const CONTAGEM_ORDENS_VAZIA: ContagemOrdens = { abertas: 0, pagas: 0, concluidas: 0 };

/** Counts a list in memory as the host counts the index (the reference and the empty dashboard). */
export function contarOrdens(ordens: ReadonlyArray<{ status?: unknown; status_pagamento?: unknown }>): ContagemOrdens {
  return {
    abertas: ordens.filter(ordemAberta).length,
    pagas: ordens.filter(ordemPaga).length,
    concluidas: ordens.filter((o) => typeof o.status === 'string' && o.status.toLowerCase() === 'concluida').length,
  };
}

type Grupo = { key: string | number | null; count: number };

const somar = (grupos: readonly Grupo[], aceita: (key: string | number | null) => boolean): number =>
  grupos.reduce((n, g) => (aceita(g.key) ? n + g.count : n), 0);

/** The orders opened from `de` up to (not at) `ate`, counted by the host. */
export async function contarOrdensDoPeriodo(de: number | null, ate: number | null): Promise<ContagemOrdens> {
  const range = { field: 'at' as const, from: de, to: ate };
  const [porStatus, porPagamento] = await Promise.all([
    sumWindow('orders', { range, groupBy: 'status' }),
    sumWindow('orders', { range, groupBy: 'kind' }),
  ]);
  return {
    abertas: somar(porStatus, (status) => ordemAberta({ status })),
    pagas: somar(porPagamento, (status_pagamento) => ordemPaga({ status_pagamento })),
    concluidas: somar(porStatus, (status) => typeof status === 'string' && status.toLowerCase() === 'concluida'),
  };
}

/** The orders open now over the whole history. */
export async function contarOrdensAbertas(): Promise<number> {
  return somar(await sumWindow('orders', { groupBy: 'status' }), (status) => ordemAberta({ status }));
}
