// Stock levels: counts of low and empty stock, search and level filters over
// cards sorted by stock, and setting a product's stock to a new absolute
// value. An adjustment is a plain product update: no ledger movement, no
// stock history.
import { useMemo, useState } from 'react';
import { errorText } from '../../platform';
import { Guard } from '../../access/Guard';
import { canEdit } from '../../access/permissions';
import { REPO_EVENTS, storageFaultText, STORE_CHANGED_EVENT } from '../../data';
import { formatMoney, normalizeSearch, pluralCount } from '../../format';
import { contarEstoque, ESTOQUE_TEXTS, filtrarEstoque, lerNovoEstoque, nivelEstoque, type FiltroEstoque } from '../../sales/catalogo';
import { atualizarProduto, listarProdutosAsync, PRODUTO_EVENTS } from '../../sales/produtos';
import type { Produto } from '../../sales/types';
import { EmptyState } from '../../ui/EmptyState';
import { PageHeader } from '../../ui/PageHeader';
import { Pagination } from '../../ui/Pagination';
import { StatCard } from '../../ui/StatCard';
import { showToast } from '../../ui/toast';
import { useDebounce } from '../../ui/useDebounce';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { usePagination } from '../../ui/usePagination';

const REREAD_EVENTS = ['storage', PRODUTO_EVENTS.criado, PRODUTO_EVENTS.atualizado] as const;
const RELOAD_EVENTS = [REPO_EVENTS.sqliteReady, STORE_CHANGED_EVENT] as const;
const REREAD_DELAY_MS = 120;
const EXTRA_READ_MS = 280;

const FILTROS: ReadonlyArray<readonly [FiltroEstoque, string]> = [
  ['todos', 'Todos'],
  ['baixo', 'Estoque Baixo'],
  ['zerado', 'Estoque Zerado'],
];

function emptyTexts(busca: string, filtro: FiltroEstoque): [string, string] {
  if (busca.trim() !== '')
    return ['Nenhum produto corresponde à busca atual.', 'Refine o termo digitado ou limpe a busca para visualizar mais itens.'];
  if (filtro === 'todos') return ['Nenhum produto encontrado.', 'Cadastre produtos para começar a acompanhar o estoque.'];
  return [`Nenhum item em ${filtro === 'baixo' ? 'estoque baixo' : 'estoque zerado'}.`, 'Tente alterar o filtro para revisar outros produtos.'];
}

export function EstoquePage() {
  const [produtos, setProdutos] = useState<Produto[]>([]);
  const [query, setQuery] = useState('');
  const debounced = useDebounce(query, 250);
  const [filtro, setFiltro] = useState<FiltroEstoque>('todos');
  const [novos, setNovos] = useState<Record<string, string>>({});

  // Every change reads through the preload: a storage event from another
  // window empties the cache, and a plain read would answer nothing.
  const recarregar = useLatestLoad(
    () => listarProdutosAsync(),
    (lista, err) => {
      if (err) showToast(errorText(err, ESTOQUE_TEXTS.erroCarregar), 'error');
      else if (lista) setProdutos(lista);
    },
    [...REREAD_EVENTS, ...RELOAD_EVENTS],
    { debounceMs: REREAD_DELAY_MS, settleMs: EXTRA_READ_MS },
  );

  const contagem = useMemo(() => contarEstoque(produtos), [produtos]);
  const busca = normalizeSearch(debounced.trim());
  const exibidos = useMemo(() => filtrarEstoque(produtos, busca, filtro), [produtos, busca, filtro]);
  const pagination = usePagination(exibidos, { itemsPerPage: 8, resetKeys: [busca, filtro] });

  const ajustar = async (p: Produto) => {
    const digitado = novos[p.id] ?? '';
    setNovos((prev) => ({ ...prev, [p.id]: '' }));
    const leitura = lerNovoEstoque(digitado);
    if (!leitura.ok) {
      showToast(leitura.aviso, 'warning');
      return;
    }
    const r = await atualizarProduto(p.id, { estoque: leitura.estoque });
    if (!r.ok) {
      showToast(storageFaultText(ESTOQUE_TEXTS.falha), 'error');
      return;
    }
    void recarregar();
  };

  const [vazioTitulo, vazioTexto] = emptyTexts(busca, filtro);
  return (
    <div className="estoque-page page-container">
      <PageHeader
        kicker="Operações"
        title="Estoque"
        subtitle="Monitore níveis críticos, revise saldos e aplique ajustes rápidos sem sair do fluxo."
        right={<span className="chip estoque-exibidos">{exibidos.length} exibidos</span>}
      />
      <div className="stats-grid estoque-stats">
        <StatCard title="Total de Produtos" value={contagem.total} icon="IT" color="blue" />
        <StatCard title="Estoque Baixo" value={contagem.baixo} icon="BX" color="orange" />
        <StatCard title="Estoque Zerado" value={contagem.zerado} icon="ZR" color="red" />
      </div>
      <div className="estoque-filtros">
        <div className="search-bar estoque-search">
          <input type="text" className="search-input" placeholder="Buscar produtos..." value={query} onChange={(e) => setQuery(e.target.value)} />
        </div>
        <div className="estoque-filtro-botoes" role="group" aria-label="Filtrar estoque">
          {FILTROS.map(([value, label]) => (
            <button
              key={value}
              type="button"
              className={filtro === value ? 'btn-filtro active' : 'btn-filtro'}
              aria-pressed={filtro === value}
              onClick={() => setFiltro(value)}
            >
              {label}
            </button>
          ))}
        </div>
        <p className="estoque-resumo">
          <span>{busca !== '' ? `Busca ativa para "${debounced.trim()}"` : 'Sem busca ativa'}</span>
          <span>
            Exibindo {exibidos.length} de {pluralCount(produtos.length, 'produto', 'produtos')}
          </span>
        </p>
      </div>

      {exibidos.length === 0 ? (
        <EmptyState className="estoque-empty-state" icon="📦" title={vazioTitulo} message={vazioTexto} />
      ) : (
        <>
          <div className="estoque-grid">
            {pagination.paginatedItems.map((p) => {
              const nivel = nivelEstoque(p.estoque);
              return (
                <div key={p.id} className={`estoque-card estoque-${nivel.toLowerCase()}`}>
                  <div className="estoque-card-topo">
                    <h3>{p.nome}</h3>
                    <span className={`estoque-badge estoque-badge-${nivel.toLowerCase()}`}>{nivel}</span>
                  </div>
                  <p className="estoque-atual">
                    <strong>Estoque Atual:</strong> {pluralCount(p.estoque, 'unidade', 'unidades')}
                  </p>
                  <p>
                    <strong>Preço:</strong> {formatMoney(p.preco)}
                  </p>
                  {p.codigoBarras ? (
                    <p>
                      <strong>Código:</strong> {p.codigoBarras}
                    </p>
                  ) : null}
                  {p.categoria ? (
                    <p>
                      <strong>Categoria:</strong> {p.categoria}
                    </p>
                  ) : null}
                  <Guard allowed={canEdit()} mode="disable" reason="Sem permissão para editar">
                    <div className="estoque-ajuste">
                      <input
                        type="number"
                        className="form-input"
                        placeholder="Novo estoque"
                        aria-label={`Novo estoque de ${p.nome}`}
                        value={novos[p.id] ?? ''}
                        onChange={(e) => setNovos((prev) => ({ ...prev, [p.id]: e.target.value }))}
                        onKeyDown={(e) => {
                          if (e.key === 'Enter') {
                            e.preventDefault();
                            void ajustar(p);
                          }
                        }}
                      />
                      <button type="button" className="btn-primary" onClick={() => void ajustar(p)}>
                        Salvar ajuste
                      </button>
                    </div>
                  </Guard>
                </div>
              );
            })}
          </div>
          <Pagination pager={pagination} itemLabelPlural="produtos em estoque" />
        </>
      )}
    </div>
  );
}

export default EstoquePage;
