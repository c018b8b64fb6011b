// The catalogue's list under the toolbar: the empty state, the paged cards,
// or the virtualised fast view sized to the window. Both show rows read as
// windows of the host's index: the fast view asks for the rows in sight and
// marks a row still being read.
import { useCallback, useEffect, useState } from 'react';
import { Guard } from '../../access/Guard';
import { canCreate } from '../../access/permissions';
import { alturaModoRapido, LINHA_RAPIDA_PX, OVERSCAN_RAPIDO } from '../../sales/catalogo';
import type { Produto } from '../../sales/types';
import { EmptyState } from '../../ui/EmptyState';
import { Pagination } from '../../ui/Pagination';
import type { PaginationState } from '../../ui/usePagination';
import { VirtualRows } from '../../ui/VirtualRows';
import { ProdutoCard, ProdutoLinha, type ProdutoAcoesProps } from './ProdutoCard';

const PRODUTOS_LISTA_TEXTS = {
  vazioTitulo: 'Nenhum produto encontrado',
  vazioMensagem: 'Tente limpar a busca/filtros ou cadastre um novo produto.',
  novo: 'Novo produto',
  semPermissao: 'Sem permissão para criar',
  limpar: 'Limpar busca/filtros',
  produto: 'Produto',
  acoes: 'Ações',
  produtos: 'Produtos',
  lendo: 'Carregando…',
} as const;

const T = PRODUTOS_LISTA_TEXTS;
const RESIZE_DELAY_MS = 120;

type Acoes = Omit<ProdutoAcoesProps, 'produto' | 'fixado'>;

interface ProdutosListaProps {
  /** Products the search and the filter keep. */
  total: number;
  /** The fast view's row at an index, or null while it is being read. */
  linha: (index: number) => Produto | null;
  onFaixa: (faixa: { inicio: number; fim: number }) => void;
  pagination: PaginationState<Produto>;
  rapido: boolean;
  fixados: ReadonlySet<string>;
  acoes: Acoes;
  onNovo: () => void;
  onLimpar: () => void;
}

function useAlturaRapida(): number {
  const [altura, setAltura] = useState(() => alturaModoRapido(typeof window === 'undefined' ? null : window.innerHeight));
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const onResize = () => {
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => setAltura(alturaModoRapido(window.innerHeight)), RESIZE_DELAY_MS);
    };
    window.addEventListener('resize', onResize);
    return () => {
      if (timer) clearTimeout(timer);
      window.removeEventListener('resize', onResize);
    };
  }, []);
  return altura;
}

export function ProdutosLista({ total, linha, onFaixa, pagination, rapido, fixados, acoes, onNovo, onLimpar }: ProdutosListaProps) {
  const altura = useAlturaRapida();
  const onRange = useCallback((inicio: number, fim: number) => onFaixa({ inicio, fim }), [onFaixa]);
  if (total === 0) {
    return (
      <EmptyState
        className="produtos-empty-state"
        icon="📦"
        title={T.vazioTitulo}
        message={T.vazioMensagem}
        actionsSlot={
          <div className="empty-state-actions">
            <Guard allowed={canCreate()} mode="disable" reason={T.semPermissao}>
              <button type="button" className="btn-primary" onClick={onNovo}>
                {T.novo}
              </button>
            </Guard>
            <button type="button" className="btn-secondary" onClick={onLimpar}>
              {T.limpar}
            </button>
          </div>
        }
      />
    );
  }
  if (rapido) {
    return (
      <div className="produtos-rapido">
        <div className="produtos-rapido-cabecalho" aria-hidden="true">
          <span>📌</span>
          <span>{T.produto}</span>
          <span>{T.acoes}</span>
        </div>
        <VirtualRows
          ariaLabel={T.produtos}
          count={total}
          rowHeight={LINHA_RAPIDA_PX}
          overscan={OVERSCAN_RAPIDO}
          height={altura}
          onRange={onRange}
          rowKey={(i) => linha(i)?.id ?? `lendo-${i}`}
          renderRow={(i) => {
            const p = linha(i);
            return p ? (
              <ProdutoLinha produto={p} fixado={fixados.has(p.id)} {...acoes} />
            ) : (
              <div className="produto-linha produto-linha-lendo" aria-busy="true">
                {T.lendo}
              </div>
            );
          }}
        />
      </div>
    );
  }
  return (
    <>
      <div className="produtos-grid">
        {pagination.paginatedItems.map((p) => (
          <ProdutoCard key={p.id} produto={p} fixado={fixados.has(p.id)} {...acoes} />
        ))}
      </div>
      <Pagination pager={pagination} itemLabelPlural="produtos" />
    </>
  );
}
