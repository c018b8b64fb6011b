// The catalogue page's data, read as windows of the host's index
// (`lerJanelaProdutos`), never the whole catalogue: in the card view the page
// of 8 shown, in the fast view the rows in sight (with their overscan, read
// in blocks), the count of what the search and the status filter keep and of
// every product, and the pinned ids. The search, the filter, the page, the
// rows in sight and the events that change the catalogue read again (the
// newest read wins).
//
// Easy to get wrong: a read that fails after the first keeps what is shown
// (logged); while the index of an existing store is being built the page says
// so, and each step of that build reads again.
import { useCallback, useEffect, useRef, useState } from 'react';
import { RECORD_INDEX_PROGRESS_EVENT, STORE_CHANGED_EVENT } from '../../data';
import { logger } from '../../diagnostics';
import { markPerfOnce, measurePerf } from '../../diagnostics/perf';
import { errorText } from '../../platform';
import type { FiltroStatusProduto } from '../../sales/catalogo';
import { lerJanelaProdutos, type JanelaProdutos } from '../../sales/janela-produtos';
import { getPinnedProductIds } from '../../sales/produtos';
import type { Produto } from '../../sales/types';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { useWindowPagination, type PaginationState } from '../../ui/usePagination';

const RELOAD_EVENTS = [
  'storage',
  'kestrova-produto-criado',
  'kestrova-produto-atualizado',
  'kestrova:sqlite-ready',
  'kestrova:repo-changed',
  STORE_CHANGED_EVENT,
  'kestrova:persistence-write-verified',
  RECORD_INDEX_PROGRESS_EVENT,
] as const;

const RELOAD_DELAY_MS = 120;
const POR_PAGINA = 8;
// The fast view reads the rows in sight in blocks of this many, so a scroll
// of a few rows does not read again.
const BLOCO_RAPIDO = 100;
const LOG_FALHA = '[ProdutosPage] Falha ao ler produtos:';

/** Rows `inicio` to `fim` (exclusive) of the fast view. */
interface Faixa {
  inicio: number;
  fim: number;
}

interface Lido extends JanelaProdutos {
  /** Where `produtos` starts in the whole filtered list. */
  offset: number;
}

/** The block-aligned rows a range in sight needs read. */
function faixaDeBlocos({ inicio, fim }: Faixa): Faixa {
  const a = Math.floor(Math.max(0, inicio) / BLOCO_RAPIDO) * BLOCO_RAPIDO;
  const b = Math.ceil(Math.max(inicio + 1, fim) / BLOCO_RAPIDO) * BLOCO_RAPIDO;
  return { inicio: a, fim: b };
}

interface ProdutosList {
  pagination: PaginationState<Produto>;
  /** The fast view's row at an index of the filtered list, or null while it is read. */
  linha: (index: number) => Produto | null;
  /** The fast view's rows in sight changed. */
  verFaixa: (faixa: Faixa) => void;
  total: number;
  totalGeral: number;
  completo: boolean;
  carregado: boolean;
  pinned: string[];
  setPinned: (ids: string[]) => void;
  recarregar: () => Promise<void>;
}

/** `busca` as typed (debounced by the page). */
export function useProdutosList(busca: string, status: FiltroStatusProduto, rapido: boolean): ProdutosList {
  const [lido, setLido] = useState<Lido | null>(null);
  const [pinned, setPinned] = useState<string[]>(() => getPinnedProductIds());
  const [blocos, setBlocos] = useState<Faixa>({ inicio: 0, fim: BLOCO_RAPIDO });
  const carregadoRef = useRef(false);
  const pagination = useWindowPagination(lido && !rapido ? lido.produtos : [], lido?.total ?? 0, {
    itemsPerPage: POR_PAGINA,
    resetKeys: [busca, status, rapido],
  });
  const { offset: offsetPagina } = pagination;
  const offset = rapido ? blocos.inicio : offsetPagina;
  const limit = rapido ? blocos.fim - blocos.inicio : POR_PAGINA;

  useEffect(() => {
    try {
      markPerfOnce('screen_mounted:produtos');
    } catch {
      // bookkeeping only
    }
  }, []);

  const ler = useCallback(async (): Promise<Lido> => {
    const janela = await lerJanelaProdutos({ busca, status, offset, limit });
    return { ...janela, offset };
  }, [busca, status, offset, limit]);

  const aplicar = useCallback((valor: Lido | null, erro: unknown) => {
    if (!valor) {
      logger.error(LOG_FALHA, errorText(erro));
      return;
    }
    setPinned(getPinnedProductIds());
    setLido(valor);
    if (!carregadoRef.current) {
      carregadoRef.current = true;
      try {
        markPerfOnce('screen_ready:produtos');
        measurePerf('private_shell→produtos', 'private_shell', 'screen_ready:produtos');
      } catch {
        // bookkeeping only
      }
    }
  }, []);

  const recarregar = useLatestLoad(ler, aplicar, RELOAD_EVENTS, { debounceMs: RELOAD_DELAY_MS, visibility: false, initial: false });

  useEffect(() => {
    void recarregar();
  }, [recarregar, busca, status, offset, limit]);

  // A new search or filter shows the fast view from its top again.
  useEffect(() => setBlocos({ inicio: 0, fim: BLOCO_RAPIDO }), [busca, status]);

  const verFaixa = useCallback((faixa: Faixa) => {
    const precisa = faixaDeBlocos(faixa);
    setBlocos((atual) => (precisa.inicio >= atual.inicio && precisa.fim <= atual.fim ? atual : precisa));
  }, []);

  const linha = useCallback(
    (index: number): Produto | null => {
      if (!lido) return null;
      return lido.produtos[index - lido.offset] ?? null;
    },
    [lido],
  );

  return {
    pagination,
    linha,
    verFaixa,
    total: lido?.total ?? 0,
    totalGeral: lido?.totalGeral ?? 0,
    completo: lido?.completo ?? true,
    carregado: lido !== null,
    pinned,
    setPinned,
    recarregar,
  };
}
