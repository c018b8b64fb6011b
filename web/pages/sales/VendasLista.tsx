// The sales list under the toolbar: the skeleton while the first load is
// slow, the empty state (new sale, clear the search), the cards and the pager.
import { Guard } from '../../access/Guard';
import type { Venda } from '../../sales/types';
import { EmptyState } from '../../ui/EmptyState';
import { Pagination } from '../../ui/Pagination';
import { SkeletonList } from '../../ui/SkeletonList';
import type { PaginationState } from '../../ui/usePagination';
import { VendaCard } from './VendaCard';

const VENDAS_LISTA_TEXTS = {
  vazioTitulo: 'Nenhuma venda encontrada',
  vazioMensagem: 'Crie uma nova venda ou ajuste os filtros de período/pesquisa.',
  nova: '+ Nova venda',
  semPermissao: 'Sem permissão para criar',
  limparBusca: 'Limpar busca',
} as const;

const T = VENDAS_LISTA_TEXTS;

interface VendasListaProps {
  carregado: boolean;
  mostrarSkeleton: boolean;
  total: number;
  pagination: PaginationState<Venda>;
  podeCriar: boolean;
  podeExcluir: boolean;
  onNova: () => void;
  onLimparBusca: () => void;
  onExcluir: (v: Venda) => void;
}

export function VendasLista({
  carregado,
  mostrarSkeleton,
  total,
  pagination,
  podeCriar,
  podeExcluir,
  onNova,
  onLimparBusca,
  onExcluir,
}: VendasListaProps) {
  if (!carregado) return mostrarSkeleton ? <SkeletonList count={6} variant="card" /> : null;
  if (total === 0) {
    return (
      <EmptyState
        icon="🧾"
        title={T.vazioTitulo}
        message={T.vazioMensagem}
        actionsSlot={
          <>
            <Guard allowed={podeCriar} mode="disable" reason={T.semPermissao}>
              <button type="button" className="btn-primary" onClick={onNova}>
                {T.nova}
              </button>
            </Guard>
            <button type="button" className="btn-secondary" onClick={onLimparBusca}>
              {T.limparBusca}
            </button>
          </>
        }
      />
    );
  }
  return (
    <>
      <div className="vendas-grid">
        {pagination.paginatedItems.map((v) => (
          <VendaCard key={v.id} venda={v} podeExcluir={podeExcluir} onExcluir={onExcluir} />
        ))}
      </div>
      <Pagination pager={pagination} itemLabelPlural="vendas" />
    </>
  );
}
