// The order in which sales are listed. The document counters they take
// their numbers from are shared with service orders and receipts and live
// in web/ledger (re-exported by this folder's index).
import type { Venda } from './types';

// Display order: pending first, then by number (highest first, none as 0),
// then newest first, then by id so that the order is the same however the
// list was put together (a patched view of the sales and a fresh sort agree).
export function ordenarVendas<T extends Pick<Venda, 'id' | 'number_status' | 'numero_venda_num' | 'data'>>(vendas: readonly T[]): T[] {
  return vendas
    .map((venda) => ({ venda, key: chaveOrdemVenda(venda) }))
    .sort((a, b) => compararChaves(a.key, b.key) || (a.venda.id < b.venda.id ? -1 : a.venda.id > b.venda.id ? 1 : 0))
    .map((x) => x.venda);
}

/** A sale's place in the display order, ascending: [pending first, number high first, newest first]. */
export function chaveOrdemVenda(v: Pick<Venda, 'number_status' | 'numero_venda_num' | 'data'>): [number, number, number] {
  const ms = typeof v.data === 'string' ? Date.parse(v.data) : Number.NaN;
  const n = typeof v.numero_venda_num === 'number' && !Number.isNaN(v.numero_venda_num) ? v.numero_venda_num : 0;
  return [v.number_status === 'pending' ? 0 : 1, -n, -(Number.isNaN(ms) ? 0 : ms)];
}

function compararChaves(a: readonly number[], b: readonly number[]): number {
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}
