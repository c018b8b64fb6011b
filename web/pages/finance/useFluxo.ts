// The cash-flow page's data hook: the five figures and one page of the
// period's movements, read from the host's windows (never the whole ledger),
// with the names behind "responsável" ids; reloaded on the events that
// change the ledger and when the store's index is built, the newest load
// winning.
//
// Easy to get wrong: a filter the host cannot answer (origin, text) reads
// the period's movements and filters them here; it is the period, not the
// history, so its cost stays that of a month.
import { useEffect, useState } from 'react';
import { RECORD_INDEX_PROGRESS_EVENT } from '../../data';
import { filtrarFluxo, type FiltroFluxo, type JanelaFluxo, type TotaisFluxo } from '../../finance/fluxo';
import { filtroDoHost, movimentosDoPeriodo, paginaMovimentos, totaisFluxoDoHost } from '../../finance/janelas';
import type { Movimentacao } from '../../ledger/types';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { lerNomesPorId, SEM_NOMES, type NomesPorId } from './responsaveis';
import { LEDGER_EVENTS } from './ledger-events';
import { usePaginaJanela } from './usePaginaJanela';
import type { PagerView } from '../../ui/Pagination';

const EVENTOS = [...LEDGER_EVENTS, RECORD_INDEX_PROGRESS_EVENT];
const SKELETON_AFTER_MS = 180;

interface FluxoLido {
  totais: TotaisFluxo;
  itens: Movimentacao[];
  total: number;
  completo: boolean;
  nomes: NomesPorId;
}

interface FluxoView {
  /** null until the first load answers, or while the store's index is built */
  totais: TotaisFluxo | null;
  /** the page's movements; null as `totais` */
  itens: Movimentacao[] | null;
  total: number;
  /** false while the store's index is built: nothing shown is final */
  completo: boolean;
  erro: boolean;
  nomes: NomesPorId;
  skeleton: boolean;
  pager: PagerView;
  recarregar: () => Promise<void>;
}

/** The movements a filter lists over a period, newest first: what the CSV holds. */
export async function movimentosFiltrados(janela: JanelaFluxo, filtro: FiltroFluxo): Promise<{ itens: Movimentacao[]; completo: boolean }> {
  const { where } = filtroDoHost(filtro);
  const lido = await movimentosDoPeriodo(intervaloDe(janela), where);
  return { itens: filtrarFluxo(lido.dados, filtro), completo: lido.completo };
}

const intervaloDe = (j: JanelaFluxo) => ({ de: j.inicio.getTime(), ate: j.fim === null ? null : j.fim.getTime() });

export function useFluxo(janela: JanelaFluxo, filtro: FiltroFluxo): FluxoView {
  const [lido, setLido] = useState<FluxoLido | null>(null);
  const [erro, setErro] = useState(false);
  const [skeleton, setSkeleton] = useState(false);
  const chave = `${janela.inicio.getTime()}|${janela.fim?.getTime() ?? ''}|${filtro.tipo}|${filtro.busca}|${filtro.origem}|${filtro.pagamento}`;
  const { pager, offset, limit } = usePaginaJanela(lido?.total ?? 0, [chave]);

  const ler = async (): Promise<FluxoLido> => {
    const { where, resto } = filtroDoHost(filtro);
    const intervalo = intervaloDe(janela);
    const pagina = resto
      ? movimentosDoPeriodo(intervalo, where).then((l) => {
          const todos = filtrarFluxo(l.dados, filtro);
          return { dados: { itens: todos.slice(offset, offset + limit), total: todos.length }, completo: l.completo };
        })
      : paginaMovimentos(intervalo, where, offset, limit);
    const [totais, p, nomes] = await Promise.all([totaisFluxoDoHost(janela), pagina, lerNomesPorId()]);
    return { totais, itens: p.dados.itens, total: p.dados.total, completo: p.completo, nomes };
  };
  const recarregar = useLatestLoad(
    ler,
    (value) => {
      setErro(value === null);
      if (value) setLido(value);
    },
    EVENTOS,
    { initial: false },
  );
  useEffect(() => {
    void recarregar();
  }, [recarregar, chave, offset, limit]);
  useEffect(() => {
    const t = setTimeout(() => setSkeleton(true), SKELETON_AFTER_MS);
    return () => clearTimeout(t);
  }, []);

  const pronto = lido !== null && lido.completo;
  return {
    totais: pronto ? lido.totais : null,
    itens: pronto ? lido.itens : null,
    total: pronto ? lido.total : 0,
    completo: lido === null || lido.completo,
    erro,
    nomes: lido?.nomes ?? SEM_NOMES,
    skeleton,
    pager,
    recarregar,
  };
}
