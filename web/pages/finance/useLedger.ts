// The data hook of the ledger pages (movements and cash flow): the store's
// movements with the names their "responsável" ids stand for, reloaded on
// the events that change them, the newest load winning; and whether the
// wait has lasted long enough to show the skeleton.
import { useCallback, useEffect, useState } from 'react';
import { listarMovimentacoesAsync } from '../../ledger/movimentacoes';
import type { Movimentacao } from '../../ledger/types';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { lerNomesPorId, SEM_NOMES, type NomesPorId } from './responsaveis';
import { REPO_EVENTS, STORE_CHANGED_EVENT } from '../../data';

export const LEDGER_EVENTS = [
  'kestrova-movimentacao-criada',
  'kestrova-venda-criada',
  'kestrova-venda-deletada',
  'kestrova-venda-usado-criada',
  'kestrova-ordem-criada',
  'kestrova-ordem-deletada',
  'kestrova-ordem-atualizada',
  REPO_EVENTS.sqliteReady,
  STORE_CHANGED_EVENT,
] as const;

const SKELETON_AFTER_MS = 180;

interface LedgerLoad {
  movimentacoes: Movimentacao[];
  nomes: NomesPorId;
}

type LerMovimentos = () => Promise<Movimentacao[]>;

export interface LedgerView {
  /** null until the first load answers */
  ledger: Movimentacao[] | null;
  nomes: NomesPorId;
  skeleton: boolean;
  recarregar: () => Promise<void>;
}

/**
 * `lerMovimentos` reads the movements the page lists; a page that lists from
 * the kept views passes one that only makes sure they are loaded.
 */
export function useLedger(events: readonly string[] = LEDGER_EVENTS, lerMovimentos: LerMovimentos = listarMovimentacoesAsync): LedgerView {
  const [load, setLoad] = useState<LedgerLoad | null>(null);
  const [skeleton, setSkeleton] = useState(false);
  const lerLedger = useCallback(async (): Promise<LedgerLoad> => {
    const [movimentacoes, nomes] = await Promise.all([lerMovimentos(), lerNomesPorId()]);
    return { movimentacoes, nomes };
  }, [lerMovimentos]);
  const recarregar = useLatestLoad(lerLedger, (value) => setLoad(value ?? { movimentacoes: [], nomes: SEM_NOMES }), events);
  useEffect(() => {
    const t = setTimeout(() => setSkeleton(true), SKELETON_AFTER_MS);
    return () => clearTimeout(t);
  }, []);
  return { ledger: load?.movimentacoes ?? null, nomes: load?.nomes ?? SEM_NOMES, skeleton, recarregar };
}
