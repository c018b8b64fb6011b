// The movements page's data hook: every movement of the chosen period,
// newest first, read from the host's windows (the period, never the whole
// ledger), with the names behind "responsável" ids; reloaded on the events
// that change the ledger and when the store's index is built, the newest
// load winning. Until the period's answer is in, or while the store's index
// is built and it would be partial, `movimentos` is null.
import { useEffect, useState } from 'react';
import { RECORD_INDEX_PROGRESS_EVENT } from '../../data';
import type { JanelaFluxo } from '../../finance/fluxo';
import { movimentosDoPeriodo } from '../../finance/janelas';
import type { Movimentacao } from '../../ledger/types';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { lerNomesPorId, SEM_NOMES, type NomesPorId } from './responsaveis';
import { LEDGER_EVENTS } from './ledger-events';

const EVENTOS = [...LEDGER_EVENTS, RECORD_INDEX_PROGRESS_EVENT];
const SKELETON_AFTER_MS = 180;

interface Lido {
  chave: string;
  movimentos: Movimentacao[];
  completo: boolean;
  nomes: NomesPorId;
}

interface MovimentosDoPeriodo {
  movimentos: Movimentacao[] | null;
  /** false while the store's index is built */
  completo: boolean;
  nomes: NomesPorId;
  skeleton: boolean;
  recarregar: () => Promise<void>;
}

export function useMovimentosDoPeriodo(janela: JanelaFluxo): MovimentosDoPeriodo {
  const [lido, setLido] = useState<Lido | null>(null);
  const [skeleton, setSkeleton] = useState(false);
  const chave = `${janela.inicio.getTime()}|${janela.fim?.getTime() ?? ''}`;
  const recarregar = useLatestLoad(
    async (): Promise<Lido> => {
      const intervalo = { de: janela.inicio.getTime(), ate: janela.fim === null ? null : janela.fim.getTime() };
      const [l, nomes] = await Promise.all([movimentosDoPeriodo(intervalo), lerNomesPorId()]);
      return { chave, movimentos: l.dados, completo: l.completo, nomes };
    },
    (valor) => {
      if (valor) setLido(valor);
    },
    EVENTOS,
    { initial: false },
  );
  useEffect(() => {
    void recarregar();
  }, [chave, recarregar]);
  useEffect(() => {
    const t = setTimeout(() => setSkeleton(true), SKELETON_AFTER_MS);
    return () => clearTimeout(t);
  }, []);
  const atual = lido !== null && lido.chave === chave;
  return {
    movimentos: atual && lido.completo ? lido.movimentos : null,
    completo: !atual || lido.completo,
    nomes: lido?.nomes ?? SEM_NOMES,
    skeleton,
    recarregar,
  };
}
