// What the sale form picks from: the active products (with "loaded" apart
// from "empty", so "+ Item" can wait for a catalogue still on its way) and
// the pinned products of the quick sale. The customer picker asks the host's
// index as the user types, so no customer list is held here. The products are
// read from the view kept for the run (`produtosAtivos`, patched per changed
// product), so neither an opening nor a change copies or checks the whole
// catalogue; the pinned ids are read again on the events that reload the
// counter.
//
// Easy to get wrong: while the products load again (a store change, a
// restore) the view answers nothing; that is a catalogue on its way, not an
// empty one, so the list shown stays until the view is ready again.
import { useEffect, useMemo, useRef, useState } from 'react';
import { EVENTS } from '../../events';
import { getPinnedProductIds } from '../../sales/produtos';
import type { Produto } from '../../sales/types';
import { produtosAtivos } from '../../sales/vistas';
import { useCollectionView } from '../../ui/useCollectionView';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { VENDAS_RELOAD_EVENTS } from './useVendasList';

interface CatalogoVenda {
  produtos: readonly Produto[];
  produtosCarregados: boolean;
  /** The pinned products, in their pinning order, that are still active. */
  fixados: Produto[];
  setPinnedIds: (ids: string[]) => void;
}

interface Mostrado {
  produtos: readonly Produto[];
  carregados: boolean;
  fixados: Produto[];
  pinnedIds: string[] | null;
}

export function useCatalogoVenda(): CatalogoVenda {
  const versao = useCollectionView(produtosAtivos);
  const [pinnedIds, setPinnedIds] = useState<string[]>(() => getPinnedProductIds());
  const mostrado = useRef<Mostrado>({ produtos: [], carregados: false, fixados: [], pinnedIds: null });

  // The first read of an unloaded view starts the products' load; its end
  // changes the version and brings the list in.
  const { produtos, produtosCarregados, fixados } = useMemo(() => {
    const antes = mostrado.current;
    if (produtosAtivos.isReady()) {
      const fixadosAgora = pinnedIds.map((id) => produtosAtivos.get(id)).filter((p): p is Produto => !!p);
      mostrado.current = { produtos: produtosAtivos.list(), carregados: true, fixados: fixadosAgora, pinnedIds };
    } else if (antes.pinnedIds !== pinnedIds) {
      const porId = new Map(antes.fixados.map((p) => [p.id, p]));
      const fixadosAgora = pinnedIds.map((id) => porId.get(id)).filter((p): p is Produto => !!p);
      mostrado.current = { ...antes, fixados: fixadosAgora, pinnedIds };
    }
    const m = mostrado.current;
    return { produtos: m.produtos, produtosCarregados: m.carregados, fixados: m.fixados };
    // the view's version stands for its contents
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [versao, pinnedIds]);

  useLatestLoad(
    async () => setPinnedIds(getPinnedProductIds()),
    () => undefined,
    VENDAS_RELOAD_EVENTS,
    { debounceMs: 60, initial: false },
  );

  useEffect(() => {
    const onPinned = () => setPinnedIds(getPinnedProductIds());
    window.addEventListener(EVENTS.PINNED_PRODUCTS_CHANGED, onPinned);
    return () => window.removeEventListener(EVENTS.PINNED_PRODUCTS_CHANGED, onPinned);
  }, []);

  return { produtos, produtosCarregados, fixados, setPinnedIds };
}
