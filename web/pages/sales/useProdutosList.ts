// The catalogue page's data: every valid product (active or not) in
// catalogue order, read from the view kept for the run (`produtosCatalogo`,
// patched per changed product, so an opening or a change never filters or
// indexes the whole catalogue), the products the search and the status
// filter keep, and the pinned ids, read again on the events that change them.
//
// Easy to get wrong: while the collection loads again (a store change) the
// view answers no products; a page that shows some keeps them, not an empty
// catalogue. The product just saved stays listed even when the view has not
// seen it yet.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { logger } from '../../diagnostics';
import { markPerfOnce, measurePerf } from '../../diagnostics/perf';
import { filtrarCatalogo, indexarProdutos, type FiltroStatusProduto } from '../../sales/catalogo';
import { getPinnedProductIds } from '../../sales/produtos';
import type { Produto } from '../../sales/types';
import { carregarCatalogo, manterCatalogoPronto, produtosCatalogo } from '../../sales/vistas';
import { useCollectionView } from '../../ui/useCollectionView';
import { useLatestLoad } from '../../ui/useLatestLoad';

const RELOAD_EVENTS = [
  'storage',
  'kestrova-produto-criado',
  'kestrova-produto-atualizado',
  'kestrova:sqlite-ready',
  'kestrova:repo-changed',
  'kestrova:store-changed',
  'kestrova:persistence-write-verified',
] as const;

const RELOAD_DELAY_MS = 120;

manterCatalogoPronto();
const REFRESH_VAZIO_LOG = '[ProdutosPage] Refresh retornou 0, preservando lista anterior e agendando nova tentativa.';

interface Listas {
  /** Every listed product, in catalogue order. */
  produtos: readonly Produto[];
  /** Those the search and the status filter keep. */
  filtrados: readonly Produto[];
}

const NENHUMA: Listas = { produtos: [], filtrados: [] };

function porStatus(produtos: readonly Produto[], status: FiltroStatusProduto): readonly Produto[] {
  if (status === 'todos') return produtos;
  const ativo = status === 'ativos';
  return produtos.filter((p) => p.ativo === ativo);
}

/** `busca` as typed: the view and the catalogue filter normalise it alike. */
export function useProdutosList(busca: string, status: FiltroStatusProduto) {
  const versao = useCollectionView(produtosCatalogo);
  const [pinned, setPinned] = useState<string[]>(() => getPinnedProductIds());
  const [saved, setSaved] = useState<Produto | null>(null);
  // Counts deletions, so that what is kept while the store loads is read again.
  const [removidos, setRemovidos] = useState(0);
  const shown = useRef<Listas>(NENHUMA);
  const warnedEmpty = useRef(false);
  const ready = useRef(false);

  useEffect(() => {
    try {
      markPerfOnce('screen_mounted:produtos');
    } catch {
      // bookkeeping only
    }
  }, []);

  // eslint-disable-next-line react-hooks/exhaustive-deps -- the view's version stands for its contents
  const pronto = useMemo(() => produtosCatalogo.isReady(), [versao]);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the view's version stands for its contents
  const todos = useMemo(() => (pronto ? produtosCatalogo.list() : null), [pronto, versao]);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the view's version stands for its contents
  const achados = useMemo(() => (pronto ? produtosCatalogo.search(busca) : null), [pronto, versao, busca]);
  const doFiltro = useMemo(() => (achados === null ? null : porStatus(achados, status)), [achados, status]);

  const listas = useMemo((): Listas => {
    const base = todos === null || doFiltro === null ? shown.current : { produtos: todos, filtrados: doFiltro };
    const known = saved === null || (todos !== null ? produtosCatalogo.get(saved.id) !== null : base.produtos.some((p) => p.id === saved.id));
    if (known) return base;
    return {
      produtos: [...base.produtos, saved],
      filtrados: [...base.filtrados, ...filtrarCatalogo(indexarProdutos([saved]), busca, status)],
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `removidos` stands for what `shown` lost
  }, [todos, doFiltro, saved, busca, status, removidos]);

  useEffect(() => {
    if (todos !== null) {
      shown.current = listas;
      return;
    }
    if (shown.current.produtos.length > 0 && !warnedEmpty.current) {
      // Not an empty catalogue: the store has not answered yet.
      warnedEmpty.current = true;
      logger.warn(REFRESH_VAZIO_LOG);
    }
  }, [todos, listas]);

  const produtosRef = useRef(listas.produtos);
  produtosRef.current = listas.produtos;

  const load = useLatestLoad(
    async () => {
      await carregarCatalogo();
      return getPinnedProductIds();
    },
    (ids) => {
      if (!ready.current) {
        ready.current = true;
        try {
          markPerfOnce('screen_ready:produtos');
          measurePerf('private_shell→produtos', 'private_shell', 'screen_ready:produtos');
        } catch {
          // bookkeeping only
        }
      }
      if (ids) setPinned(ids);
    },
    RELOAD_EVENTS,
    { debounceMs: RELOAD_DELAY_MS, visibility: false },
  );

  // After a save: the saved product stays listed until the view has it.
  const salvo = useCallback((p: Produto) => setSaved(p), []);

  // After a delete: off what is kept while the store loads too, so that
  // deleting the last product does not keep it shown.
  const removido = useCallback((id: string) => {
    setSaved((s) => (s?.id === id ? null : s));
    const sem = (list: readonly Produto[]) => list.filter((x) => x.id !== id);
    shown.current = { produtos: sem(shown.current.produtos), filtrados: sem(shown.current.filtrados) };
    setRemovidos((n) => n + 1);
  }, []);

  return { produtos: listas.produtos, filtrados: listas.filtrados, produtosRef, pinned, setPinned, load, salvo, removido };
}
