// The list of order cards: search, status and period filters, the empty state
// with its own "+ Nova ordem" and the pager. The search waits a little more
// than the bar's own debounce, so typing a number does not refilter on each
// key over a long list.
import { useEffect, useMemo, useState } from 'react';
import { Guard } from '../../access/Guard';
import { canCreate } from '../../access/permissions';
import { SearchBar } from '../../sales/SearchBar';
import { filtrarOrdens, indexarOrdens, type FiltroStatus } from '../../service-orders/formulario';
import { ordenarOrdens } from '../../service-orders/servico';
import type { OrdemServico } from '../../service-orders/types';
import { EmptyState } from '../../ui/EmptyState';
import { Pagination } from '../../ui/Pagination';
import { usePagination } from '../../ui/usePagination';
import { OrdemCard } from './OrdemCard';
import { FILTROS, ORDENS_PAGE_TEXTS, PERIODOS, type Periodo } from './ordens-texts';

const SEARCH_EXTRA_WAIT_MS = 250;

const hojeIso = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

interface OrdensListProps {
  ordens: OrdemServico[];
  onNova: () => void;
  onEdit: (o: OrdemServico) => void;
  onDelete: (o: OrdemServico) => void;
}

export function OrdensList({ ordens, onNova, onEdit, onDelete }: OrdensListProps) {
  const [busca, setBusca] = useState('');
  const [query, setQuery] = useState('');
  const [searchKey, setSearchKey] = useState(0);
  const [filtro, setFiltro] = useState<FiltroStatus>('todas');
  const [periodo, setPeriodo] = useState<Periodo>('mes');
  const [dataIni, setDataIni] = useState(hojeIso);
  const [dataFim, setDataFim] = useState(hojeIso);

  useEffect(() => {
    const id = setTimeout(() => setQuery(busca), SEARCH_EXTRA_WAIT_MS);
    return () => clearTimeout(id);
  }, [busca]);
  const indice = useMemo(() => indexarOrdens(ordenarOrdens(ordens)), [ordens]);
  const filtradas = useMemo(() => filtrarOrdens(indice, query, filtro), [indice, query, filtro]);
  const pagination = usePagination(filtradas, { itemsPerPage: 8, resetKeys: [query, filtro, periodo, dataIni, dataFim] });

  const limparFiltros = () => {
    setBusca('');
    setQuery('');
    setSearchKey((k) => k + 1);
    setFiltro('todas');
    setPeriodo('hoje');
  };

  return (
    <>
      <div className="ordens-toolbar">
        <SearchBar key={searchKey} placeholder={ORDENS_PAGE_TEXTS.buscaPlaceholder} onSearch={setBusca} />
        <select className="form-select" aria-label="Filtrar status da OS" value={filtro} onChange={(e) => setFiltro(e.target.value as FiltroStatus)}>
          {FILTROS.map((f) => (
            <option key={f.value} value={f.value}>
              {f.label}
            </option>
          ))}
        </select>
        <select className="form-select" aria-label="Período" value={periodo} onChange={(e) => setPeriodo(e.target.value as Periodo)}>
          {PERIODOS.map((p) => (
            <option key={p.value} value={p.value}>
              {p.label}
            </option>
          ))}
        </select>
        {periodo === 'personalizado' ? (
          <>
            <input type="date" className="form-input" aria-label="Data inicial" value={dataIni} onChange={(e) => setDataIni(e.target.value)} />
            <input type="date" className="form-input" aria-label="Data final" value={dataFim} onChange={(e) => setDataFim(e.target.value)} />
          </>
        ) : null}
      </div>

      {filtradas.length === 0 ? (
        <EmptyState
          icon="🛠️"
          title={ORDENS_PAGE_TEXTS.vazioTitulo}
          message={ORDENS_PAGE_TEXTS.vazioMensagem}
          actionsSlot={
            <>
              <Guard allowed={canCreate()} mode="disable" reason={ORDENS_PAGE_TEXTS.semPermissaoCriar}>
                <button type="button" className="btn btn-primary" onClick={onNova}>
                  {`+ ${ORDENS_PAGE_TEXTS.novaOrdem}`}
                </button>
              </Guard>
              <button type="button" className="btn btn-secondary" onClick={limparFiltros}>
                {ORDENS_PAGE_TEXTS.limparFiltros}
              </button>
            </>
          }
        />
      ) : (
        <div className="os-grid">
          {pagination.paginatedItems.map((o) => (
            <OrdemCard key={o.id} ordem={o} onEdit={onEdit} onDelete={onDelete} />
          ))}
        </div>
      )}
      {ordens.length > 0 ? <Pagination pager={pagination} itemLabelPlural={ORDENS_PAGE_TEXTS.itensPaginador} /> : null}
    </>
  );
}
