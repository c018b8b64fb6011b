// The dashboard's data: the chosen period (back to "24h" on each visit),
// the figures of its window as the host sums them, reloaded on the events
// that change them and each minute while the page is visible, since the
// "last 24 h" move with the clock.
import { useEffect, useMemo, useState } from 'react';
import { useLocation } from 'react-router';
import { figurasDaJanela, janelaPainel, type FigurasPainel, type PeriodoPainel } from '../../finance/painel';
import { figurasPainelDoHost, type Lido } from '../../finance/janelas';
import { CONTAGEM_ORDENS_VAZIA } from '../../service-orders/janelas';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { RECORD_INDEX_PROGRESS_EVENT, REPO_EVENTS, STORE_CHANGED_EVENT } from '../../data';

const PAINEL_EVENTS = [
  'kestrova-venda-criada',
  'kestrova-venda-deletada',
  'kestrova-venda-usado-criada',
  'kestrova-movimentacao-criada',
  'kestrova-ordem-criada',
  'kestrova-ordem-deletada',
  'kestrova-ordem-atualizada',
  REPO_EVENTS.sqliteReady,
  STORE_CHANGED_EVENT,
  RECORD_INDEX_PROGRESS_EVENT,
];

export function usePainel() {
  const location = useLocation();
  const [periodo, setPeriodo] = useState<PeriodoPainel>('24h');
  const [atualizado, setAtualizado] = useState<Date | null>(null);
  const [agora, setAgora] = useState(() => new Date());
  const [lido, setLido] = useState<(Lido<FigurasPainel> & { periodo: PeriodoPainel }) | null>(null);
  useEffect(() => setPeriodo('24h'), [location.key]);

  // The window is taken when the load starts, so the figures and the period they name agree.
  const carregar = useLatestLoad(
    async () => {
      const now = new Date();
      return { now, periodo, ...(await figurasPainelDoHost(janelaPainel(periodo, now))) };
    },
    (d) => {
      if (!d) return;
      setAgora(d.now);
      setAtualizado(d.now);
      setLido(d);
    },
    PAINEL_EVENTS,
    { debounceMs: 120, settleMs: 220, skipWhileHidden: true, initial: false },
  );
  useEffect(() => {
    void carregar();
  }, [periodo, carregar]);

  // The clock moves on: a minute later the "last 24 h" window is another one.
  useEffect(() => {
    const interval = setInterval(() => {
      if (document.visibilityState !== 'hidden') void carregar();
    }, 60_000);
    return () => clearInterval(interval);
  }, [carregar]);

  const janela = useMemo(() => janelaPainel(periodo, agora), [periodo, agora]);
  const vazias = useMemo(() => figurasDaJanela({ movs: [], ordens: CONTAGEM_ORDENS_VAZIA, vendas: [] }, 0, janela), [janela]);
  // Until the figures of the chosen period are in (or while the store's index
  // is built and they would be partial) nothing shows a sum as final.
  const atual = lido !== null && lido.periodo === periodo;
  const pronto = atual && lido.completo;
  const f = atual ? lido.dados : vazias;
  return { periodo, setPeriodo, atualizado, atual, pronto, f };
}
