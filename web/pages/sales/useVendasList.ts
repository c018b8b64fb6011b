// The sales list of the point of sale, newest first, read from the view kept
// for the run (`vendasPorNumero`, patched per changed sale): the first load
// (a skeleton only when it takes longer than 180 ms, the error page when it
// fails), then, on the events that can change the store under it, a load
// that makes sure the view is warm again. The page reads its list through
// this hook alone.
//
// Easy to get wrong: only the first load may turn the page into its error
// page; a later one that fails keeps the list shown.
import { errorText } from '../../platform';
import { useEffect, useMemo, useRef, useState } from 'react';
import { STORE_CHANGED_EVENT } from '../../data';
import { logger } from '../../diagnostics';
import { markPerfOnce, measurePerf } from '../../diagnostics/perf';
import type { Venda } from '../../sales/types';
import { carregarListaVendas } from '../../sales/useVendasLista';
import { vendasPorNumero } from '../../sales/vistas';
import { useCollectionView } from '../../ui/useCollectionView';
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

async function aquecerVendas(): Promise<true> {
  await carregarListaVendas();
  return true;
}

export interface VendasList {
  vendas: readonly Venda[];
  carregado: boolean;
  mostrarSkeleton: boolean;
  erroCarga: string | null;
  /** Loads again now; settles once the answer is shown (or lost to a newer load). */
  recarregar: () => Promise<void>;
}

export function useVendasList(): VendasList {
  const [carregado, setCarregado] = useState(false);
  const [mostrarSkeleton, setMostrarSkeleton] = useState(false);
  const [erroCarga, setErroCarga] = useState<string | null>(null);
  const vivo = useRef(true);
  const versao = useCollectionView(vendasPorNumero);
  // the version stands for the view's contents in the memo's inputs
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the view's version stands for its contents
  const vendas = useMemo(() => (carregado ? vendasPorNumero.list() : []), [carregado, versao]);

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
          await carregarListaVendas();
          if (vivo.current) setCarregado(true);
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

  const recarregar = useLatestLoad(aquecerVendas, () => undefined, VENDAS_RELOAD_EVENTS, { debounceMs: 60, enabled: carregado, initial: false });

  return { vendas, carregado, mostrarSkeleton, erroCarga, recarregar };
}
