// The sales as the point of sale lists them, one page at a time, read from
// the host's record index (web/data/window.ts) instead of the whole history:
// the rows of the page shown, how many match, and how many there are.
//
// Easy to get wrong:
// - The display order puts sales still waiting for their number first
//   (newest first), then the numbered ones, highest number first. The index
//   orders by one column, so the page is read as two windows: the ones
//   without a number, then the numbered ones from where those end. A sale
//   stored without a number by an old version lists with the waiting ones.
// - The search finds whole words of the number, the customer, the seller and
//   the lines' product, brand and model, accents and case aside, and a run of
//   digits; it is not a search inside words as the whole-list filter was.
// - `completo` false: the index of an existing store is still being built;
//   the page says the list may be incomplete.
import { readWindow } from '../data';
import type { Venda } from './types';
import { isValidVenda } from './vendas';

interface ConsultaVendas {
  busca?: string;
  offset: number;
  limit: number;
}

export interface JanelaVendas {
  vendas: Venda[];
  /** Sales the search finds (every sale without one). */
  total: number;
  /** Every sale of the store, whatever the search. */
  totalGeral: number;
  completo: boolean;
}

// Below every number a sale can hold: the numbered ones are those with a number.
const COM_NUMERO = { field: 'num', from: -Number.MAX_SAFE_INTEGER } as const;

export async function lerJanelaVendas({ busca, offset, limit }: ConsultaVendas): Promise<JanelaVendas> {
  const search = busca?.trim() || undefined;
  const inicio = Math.max(0, Math.floor(offset));
  const tamanho = Math.max(0, Math.floor(limit));
  const semNumero = await readWindow<Venda>('sales', { search, where: { num: null }, order: 'at', desc: true, offset: inicio, limit: tamanho });
  const numeradas = await readWindow<Venda>('sales', {
    search,
    range: COM_NUMERO,
    order: 'num',
    desc: true,
    offset: Math.max(0, inicio - semNumero.total),
    limit: tamanho - semNumero.rows.length,
  });
  const total = semNumero.total + numeradas.total;
  const totalGeral = search ? (await readWindow<Venda>('sales', { limit: 0 })).total : total;
  return {
    // A record the sale rules do not accept is not a sale the page can show.
    vendas: [...semNumero.rows, ...numeradas.rows].filter((v) => isValidVenda(v)),
    total,
    totalGeral,
    completo: semNumero.complete && numeradas.complete,
  };
}
