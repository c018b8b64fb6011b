// What the attention centre warns about from the sales side: the sales with
// a pending matter ("Vendas com pendência": unpaid, or still waiting for
// their number) and the active products without stock ("Produtos sem
// estoque"). Counted by the host over the record index (never the whole
// history nor the whole catalogue) and kept here: the centre builds its list
// synchronously after every save, so it takes the last count read and asks
// for a fresh one, which announces itself with its event when it changed.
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
import { contarProdutosSemEstoque } from './janela-produtos';

export const PENDENCIAS_EVENT = 'kestrova:vendas-pendencias';
export const SEM_ESTOQUE_EVENT = 'kestrova:produtos-sem-estoque';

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

// The last count read per store, refreshed on each ask and announced with
// `evento` when it changed.
function contagemConhecida(ler: () => Promise<number | null>, evento: string): () => number {
  let conhecida: { loja: string; n: number } | null = null;
  let lendo = false;
  let outraVez = false;

  function atualizar(loja: string): void {
    if (lendo) {
      outraVez = true;
      return;
    }
    lendo = true;
    void ler()
      .then((n) => {
        if (n === null) return;
        const mudou = conhecida?.loja !== loja || conhecida.n !== n;
        conhecida = { loja, n };
        if (mudou && typeof window !== 'undefined') window.dispatchEvent(new Event(evento));
      })
      .catch(() => undefined)
      .finally(() => {
        lendo = false;
        if (!outraVez) return;
        outraVez = false;
        atualizar(getActiveStoreId() || 'default');
      });
  }

  return () => {
    const loja = getActiveStoreId() || 'default';
    atualizar(loja);
    return conhecida && conhecida.loja === loja ? conhecida.n : 0;
  };
}

/** The last count of sales with a pending matter read for the active store (0 before one is), asking the host for a fresh one. */
export const vendasComPendenciaConhecidas = contagemConhecida(contarVendasComPendencia, PENDENCIAS_EVENT);

/** The last count of active products without stock read for the active store (0 before one is), asking the host for a fresh one. */
export const produtosSemEstoqueConhecidos = contagemConhecida(contarProdutosSemEstoque, SEM_ESTOQUE_EVENT);
