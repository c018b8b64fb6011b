// The order in which sales are listed. The number ranges they take their
// numbers from are shared with service orders and live in web/ledger
// (re-exported by this folder's index).
import type { Venda } from './types';

// Display order: pending first, then by number (highest first, none as 0),
// then newest first.
export function ordenarVendas<T extends Pick<Venda, 'number_status' | 'numero_venda_num' | 'data'>>(vendas: readonly T[]): T[] {
  const time = (v: T) => {
    const ms = typeof v.data === 'string' ? Date.parse(v.data) : NaN;
    return Number.isNaN(ms) ? 0 : ms;
  };
  return vendas.slice().sort((a, b) => {
    const pa = a.number_status === 'pending' ? 0 : 1;
    const pb = b.number_status === 'pending' ? 0 : 1;
    if (pa !== pb) return pa - pb;
    const na = typeof a.numero_venda_num === 'number' ? a.numero_venda_num : 0;
    const nb = typeof b.numero_venda_num === 'number' ? b.numero_venda_num : 0;
    if (na !== nb) return nb - na;
    return time(b) - time(a);
  });
}
