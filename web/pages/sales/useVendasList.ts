// The sales list of the point of sale: the page shown, read as a window of
// the host's index (`lerJanelaVendas`), never the whole history. The first
// read shows a skeleton only when it takes longer than 180 ms and the error
// page when it fails; the search, the page and the events that can change the
// store under it read the window again (the newest read wins).
//
// Easy to get wrong: only the first read may turn the page into its error
// page; a later one that fails keeps the list shown. While the index of an
// existing store is being built the page says so, and each step of that
// build reads the window again.
import { errorText } from '../../platform';
import { useCallback, useEffect, useRef, useState } from 'react';
import { RECORD_INDEX_PROGRESS_EVENT, STORE_CHANGED_EVENT } from '../../data';
import { logger } from '../../diagnostics';
import { markPerfOnce, measurePerf } from '../../diagnostics/perf';
import { lerJanelaVendas, type JanelaVendas } from '../../sales/janela-vendas';
import type { Venda } from '../../sales/types';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { useWindowPagination, type PaginationState } from '../../ui/usePagination';
import { VENDAS_PAGE_TEXTS as T } from './vendas-model';

// What reloads the counter's data: its sales, its catalogue and the store.
export const VENDAS_RELOAD_EVENTS = [
  'storage',
  'kestrova-venda-criada',
  'kestrova-venda-deletada',
  'kestrova:sqlite-ready',
  STORE_CHANGED_EVENT,
  'kestrova-produto-criado',
  'kestrova-produto-atualizado',
  'kestrova:repo-changed',
] as const;

const LIST_EVENTS = [...VENDAS_RELOAD_EVENTS, RECORD_INDEX_PROGRESS_EVENT];

const SKELETON_MS = 180;
const VENDAS_POR_PAGINA = 8;

interface VendasList {
  pagination: PaginationState<Venda>;
  /** Sales the search finds. */
  total: number;
  /** Every sale of the store. */
  totalGeral: number;
  /** False while the store's index is still being built. */
  completo: boolean;
  carregado: boolean;
  mostrarSkeleton: boolean;
  erroCarga: string | null;
  /** Reads again now; settles once the answer is shown (or lost to a newer read). */
  recarregar: () => Promise<void>;
}

export function useVendasList(busca: string): VendasList {
  const [janela, setJanela] = useState<JanelaVendas | null>(null);
  const [mostrarSkeleton, setMostrarSkeleton] = useState(false);
  const [erroCarga, setErroCarga] = useState<string | null>(null);
  const carregado = janela !== null;
  const carregadoRef = useRef(false);
  const pagination = useWindowPagination(janela?.vendas ?? [], janela?.total ?? 0, {
    itemsPerPage: VENDAS_POR_PAGINA,
    resetKeys: [busca],
  });
  const { offset, itemsPerPage } = pagination;

  const ler = useCallback(() => lerJanelaVendas({ busca, offset, limit: itemsPerPage }), [busca, offset, itemsPerPage]);
  const aplicar = useCallback((valor: JanelaVendas | null, erro: unknown) => {
    if (valor) {
      carregadoRef.current = true;
      setJanela(valor);
      return;
    }
    if (carregadoRef.current) {
      logger.error(T.logFalhaRecarregarVendas, errorText(erro));
      return;
    }
    logger.error(T.logFalhaCarregar, erro);
    setErroCarga(errorText(erro));
  }, []);
  const recarregar = useLatestLoad(ler, aplicar, LIST_EVENTS, { debounceMs: 60, initial: false });

  useEffect(() => {
    try {
      markPerfOnce('screen_mounted:vendas');
    } catch {
      // bookkeeping only
    }
  }, []);

  // The search and the page shown: read at once.
  useEffect(() => {
    void recarregar();
  }, [recarregar, busca, offset, itemsPerPage]);

  useEffect(() => {
    if (carregado || erroCarga !== null) {
      setMostrarSkeleton(false);
      return undefined;
    }
    const timer = setTimeout(() => setMostrarSkeleton(true), SKELETON_MS);
    return () => clearTimeout(timer);
  }, [carregado, erroCarga]);

  useEffect(() => {
    if (!carregado) return;
    try {
      markPerfOnce('screen_ready:vendas');
      measurePerf('private_shell→vendas', 'private_shell', 'screen_ready:vendas');
    } catch {
      // bookkeeping only
    }
  }, [carregado]);

  return {
    pagination,
    total: janela?.total ?? 0,
    totalGeral: janela?.totalGeral ?? 0,
    completo: janela?.completo ?? true,
    carregado,
    mostrarSkeleton,
    erroCarga,
    recarregar,
  };
}
