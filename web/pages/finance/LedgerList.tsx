// The paged list of ledger movements of the movements and cash-flow pages:
// the skeleton (only once the wait is noticeable), the empty state, one
// card per movement with at most one opened, and the pager. A list the host
// pages passes its pager and only the page's rows.
import { useState } from 'react';
import type { Movimentacao } from '../../ledger/types';
import { EmptyState } from '../../ui/EmptyState';
import { Pagination, type PagerView } from '../../ui/Pagination';
import { SkeletonList } from '../../ui/SkeletonList';
import { usePagination } from '../../ui/usePagination';
import { MovimentacaoCard } from './MovimentacaoCard';
import { nomeResponsavel, type NomesPorId } from './responsaveis';

interface LedgerListProps {
  /** the filtered, ordered movements; null while the ledger loads */
  itens: Movimentacao[] | null;
  nomes: NomesPorId;
  skeleton: boolean;
  skeletonCount: number;
  /** a change of any of these goes back to the first page */
  resetKeys: readonly unknown[];
  vazio: { icon: string; title: string; message: string };
  itemLabelPlural: string;
  podeExcluir: (m: Movimentacao) => boolean;
  onExcluir: (m: Movimentacao) => void;
  /** the host's paging: `itens` are then one page's rows */
  pagina?: PagerView;
}

const NENHUM: Movimentacao[] = [];

export function LedgerList({
  itens,
  nomes,
  skeleton,
  skeletonCount,
  resetKeys,
  vazio,
  itemLabelPlural,
  podeExcluir,
  onExcluir,
  pagina,
}: LedgerListProps) {
  const [aberto, setAberto] = useState<string | null>(null);
  const local = usePagination(pagina ? NENHUM : (itens ?? NENHUM), { resetKeys });
  const pager = pagina ?? local;
  const visiveis = pagina ? (itens ?? NENHUM) : local.paginatedItems;
  if (itens === null) return skeleton ? <SkeletonList count={skeletonCount} /> : <div className="movx-reserved" />;
  if (itens.length === 0 && pager.totalItems === 0) return <EmptyState icon={vazio.icon} title={vazio.title} message={vazio.message} />;
  return (
    <>
      <div className="movx-list">
        {visiveis.map((m) => (
          <MovimentacaoCard
            key={m.id}
            mov={m}
            responsavel={nomeResponsavel(m.responsavel, nomes)}
            expanded={aberto === m.id}
            onToggle={() => setAberto((a) => (a === m.id ? null : m.id))}
            canDelete={podeExcluir(m)}
            onDelete={() => onExcluir(m)}
          />
        ))}
      </div>
      <Pagination pager={pager} itemLabelPlural={itemLabelPlural} />
    </>
  );
}
