// Customer orders: summary cards, the filter bar, cards 8 per page with the
// 80 mm PDF button, the form (one submit at a time) and the plain yes/no
// deletion. Data and form live in useEncomendas.ts, texts and list logic in
// encomendas-model.ts.
import { useDeferredValue, useMemo, useState } from 'react';
import { Guard } from '../../access/Guard';
import { canCreate } from '../../access/permissions';
import { normalizeSearch } from '../../format';
import { Pagination } from '../../ui/Pagination';
import { usePagination } from '../../ui/usePagination';
import { EncomendaCard } from './EncomendaCard';
import { EncomendaFormModal } from './EncomendaFormModal';
import { EncomendasFiltros, EncomendasResumo } from './EncomendasResumo';
import { ENCOMENDAS_PAGE_TEXTS, FILTROS, filtrarEncomendas, resumoEncomendas, text, type Filtro } from './encomendas-model';
import { useEncomendaForm, useEncomendasData, useTelefonesDosClientes } from './useEncomendas';

export function EncomendasPage() {
  const { encomendas, load } = useEncomendasData();
  const form = useEncomendaForm(load);
  const [busca, setBusca] = useState('');
  const query = useDeferredValue(busca);
  const [filtro, setFiltro] = useState<Filtro>('todos');

  const resumo = useMemo(() => resumoEncomendas(encomendas, new Date()), [encomendas]);
  const q = normalizeSearch(query.trim());
  const filtradas = useMemo(() => filtrarEncomendas(encomendas, filtro, q), [encomendas, filtro, q]);
  const pagination = usePagination(filtradas, { itemsPerPage: 8, resetKeys: [q, filtro] });
  const telefones = useTelefonesDosClientes(pagination.paginatedItems);
  const now = new Date();

  const T = ENCOMENDAS_PAGE_TEXTS;
  const rotuloFiltro = FILTROS.find(([f]) => f === filtro)?.[1] ?? '';
  return (
    <div className="encomendas-page">
      <div className="page-header">
        <div>
          <h1>{T.titulo}</h1>
          <p>{T.subtitulo}</p>
        </div>
        <Guard allowed={canCreate()} mode="disable" reason={T.semPermissao}>
          <button type="button" className="btn-primary page-action-button encomendas-create-button" onClick={form.abrirNova}>
            {T.nova}
          </button>
        </Guard>
      </div>

      <EncomendaFormModal
        open={form.open}
        editing={form.editing !== null}
        form={form.form}
        saving={form.saving}
        set={form.set}
        onClose={form.fechar}
        onSubmit={form.submit}
      />

      <EncomendasResumo resumo={resumo} />
      <EncomendasFiltros busca={busca} onBusca={setBusca} filtro={filtro} onFiltro={setFiltro} encomendas={encomendas} exibidas={filtradas.length} />

      <div className="encomendas-grid">
        {filtradas.length === 0 ? (
          <div className="empty-state encomendas-empty-state">
            <p className="empty-state-title">{q ? T.vazioBusca : filtro === 'todos' ? T.vazioTodos : T.vazioFiltro(rotuloFiltro)}</p>
            <p>{q ? T.dicaBusca : filtro === 'todos' ? T.dicaTodos : T.dicaFiltro}</p>
            {canCreate() ? (
              q ? (
                <button
                  type="button"
                  className="btn-secondary encomendas-empty-action"
                  onClick={() => {
                    setBusca('');
                    setFiltro('todos');
                  }}
                >
                  {T.limparBusca}
                </button>
              ) : (
                <button type="button" className="btn-primary encomendas-empty-action" onClick={form.abrirNova}>
                  {T.nova}
                </button>
              )
            ) : null}
          </div>
        ) : (
          pagination.paginatedItems.map((e) => (
            <EncomendaCard
              key={e.id}
              encomenda={e}
              telefone={telefones.get(text(e.clienteId)) ?? ''}
              now={now}
              onEdit={form.abrirEdicao}
              onDelete={(x) => void form.excluir(x)}
            />
          ))
        )}
      </div>
      {filtradas.length > 0 ? <Pagination pager={pagination} itemLabelPlural="encomendas" /> : null}
    </div>
  );
}
