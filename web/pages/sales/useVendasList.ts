// The sales list of the point of sale, newest first: the first load (a
// skeleton only when it takes longer than 180 ms, the error page when it
// fails), then a reload on every event that changes sales, newest load wins.
// The page reads its list through this hook alone, so changing where the
// list comes from is a change here.
//
// Easy to get wrong: a reload that fails keeps the list shown, or falls back
// to the repository's cached rows when it has some; only the first load may
// turn the page into its error page.
import { errorText } from '../../platform';
import { useEffect, useRef, useState } from 'react';
import { STORE_CHANGED_EVENT } from '../../data';
import { logger } from '../../diagnostics';
import { markPerfOnce, measurePerf } from '../../diagnostics/perf';
import { ordenarVendas } from '../../sales/sequence';
import type { Venda } from '../../sales/types';
import { listarVendas, listarVendasAsync } from '../../sales/vendas';
import { useLatestLoad } from '../../ui/useLatestLoad';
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

const SKELETON_MS = 180;

const nextFrame = (fn: () => void): (() => void) => {
  if (typeof requestAnimationFrame === 'function') {
    const id = requestAnimationFrame(fn);
    return () => cancelAnimationFrame(id);
  }
  const id = setTimeout(fn, 0);
  return () => clearTimeout(id);
};

async function lerVendas(): Promise<Venda[] | null> {
  try {
    return ordenarVendas(await listarVendasAsync());
  } catch (err) {
    logger.error(T.logFalhaRecarregarVendas, err);
    const sync = listarVendas();
    return sync.length > 0 ? ordenarVendas(sync) : null;
  }
}

export interface VendasList {
  vendas: Venda[];
  carregado: boolean;
  mostrarSkeleton: boolean;
  erroCarga: string | null;
  /** Loads again now; settles once the answer is shown (or lost to a newer load). */
  recarregar: () => Promise<void>;
}

export function useVendasList(): VendasList {
  const [vendas, setVendas] = useState<Venda[]>([]);
  const [carregado, setCarregado] = useState(false);
  const [mostrarSkeleton, setMostrarSkeleton] = useState(false);
  const [erroCarga, setErroCarga] = useState<string | null>(null);
  const vivo = useRef(true);

  useEffect(() => {
    vivo.current = true;
    try {
      markPerfOnce('screen_mounted:vendas');
    } catch {
      // bookkeeping only
    }
    let terminou = false;
    const skeleton = setTimeout(() => {
      if (!terminou && vivo.current) setMostrarSkeleton(true);
    }, SKELETON_MS);
    const cancelFrame = nextFrame(() => {
      void (async () => {
        try {
          const vs = await listarVendasAsync();
          if (!vivo.current) return;
          setVendas(ordenarVendas(vs));
          setCarregado(true);
        } catch (err) {
          logger.error(T.logFalhaCarregar, err);
          if (vivo.current) setErroCarga(errorText(err));
        } finally {
          terminou = true;
          clearTimeout(skeleton);
          if (vivo.current) setMostrarSkeleton(false);
        }
      })();
    });
    return () => {
      vivo.current = false;
      cancelFrame();
      clearTimeout(skeleton);
    };
  }, []);

  useEffect(() => {
    if (!carregado) return;
    try {
      markPerfOnce('screen_ready:vendas');
      measurePerf('private_shell→vendas', 'private_shell', 'screen_ready:vendas');
    } catch {
      // bookkeeping only
    }
  }, [carregado]);

  const recarregar = useLatestLoad(
    lerVendas,
    (lista) => {
      if (lista) setVendas(lista);
    },
    VENDAS_RELOAD_EVENTS,
    { debounceMs: 60, enabled: carregado, initial: false },
  );

  return { vendas, carregado, mostrarSkeleton, erroCarga, recarregar };
}
