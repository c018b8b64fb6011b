// The sales list as the sales page shows it: every valid sale in display
// order and those a search finds, both read from the view kept for the run
// (`vendasPorNumero`), which a change patches per sale instead of the page
// sorting and indexing the whole history again.
import { useMemo } from 'react';
import { vendasRepo } from '../data';
import { useCollectionView } from '../ui/useCollectionView';
import type { Venda } from './types';
import { vendasPorNumero } from './vistas';

export interface VendasLista {
  vendas: readonly Venda[];
  filtradas: readonly Venda[];
}

export function useVendasLista(busca: string): VendasLista {
  const versao = useCollectionView(vendasPorNumero);
  // The version stands for the view's contents in the memos' inputs.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the view's version stands for its contents
  const vendas = useMemo(() => vendasPorNumero.list(), [versao]);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the view's version stands for its contents
  const filtradas = useMemo(() => vendasPorNumero.search(busca), [versao, busca]);
  return { vendas, filtradas };
}

/** Resolves once the sales are loaded and the list is in order (never rejects). */
export async function carregarListaVendas(): Promise<void> {
  try {
    await vendasRepo.preloadLocal();
  } catch {
    // a failed load answers the records at hand, as the list services do
  }
  vendasPorNumero.warm();
}
