// The cash pages' hooks over the views kept for the run (./vistas.ts): each
// answers again when one of its views changes, and only then (the views'
// versions stand for their contents in the memo's inputs).
import { useMemo } from 'react';
import { movimentacoesPorData } from '../ledger/vistas';
import { vendasPorData } from '../sales/vistas';
import { ordensPorAbertura } from '../service-orders/vistas';
import { useCollectionView } from '../ui/useCollectionView';
import type { JanelaFluxo } from './fluxo';
import type { JanelaPainel } from './painel';
import type { Periodo } from './resumo';
import { figurasPainelDasVistas, movimentacoesDaJanela, relatorioDasVistas } from './vistas';

export function useFigurasPainel(j: JanelaPainel) {
  const versoes = [useCollectionView(movimentacoesPorData), useCollectionView(ordensPorAbertura), useCollectionView(vendasPorData)];
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the view's version stands for its contents
  return useMemo(() => figurasPainelDasVistas(j), [j, ...versoes]);
}

export function useMovimentacoesDaJanela(janela: JanelaFluxo) {
  const versao = useCollectionView(movimentacoesPorData);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the view's version stands for its contents
  return useMemo(() => movimentacoesDaJanela(janela), [janela, versao]);
}

export function useRelatorio(periodo: Periodo | null, storeId: string) {
  const versoes = [useCollectionView(movimentacoesPorData), useCollectionView(vendasPorData)];
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the view's version stands for its contents
  return useMemo(() => relatorioDasVistas(periodo, storeId), [periodo, storeId, ...versoes]);
}
