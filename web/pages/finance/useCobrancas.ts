// The receivables page's data: one page of the list (newest first, filtered
// by status and search) and the period's receipts, both asked of the host's
// windows, never the whole collection; reloaded on the events that change
// them and as the store's index is built, the newest load winning. While the
// index is built the list and the figures would be partial: nothing shows.
import { useEffect, useState } from 'react';
import { RECORD_INDEX_PROGRESS_EVENT, REPO_EVENTS, RESTORE_FINISHED_STORAGE_KEY, STORE_CHANGED_EVENT } from '../../data';
import { type Cobranca, COBRANCA_EVENTS, paginaCobrancas } from '../../finance/cobrancas';
import { metricasCobrancasDoHost, type MetricasFinanceiras, type Periodo } from '../../finance/resumo';
import { MOVIMENTACAO_EVENTS } from '../../ledger/movimentacoes';
import type { PagerView } from '../../ui/Pagination';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { usePaginaJanela } from './usePaginaJanela';

const EVENTOS = [
  COBRANCA_EVENTS.criada,
  COBRANCA_EVENTS.atualizada,
  COBRANCA_EVENTS.deletada,
  MOVIMENTACAO_EVENTS.criada,
  RESTORE_FINISHED_STORAGE_KEY,
  REPO_EVENTS.sqliteReady,
  STORE_CHANGED_EVENT,
  RECORD_INDEX_PROGRESS_EVENT,
];

interface Lido {
  chave: string;
  itens: Cobranca[];
  total: number;
  metricas: MetricasFinanceiras;
  completo: boolean;
}

interface CobrancasView {
  /** The page's receivables; null until the first answer, or while the index is built. */
  itens: Cobranca[] | null;
  /** The period's receipts; null as `itens`. */
  metricas: MetricasFinanceiras | null;
  /** False while the store's index is built: nothing shown is final. */
  completo: boolean;
  pager: PagerView;
  recarregar: () => Promise<void>;
}

export function useCobrancas(filtro: { busca: string; status: string }, periodo: Periodo): CobrancasView {
  const [lido, setLido] = useState<Lido | null>(null);
  const busca = filtro.busca.trim();
  const chaveLista = `${filtro.status}|${busca}`;
  const chave = `${chaveLista}|${periodo.inicio.getTime()}|${periodo.fim.getTime()}`;
  const { pager, offset, limit } = usePaginaJanela(lido?.total ?? 0, [chaveLista]);

  const recarregar = useLatestLoad(
    async (): Promise<Lido> => {
      const [pagina, m] = await Promise.all([paginaCobrancas({ busca, status: filtro.status, offset, limit }), metricasCobrancasDoHost(periodo)]);
      return { chave, itens: pagina.itens, total: pagina.total, metricas: m.metricas, completo: pagina.completo && m.completo };
    },
    (valor) => {
      if (valor) setLido(valor);
    },
    EVENTOS,
    { initial: false },
  );
  useEffect(() => {
    void recarregar();
  }, [recarregar, chave, offset, limit]);

  const pronto = lido !== null && lido.completo;
  return {
    itens: pronto ? lido.itens : null,
    metricas: pronto ? lido.metricas : null,
    completo: lido === null || lido.completo,
    pager,
    recarregar,
  };
}
