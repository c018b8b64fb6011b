// How many sales the attention centre warns about ("Vendas com pendência"):
// unpaid, or still waiting for their number. Counted by the host over the
// record index (never the whole history) and kept here: the centre builds its
// list synchronously after every save, so it takes the last count read and
// asks for a fresh one, which announces itself with PENDENCIAS_EVENT when it
// changed.
//
// Easy to get wrong:
// - a read only announces a changed count, or the centre's rebuild would ask
//   again and again; reads are one at a time, a request during one read
//   once more after it;
// - a sale without a number is one waiting for it (an old version's sale
//   stored without one lists with them too, as on the point of sale's list);
//   an unpaid one without a number is counted once;
// - while the index of an existing store is still being built the count is
//   not taken: the centre keeps the last one it had.
import { getActiveStoreId, readWindow, sumWindow } from '../data';

export const PENDENCIAS_EVENT = 'kestrova:vendas-pendencias';

/**
 * Unpaid sales plus the paid ones still waiting for their number, from the
 * host; null while the index is still being built.
 */
export async function contarVendasComPendencia(): Promise<number | null> {
  const [indice, naoPagas, semNumero] = await Promise.all([
    readWindow('sales', { limit: 0 }),
    sumWindow('sales', { where: { status: 'pendente' } }),
    sumWindow('sales', { where: { num: null }, groupBy: 'status' }),
  ]);
  if (!indice.complete) return null;
  const pendentes = naoPagas.reduce((n, s) => n + s.count, 0);
  const aguardandoNumero = semNumero.filter((s) => s.key !== 'pendente').reduce((n, s) => n + s.count, 0);
  return pendentes + aguardandoNumero;
}

let conhecidas: { loja: string; n: number } | null = null;
let lendo = false;
let outraVez = false;

function atualizar(loja: string): void {
  if (lendo) {
    outraVez = true;
    return;
  }
  lendo = true;
  void contarVendasComPendencia()
    .then((n) => {
      if (n === null) return;
      const mudou = conhecidas?.loja !== loja || conhecidas.n !== n;
      conhecidas = { loja, n };
      if (mudou && typeof window !== 'undefined') window.dispatchEvent(new Event(PENDENCIAS_EVENT));
    })
    .catch(() => undefined)
    .finally(() => {
      lendo = false;
      if (!outraVez) return;
      outraVez = false;
      atualizar(getActiveStoreId() || 'default');
    });
}

/** The last count read for the active store (0 before one is), asking the host for a fresh one. */
export function vendasComPendenciaConhecidas(): number {
  const loja = getActiveStoreId() || 'default';
  atualizar(loja);
  return conhecidas && conhecidas.loja === loja ? conhecidas.n : 0;
}
