// The order in which sales are listed. The document counters they take
// their numbers from are shared with service orders and receipts and live
// in web/ledger (re-exported by this folder's index).
import type { Venda } from './types';

/** A sale's place in the display order, ascending: [pending first, number high first (none as 0), newest first]. */
export function chaveOrdemVenda(v: Pick<Venda, 'number_status' | 'numero_venda_num' | 'data'>): [number, number, number] {
  const ms = typeof v.data === 'string' ? Date.parse(v.data) : Number.NaN;
  const n = typeof v.numero_venda_num === 'number' && !Number.isNaN(v.numero_venda_num) ? v.numero_venda_num : 0;
  return [v.number_status === 'pending' ? 0 : 1, -n, -(Number.isNaN(ms) ? 0 : ms)];
}
