// What the sale form picks from: the active products (with "loaded" apart
// from "empty", so "+ Item" can wait for a catalogue still on its way), the
// pinned products of the quick sale, and the customers. Reloads on the same
// events as the sales list once the first load is in.
//
// Easy to get wrong: a product reload that answers nothing while products
// are shown is a load that came too early, not an empty catalogue: the list
// shown stays and one more read follows shortly.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { logger } from '../../diagnostics';
import { EVENTS } from '../../events';
import { getPinnedProductIds, listarProdutosAtivos, listarProdutosAtivosAsync } from '../../sales/produtos';
import type { Produto } from '../../sales/types';
import { listarClientesAsync } from '../../shop/clientes';
import type { Cliente } from '../../shop/types';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { VENDAS_PAGE_TEXTS as T } from './vendas-model';
import { VENDAS_RELOAD_EVENTS } from './useVendasList';

const RETRY_EMPTY_MS = 350;

export interface CatalogoVenda {
  produtos: Produto[];
  produtosCarregados: boolean;
  clientes: Cliente[];
  /** The pinned products, in their pinning order, that are still active. */
  fixados: Produto[];
  setPinnedIds: (ids: string[]) => void;
  carregarProdutos: () => Promise<void>;
  recarregarClientes: () => Promise<void>;
}

export function useCatalogoVenda(): CatalogoVenda {
  const [produtos, setProdutos] = useState<Produto[]>([]);
  const [produtosCarregados, setProdutosCarregados] = useState(false);
  const [clientes, setClientes] = useState<Cliente[]>([]);
  const [pinnedIds, setPinnedIds] = useState<string[]>(() => getPinnedProductIds());
  const produtosRef = useRef<Produto[]>([]);
  produtosRef.current = produtos;
  const avisoVazioDado = useRef(false);
  const retryTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const vivo = useRef(true);

  const carregarProdutos = useCallback(async () => {
    try {
      const lista = await listarProdutosAtivosAsync();
      if (!vivo.current) return;
      if (lista.length === 0 && produtosRef.current.length > 0) {
        if (!avisoVazioDado.current) {
          avisoVazioDado.current = true;
          logger.warn(T.logProdutosVazios);
        }
        if (retryTimer.current) clearTimeout(retryTimer.current);
        retryTimer.current = setTimeout(() => {
          retryTimer.current = null;
          void listarProdutosAtivosAsync()
            .then((again) => {
              if (vivo.current && again.length > 0) setProdutos(again);
            })
            .catch((err) => logger.error(T.logFalhaProdutos, err));
        }, RETRY_EMPTY_MS);
        return;
      }
      if (lista.length === 0) {
        const sync = listarProdutosAtivos();
        if (sync.length > 0) {
          setProdutos(sync);
          return;
        }
      }
      setProdutos(lista);
    } catch (err) {
      logger.error(T.logFalhaProdutos, err);
    } finally {
      if (vivo.current) setProdutosCarregados(true);
    }
  }, []);

  const recarregarClientes = useCallback(async () => {
    try {
      const lista = await listarClientesAsync();
      if (vivo.current) setClientes(lista);
    } catch (err) {
      logger.error(T.logFalhaCarregar, err);
    }
  }, []);

  useEffect(() => {
    vivo.current = true;
    void carregarProdutos();
    void recarregarClientes();
    return () => {
      vivo.current = false;
      if (retryTimer.current) clearTimeout(retryTimer.current);
    };
  }, [carregarProdutos, recarregarClientes]);

  useLatestLoad(
    async () => {
      setPinnedIds(getPinnedProductIds());
      await carregarProdutos();
    },
    () => undefined,
    VENDAS_RELOAD_EVENTS,
    { debounceMs: 60, enabled: produtosCarregados, initial: false },
  );

  useEffect(() => {
    const onPinned = () => setPinnedIds(getPinnedProductIds());
    window.addEventListener(EVENTS.PINNED_PRODUCTS_CHANGED, onPinned);
    return () => window.removeEventListener(EVENTS.PINNED_PRODUCTS_CHANGED, onPinned);
  }, []);

  const fixados = useMemo(() => {
    const porId = new Map(produtos.map((p) => [p.id, p]));
    return pinnedIds.map((id) => porId.get(id)).filter((p): p is Produto => !!p);
  }, [pinnedIds, produtos]);

  return { produtos, produtosCarregados, clientes, fixados, setPinnedIds, carregarProdutos, recarregarClientes };
}
