// The catalogue page's data: every product (active or not) and the pinned
// ids, loaded at once and again on the events that change products, newest
// load wins.
//
// Easy to get wrong: a reload that answers no products while the page shows
// some is taken for a load that came too early (the store was not ready),
// not for an empty catalogue: the old list stays and one retry follows. The
// product just saved stays listed even when a reload answered before it.
import { startTransition, useCallback, useEffect, useRef, useState } from 'react';
import { logger } from '../../diagnostics';
import { markPerfOnce, measurePerf } from '../../diagnostics/perf';
import { getPinnedProductIds, listarProdutosAsync } from '../../sales/produtos';
import type { Produto } from '../../sales/types';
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
const EMPTY_RETRY_MS = 350;
const REFRESH_VAZIO_LOG = '[ProdutosPage] Refresh retornou 0, preservando lista anterior e agendando nova tentativa.';

function withSaved(list: Produto[], saved: Produto | null): Produto[] {
  if (!saved || list.some((p) => p.id === saved.id)) return list;
  return [...list, saved];
}

export function useProdutosList() {
  const [produtos, setProdutos] = useState<Produto[]>([]);
  const [pinned, setPinned] = useState<string[]>(() => getPinnedProductIds());
  const produtosRef = useRef(produtos);
  produtosRef.current = produtos;
  const justSaved = useRef<Produto | null>(null);
  const warnedEmpty = useRef(false);
  const retried = useRef(false);
  const ready = useRef(false);

  useEffect(() => {
    try {
      markPerfOnce('screen_mounted:produtos');
    } catch {
      // bookkeeping only
    }
  }, []);

  const load = useLatestLoad(
    () => Promise.all([listarProdutosAsync(), Promise.resolve(getPinnedProductIds())]),
    (lido) => {
      if (!ready.current) {
        ready.current = true;
        try {
          markPerfOnce('screen_ready:produtos');
          measurePerf('private_shell→produtos', 'private_shell', 'screen_ready:produtos');
        } catch {
          // bookkeeping only
        }
      }
      if (!lido) return;
      const [list, ids] = lido;
      setPinned(ids);
      if (list.length === 0 && produtosRef.current.length > 0) {
        // Keep what is shown; the store may not have answered yet. One more
        // read a little later: a newer load wins over it as usual.
        setProdutos((prev) => withSaved(prev, justSaved.current));
        if (!warnedEmpty.current) {
          warnedEmpty.current = true;
          logger.warn(REFRESH_VAZIO_LOG);
        }
        if (!retried.current) {
          retried.current = true;
          setTimeout(() => void load(), EMPTY_RETRY_MS);
        }
        return;
      }
      retried.current = false;
      startTransition(() => setProdutos(withSaved(list, justSaved.current)));
    },
    RELOAD_EVENTS,
    { debounceMs: RELOAD_DELAY_MS, visibility: false },
  );

  // After a save: the saved product stays listed until a load has it.
  const salvo = useCallback((p: Produto) => {
    justSaved.current = p;
  }, []);

  // After a delete: off the shown list first, so that deleting the last
  // product does not look like an early empty reload that keeps it shown.
  const removido = useCallback((id: string) => {
    if (justSaved.current?.id === id) justSaved.current = null;
    const rest = produtosRef.current.filter((x) => x.id !== id);
    produtosRef.current = rest;
    setProdutos(rest);
  }, []);

  return { produtos, produtosRef, pinned, setPinned, load, salvo, removido };
}
