// Stock levels: counts of low and empty stock, search and level filters over
// cards sorted by stock, and setting a product's stock to a new absolute
// value. An adjustment is a plain product update: no ledger movement, no
// stock history. The counts and the page of cards shown are read from the
// host's index (`contarEstoqueJanela`, `lerJanelaEstoque`), never the whole
// catalogue.
import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../../platform';
import { Guard } from '../../access/Guard';
import { canEdit } from '../../access/permissions';
import { RECORD_INDEX_PROGRESS_EVENT, REPO_EVENTS, storageFaultText, STORE_CHANGED_EVENT } from '../../data';
import { formatMoney, pluralCount } from '../../format';
import { ESTOQUE_TEXTS, lerNovoEstoque, nivelEstoque, type FiltroEstoque } from '../../sales/catalogo';
import { contarEstoqueJanela, lerJanelaEstoque, type ContagemEstoqueJanela } from '../../sales/janela-produtos';
import { atualizarProduto, PRODUTO_EVENTS } from '../../sales/produtos';
import type { Produto } from '../../sales/types';
import { EmptyState } from '../../ui/EmptyState';
import { PageHeader } from '../../ui/PageHeader';
import { Pagination } from '../../ui/Pagination';
import { StatCard } from '../../ui/StatCard';
import { showToast } from '../../ui/toast';
import { useDebounce } from '../../ui/useDebounce';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { useWindowPagination } from '../../ui/usePagination';
import { HistoricoIncompleto } from '../../ui/HistoricoIncompleto';

const REREAD_EVENTS = ['storage', PRODUTO_EVENTS.criado, PRODUTO_EVENTS.atualizado] as const;
const RELOAD_EVENTS = [REPO_EVENTS.sqliteReady, STORE_CHANGED_EVENT, RECORD_INDEX_PROGRESS_EVENT] as const;
const POR_PAGINA = 8;

interface Lido {
  /** The search this answer is for: the note says it with the cards it found. */
  busca: string;
  contagem: ContagemEstoqueJanela;
  produtos: Produto[];
  total: number;
  completo: boolean;
}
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
  const [lido, setLido] = useState<Lido | null>(null);
  const [query, setQuery] = useState('');
  const debounced = useDebounce(query, 250);
  const busca = debounced.trim();
  const [filtro, setFiltro] = useState<FiltroEstoque>('todos');
  const [novos, setNovos] = useState<Record<string, string>>({});
  const pagination = useWindowPagination(lido?.produtos ?? [], lido?.total ?? 0, { itemsPerPage: POR_PAGINA, resetKeys: [busca, filtro] });
  const { offset } = pagination;

  const ler = useCallback(async (): Promise<Lido> => {
    const [contagem, janela] = await Promise.all([contarEstoqueJanela(), lerJanelaEstoque({ busca, filtro, offset, limit: POR_PAGINA })]);
    return { busca, contagem, ...janela };
  }, [busca, filtro, offset]);
  const recarregar = useLatestLoad(
    ler,
    (valor, err) => {
      if (err) showToast(errorText(err, ESTOQUE_TEXTS.erroCarregar), 'error');
      else if (valor) setLido(valor);
    },
    [...REREAD_EVENTS, ...RELOAD_EVENTS],
    { debounceMs: REREAD_DELAY_MS, settleMs: EXTRA_READ_MS, initial: false },
  );
  useEffect(() => {
    void recarregar();
  }, [recarregar, busca, filtro, offset]);

  const contagem = lido?.contagem ?? { total: 0, baixo: 0, zerado: 0 };
  const exibidos = lido?.total ?? 0;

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

  const buscaMostrada = lido?.busca ?? '';
  const [vazioTitulo, vazioTexto] = emptyTexts(buscaMostrada, filtro);
  return (
    <div className="estoque-page page-container">
      <PageHeader
        kicker="Operações"
        title="Estoque"
        subtitle="Monitore níveis críticos, revise saldos e aplique ajustes rápidos sem sair do fluxo."
        right={<span className="chip estoque-exibidos">{exibidos} exibidos</span>}
      />
      {lido ? <HistoricoIncompleto completo={lido.completo} /> : null}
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
          <span>{buscaMostrada !== '' ? `Busca ativa para "${buscaMostrada}"` : 'Sem busca ativa'}</span>
          <span>
            Exibindo {exibidos} de {pluralCount(contagem.total, 'produto', 'produtos')}
          </span>
        </p>
      </div>

      {lido === null ? null : exibidos === 0 ? (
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
