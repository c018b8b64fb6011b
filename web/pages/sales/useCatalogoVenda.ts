// What the sale form picks from, read from the host's index, never the whole
// catalogue: how many active products there are (with "loaded" apart from
// "empty", so "+ Item" can wait for an answer still on its way) and the
// pinned products of the quick sale, each read by id. The product and
// customer pickers ask the index as the user types, so no list is held here.
// Read again on the events that reload the counter and when the pins change.
import { useCallback, useEffect, useState } from 'react';
import { logger } from '../../diagnostics';
import { EVENTS } from '../../events';
import { errorText } from '../../platform';
import { lerProdutosAtivos, sugerirProdutosVenda } from '../../sales/janela-produtos';
import { getPinnedProductIds } from '../../sales/produtos';
import type { Produto } from '../../sales/types';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { VENDAS_RELOAD_EVENTS } from './useVendasList';

const LOG_FALHA = '[VendasPage] Falha ao ler o catálogo:';

interface CatalogoVenda {
  produtosCarregados: boolean;
  /** The catalogue answered and has no active product. */
  semProdutos: boolean;
  /** The pinned products, in their pinning order, that are still active. */
  fixados: Produto[];
  setPinnedIds: (ids: string[]) => void;
}

interface Lido {
  ativos: number;
  fixados: Produto[];
}

export function useCatalogoVenda(): CatalogoVenda {
  const [pinnedIds, setPinnedIds] = useState<string[]>(() => getPinnedProductIds());
  const [lido, setLido] = useState<Lido | null>(null);

  const ler = useCallback(async (): Promise<Lido> => {
    const [ativos, fixados] = await Promise.all([sugerirProdutosVenda('', 0), lerProdutosAtivos(pinnedIds)]);
    return { ativos: ativos.total, fixados };
  }, [pinnedIds]);
  const aplicar = useCallback((valor: Lido | null, erro: unknown) => {
    // A failed read keeps what is shown.
    if (valor) setLido(valor);
    else logger.error(LOG_FALHA, errorText(erro));
  }, []);
  const recarregar = useLatestLoad(ler, aplicar, VENDAS_RELOAD_EVENTS, { debounceMs: 60, initial: false });

  useEffect(() => {
    void recarregar();
  }, [recarregar, pinnedIds]);

  useEffect(() => {
    const onPinned = () => setPinnedIds(getPinnedProductIds());
    window.addEventListener(EVENTS.PINNED_PRODUCTS_CHANGED, onPinned);
    return () => window.removeEventListener(EVENTS.PINNED_PRODUCTS_CHANGED, onPinned);
  }, []);

  return { produtosCarregados: lido !== null, semProdutos: lido?.ativos === 0, fixados: lido?.fixados ?? [], setPinnedIds };
}
