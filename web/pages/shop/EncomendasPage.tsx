// Customer orders: summary cards, the filter bar, cards 8 per page with the
// 80 mm PDF button, the form (one submit at a time) and the plain yes/no
// deletion.
import { startTransition, useDeferredValue, useMemo, useRef, useState, type FormEvent } from 'react';
import { errorText } from '../../platform';
import { Guard } from '../../access/Guard';
import { canCreate, canDelete, canEdit } from '../../access/permissions';
import { clientesRepo, encomendasRepo } from '../../data';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import type { PrintData } from '../../printing/types';
import { listarClientes } from '../../shop/clientes';
import {
  ENCOMENDA_STATUS_LABELS,
  atualizarEncomenda,
  criarEncomenda,
  deletarEncomenda,
  isEncomendaAtrasada,
  listarEncomendas,
} from '../../shop/encomendas';
import type { Cliente, Encomenda, StatusEncomenda } from '../../shop/types';
import { ClientAutocomplete } from '../../ui/ClientAutocomplete';
import { Modal } from '../../ui/Modal';
import { Pagination } from '../../ui/Pagination';
import { showToast } from '../../ui/toast';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { usePagination } from '../../ui/usePagination';
import { formatMoney, normalizeSearch, pluralCount } from '../../format';

export const ENCOMENDAS_PAGE_TEXTS = {
  titulo: 'Encomendas',
  subtitulo: 'Acompanhe solicitações, trânsito e recebimento com mais clareza.',
  nova: '+ Nova Encomenda',
  semPermissao: 'Sem permissão para criar',
  erroCarregar: 'Erro ao carregar encomendas.',
  selecioneCliente: 'Selecione um cliente.',
  quantidadeInvalida: 'Informe uma quantidade válida maior que zero.',
  falhaAtualizar: 'Falha ao salvar encomenda. O financeiro local foi preservado sem divergência.',
  falhaCriar: 'Falha ao criar encomenda.',
  erroSalvar: 'Erro ao salvar encomenda.',
  confirmarExclusao: 'Tem certeza que deseja excluir esta encomenda?',
  erroExcluir: 'Erro ao excluir encomenda.',
} as const;

const FORM_STATUSES: StatusEncomenda[] = ['solicitada', 'em_transito', 'recebida', 'cancelada'];
type Filtro = 'todos' | 'solicitada' | 'em_transito' | 'recebida';
const FILTROS: Array<[Filtro, string]> = [
  ['todos', 'Todos'],
  ['solicitada', 'Solicitadas'],
  ['em_transito', 'Em Trânsito'],
  ['recebida', 'Recebidas'],
];

const RELOAD_EVENTS = ['storage', 'kestrova-encomenda-criada', 'kestrova-encomenda-atualizada', 'kestrova:sqlite-ready', 'kestrova:store-changed'];


interface Form {
  clienteId: string;
  produto: string;
  quantidade: string;
  fornecedor: string;
  valor: string;
  status: StatusEncomenda;
  dataPrevisao: string;
  observacoes: string;
}

const EMPTY: Form = { clienteId: '', produto: '', quantidade: '1', fornecedor: '', valor: '', status: 'solicitada', dataPrevisao: '', observacoes: '' };

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const valorDe = (e: Encomenda) => (typeof e.valorTotal === 'number' ? num(e.valorTotal) : num(e.valor));
const labelDe = (status: unknown) => ENCOMENDA_STATUS_LABELS[status as StatusEncomenda] ?? String(status ?? '');
const text = (v: unknown) => (typeof v === 'string' ? v : '');

// "YYYY-MM-DD" as 10/05/2026 whatever the time zone: never through Date.
function dataBr(ymd: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(ymd);
  return m ? `${m[3]}/${m[2]}/${m[1]}` : ymd;
}

export function resumoEncomendas(encomendas: readonly Encomenda[], now: Date) {
  const r = { valor: 0, total: encomendas.length, solicitadas: 0, transito: 0, recebidas: 0, atrasadas: 0 };
  for (const e of encomendas) {
    r.valor += valorDe(e);
    if (e.status === 'solicitada') r.solicitadas += 1;
    else if (e.status === 'em_transito') r.transito += 1;
    else if (e.status === 'recebida') r.recebidas += 1;
    if (isEncomendaAtrasada(e, now)) r.atrasadas += 1;
  }
  return r;
}

// The status filter and the trimmed lower-case query, newest request first.
export function filtrarEncomendas(encomendas: readonly Encomenda[], filtro: string, q: string): Encomenda[] {
  const list = encomendas.filter(
    (e) =>
      (filtro === 'todos' || e.status === filtro) &&
      (!q || [e.clienteNome, e.produto, e.fornecedor].some((f) => typeof f === 'string' && normalizeSearch(f).includes(q))),
  );
  return list.sort((a, b) => text(b.dataSolicitacao).localeCompare(text(a.dataSolicitacao)));
}

export function printDataEncomenda(e: Encomenda): PrintData {
  const linhas = [`Produto: ${text(e.produto)}`, `Quantidade: ${e.quantidade ?? ''}`, `Status: ${labelDe(e.status)}`];
  if (text(e.dataPrevisao)) linhas.push(`Previsão: ${e.dataPrevisao}`);
  return {
    tipo: 'comprovante',
    numero: e.id.slice(0, 8).toUpperCase(),
    clienteNome: text(e.clienteNome),
    data: text(e.dataSolicitacao),
    descricao: linhas.join('\n'),
    valorTotal: valorDe(e),
    observacoes: text(e.observacoes) || undefined,
  };
}

export function EncomendasPage() {
  const [encomendas, setEncomendas] = useState<Encomenda[]>([]);
  const [clientes, setClientes] = useState<Cliente[]>([]);
  const [busca, setBusca] = useState('');
  const query = useDeferredValue(busca);
  const [filtro, setFiltro] = useState<Filtro>('todos');
  const [open, setOpen] = useState(false);
  const [editing, setEditing] = useState<Encomenda | null>(null);
  const [form, setForm] = useState<Form>(EMPTY);
  const [saving, setSaving] = useState(false);
  const submitting = useRef(false);

  const load = useLatestLoad(
    async () => {
      await Promise.all([encomendasRepo.preloadLocal().catch(() => 0), clientesRepo.preloadLocal().catch(() => 0)]);
      return { lista: listarEncomendas(), cs: listarClientes() };
    },
    (lido, err) => {
      if (err) showToast(errorText(err, ENCOMENDAS_PAGE_TEXTS.erroCarregar), 'error');
      else if (lido)
        startTransition(() => {
          setEncomendas(lido.lista);
          setClientes(lido.cs);
        });
    },
    RELOAD_EVENTS,
    { debounceMs: 120, settleMs: 280 },
  );

  const clientesOrdenados = useMemo(() => [...clientes].sort((a, b) => a.nome.localeCompare(b.nome)), [clientes]);
  const telefones = useMemo(() => new Map(clientes.map((c) => [c.id, text(c.telefone)])), [clientes]);

  const resumo = useMemo(() => resumoEncomendas(encomendas, new Date()), [encomendas]);

  const q = normalizeSearch(query.trim());
  const filtradas = useMemo(() => filtrarEncomendas(encomendas, filtro, q), [encomendas, filtro, q]);
  const pagination = usePagination(filtradas, { itemsPerPage: 8, resetKeys: [q, filtro] });

  const abrirNova = () => {
    setEditing(null);
    setForm(EMPTY);
    setOpen(true);
  };
  const abrirEdicao = (e: Encomenda) => {
    setEditing(e);
    setForm({
      clienteId: text(e.clienteId),
      produto: text(e.produto),
      quantidade: e.quantidade === undefined ? '' : String(e.quantidade),
      fornecedor: text(e.fornecedor),
      valor: e.valor === undefined ? '' : String(e.valor),
      status: (FORM_STATUSES.includes(e.status as StatusEncomenda) ? e.status : 'solicitada') as StatusEncomenda,
      dataPrevisao: text(e.dataPrevisao),
      observacoes: text(e.observacoes),
    });
    setOpen(true);
  };
  const fechar = () => {
    setOpen(false);
    setEditing(null);
    setForm(EMPTY);
  };

  const submit = async (ev?: FormEvent) => {
    ev?.preventDefault();
    if (submitting.current) return;
    const cliente = clientes.find((c) => c.id === form.clienteId);
    if (!cliente) {
      showToast(ENCOMENDAS_PAGE_TEXTS.selecioneCliente, 'warning');
      return;
    }
    const quantidade = Number.parseInt(form.quantidade, 10);
    if (!Number.isFinite(quantidade) || quantidade <= 0) {
      showToast(ENCOMENDAS_PAGE_TEXTS.quantidadeInvalida, 'warning');
      return;
    }
    submitting.current = true;
    setSaving(true);
    try {
      const valor = form.valor.trim() === '' ? undefined : Number(form.valor);
      // Cleared fields are sent present without a value: the update removes them.
      const record: Record<string, unknown> = {
        clienteId: cliente.id,
        clienteNome: cliente.nome,
        produto: form.produto,
        quantidade,
        fornecedor: form.fornecedor || undefined,
        valor: valor !== undefined && Number.isFinite(valor) ? valor : undefined,
        status: form.status,
        dataSolicitacao: editing ? editing.dataSolicitacao : new Date().toISOString(),
        dataPrevisao: form.dataPrevisao || undefined,
        dataRecebimento: form.status === 'recebida' ? new Date().toISOString() : undefined,
        observacoes: form.observacoes || undefined,
      };
      if (editing) {
        const saved = await atualizarEncomenda(editing.id, record as Partial<Encomenda>);
        if (!saved) {
          showToast(ENCOMENDAS_PAGE_TEXTS.falhaAtualizar, 'error');
          return;
        }
      } else {
        const saved = await criarEncomenda(record as Partial<Encomenda>);
        if (!saved) {
          showToast(ENCOMENDAS_PAGE_TEXTS.falhaCriar, 'error');
          return;
        }
      }
      await load();
      fechar();
    } catch (err) {
      showToast(errorText(err, ENCOMENDAS_PAGE_TEXTS.erroSalvar), 'error');
    } finally {
      submitting.current = false;
      setSaving(false);
    }
  };

  const excluir = async (e: Encomenda) => {
    if (!window.confirm(ENCOMENDAS_PAGE_TEXTS.confirmarExclusao)) return;
    try {
      await deletarEncomenda(e.id);
      await load();
    } catch (err) {
      showToast(errorText(err, ENCOMENDAS_PAGE_TEXTS.erroExcluir), 'error');
    }
  };

  const set = <K extends keyof Form>(key: K, value: Form[K]) => setForm((f) => ({ ...f, [key]: value }));
  const now = new Date();
  const contagem = (f: Filtro) => (f === 'todos' ? encomendas.length : encomendas.filter((e) => e.status === f).length);

  return (
    <div className="encomendas-page">
      <div className="page-header">
        <div>
          <h1>{ENCOMENDAS_PAGE_TEXTS.titulo}</h1>
          <p>{ENCOMENDAS_PAGE_TEXTS.subtitulo}</p>
        </div>
        <Guard allowed={canCreate()} mode="disable" reason={ENCOMENDAS_PAGE_TEXTS.semPermissao}>
          <button type="button" className="btn-primary page-action-button encomendas-create-button" onClick={abrirNova}>
            {ENCOMENDAS_PAGE_TEXTS.nova}
          </button>
        </Guard>
      </div>

      <Modal isOpen={open} onClose={fechar} title={editing ? 'Editar Encomenda' : 'Nova Encomenda'} size="md">
        <form className="standard-form" id="encomenda-form" onSubmit={(ev) => void submit(ev)}>
          <div className="form-grid">
            <label>
              Cliente *
              <ClientAutocomplete
                clientes={clientesOrdenados}
                value={form.clienteId}
                onChange={(id) => set('clienteId', id)}
                placeholder="Buscar cliente por nome, telefone ou CPF..."
                required
              />
            </label>
            <label>
              Produto *
              <input className="form-input" required value={form.produto} onChange={(ev) => set('produto', ev.target.value)} />
            </label>
            <label>
              Quantidade *
              <input className="form-input" type="number" min={1} value={form.quantidade} onChange={(ev) => set('quantidade', ev.target.value)} />
            </label>
            <label>
              Fornecedor
              <input className="form-input" value={form.fornecedor} onChange={(ev) => set('fornecedor', ev.target.value)} />
            </label>
            <label>
              Valor
              <input className="form-input" type="number" step="0.01" value={form.valor} onChange={(ev) => set('valor', ev.target.value)} />
            </label>
            <label>
              Status *
              <select className="form-input" required value={form.status} onChange={(ev) => set('status', ev.target.value as StatusEncomenda)}>
                {FORM_STATUSES.map((s) => (
                  <option key={s} value={s}>
                    {ENCOMENDA_STATUS_LABELS[s]}
                  </option>
                ))}
              </select>
            </label>
            <label>
              Previsão de Entrega
              <input className="form-input" type="date" value={form.dataPrevisao} onChange={(ev) => set('dataPrevisao', ev.target.value)} />
            </label>
            <label style={{ gridColumn: '1 / -1' }}>
              Observações
              <textarea className="form-textarea" rows={3} value={form.observacoes} onChange={(ev) => set('observacoes', ev.target.value)} />
            </label>
          </div>
          <div className="form-actions">
            <button type="button" className="btn-secondary" onClick={fechar}>
              Cancelar
            </button>
            <button type="submit" className="btn-primary" disabled={saving}>
              {editing ? 'Salvar' : 'Criar'}
            </button>
          </div>
        </form>
      </Modal>

      <div className="resumo-encomendas">
        <div className="resumo-card highlight">
          <span className="resumo-label">Valor estimado</span>
          <strong>{formatMoney(resumo.valor)}</strong>
          <span className="resumo-helper">Soma das encomendas cadastradas.</span>
        </div>
        <div className="resumo-card">
          <span className="resumo-label">Total</span>
          <strong>{resumo.total}</strong>
          <span className="resumo-helper">Fluxos ativos para acompanhamento.</span>
        </div>
        <div className="resumo-card">
          <span className="resumo-label">Solicitadas</span>
          <strong>{resumo.solicitadas}</strong>
          <span className="resumo-helper">Aguardando avanço do fornecedor.</span>
        </div>
        <div className="resumo-card">
          <span className="resumo-label">Em trânsito</span>
          <strong>{resumo.transito}</strong>
          <span className="resumo-helper">Itens ainda em deslocamento.</span>
        </div>
        <div className="resumo-card">
          <span className="resumo-label">Recebidas</span>
          <strong>{resumo.recebidas}</strong>
          <span className="resumo-helper">Prontas para entrega ou baixa.</span>
        </div>
        <div className="resumo-card warning">
          <span className="resumo-label">Atrasadas</span>
          <strong>{resumo.atrasadas}</strong>
          <span className="resumo-helper">Com previsão vencida e sem status final.</span>
        </div>
      </div>

      <div className="filtros-bar">
        <div className="filtros-topo">
          <div className="search-bar">
            <input className="search-input" placeholder="Buscar encomendas..." value={busca} onChange={(ev) => setBusca(ev.target.value)} />
          </div>
          <span className="filtros-meta">{busca.trim() ? `Busca ativa para "${busca.trim()}"` : 'Sem busca ativa'}</span>
        </div>
        <div className="filtros-status">
          {FILTROS.map(([f, label]) => (
            <button key={f} type="button" className={`filtro-btn${filtro === f ? ' active' : ''}`} onClick={() => setFiltro(f)}>
              {`${label} (${contagem(f)})`}
            </button>
          ))}
        </div>
        <div className="filtros-resumo">{`Exibindo ${filtradas.length} de ${pluralCount(encomendas.length, 'encomenda', 'encomendas')}`}</div>
      </div>

      <div className="encomendas-grid">
        {filtradas.length === 0 ? (
          <div className="empty-state encomendas-empty-state">
            <p className="empty-state-title">
              {q
                ? 'Nenhuma encomenda corresponde à busca atual.'
                : filtro === 'todos'
                  ? 'Nenhuma encomenda encontrada.'
                  : `Nenhuma encomenda em ${FILTROS.find(([f]) => f === filtro)![1]}.`}
            </p>
            <p>
              {q
                ? 'Refine o termo digitado ou limpe a busca para visualizar mais resultados.'
                : filtro === 'todos'
                  ? 'Cadastre uma encomenda para começar a acompanhar esse fluxo.'
                  : 'Altere o filtro para revisar outros status.'}
            </p>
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
                  Limpar busca
                </button>
              ) : (
                <button type="button" className="btn-primary encomendas-empty-action" onClick={abrirNova}>
                  {ENCOMENDAS_PAGE_TEXTS.nova}
                </button>
              )
            ) : null}
          </div>
        ) : (
          pagination.paginatedItems.map((e) => {
            const atrasada = isEncomendaAtrasada(e, now);
            const valor = valorDe(e);
            return (
              <div key={e.id} className={`encomenda-card${atrasada ? ' encomenda-card-atrasada' : ''}`}>
                <div className="encomenda-header">
                  <div className="encomenda-title-block">
                    <h3>{text(e.produto)}</h3>
                    <div className="encomenda-meta-row">
                      <span className={`status-badge status-${String(e.status ?? '')}`}>{labelDe(e.status)}</span>
                      {atrasada ? <span className="status-badge status-atrasada">Atrasada</span> : null}
                      {text(e.fornecedor) ? <span className="encomenda-chip muted">{text(e.fornecedor)}</span> : null}
                      {valor > 0 ? <span className="encomenda-chip">{formatMoney(valor)}</span> : null}
                    </div>
                  </div>
                </div>
                <div className="encomenda-info">
                  <div className="encomenda-detail-row">
                    <span className="encomenda-detail-label">Cliente</span>
                    <span className="encomenda-detail-value">{text(e.clienteNome)}</span>
                  </div>
                  <div className="encomenda-detail-row inline">
                    <span className="encomenda-detail-label">Quantidade</span>
                    <span className="encomenda-detail-value">{String(e.quantidade ?? '')}</span>
                  </div>
                  {text(e.dataPrevisao) ? (
                    <div className="encomenda-detail-row inline">
                      <span className="encomenda-detail-label">Previsão</span>
                      <span className="encomenda-detail-value">{dataBr(text(e.dataPrevisao))}</span>
                    </div>
                  ) : null}
                  {text(e.observacoes) ? (
                    <div className="encomenda-notes">
                      <span className="encomenda-detail-label">Observações</span>
                      <p>{text(e.observacoes)}</p>
                    </div>
                  ) : null}
                </div>
                <div className="encomenda-footer">
                  <span className="encomenda-data">
                    Solicitada em: {e.dataSolicitacao ? new Date(text(e.dataSolicitacao)).toLocaleDateString('pt-BR') : ''}
                  </span>
                  <span className="encomenda-footer-note">PDF 80mm disponível</span>
                  <div className="encomenda-actions">
                    <WhatsAppButton
                      telefone={telefones.get(text(e.clienteId)) ?? ''}
                      pdfSource={{ fileName: `encomenda_${e.id}`, printData: printDataEncomenda(e) }}
                    />
                    <Guard allowed={canEdit()}>
                      <button type="button" className="btn-icon" title="Editar encomenda" aria-label="Editar encomenda" onClick={() => abrirEdicao(e)}>
                        ✏️
                      </button>
                    </Guard>
                    <Guard allowed={canDelete()}>
                      <button type="button" className="btn-icon" title="Excluir encomenda" aria-label="Excluir encomenda" onClick={() => void excluir(e)}>
                        🗑️
                      </button>
                    </Guard>
                  </div>
                </div>
              </div>
            );
          })
        )}
      </div>
      {filtradas.length > 0 ? (
        <Pagination pager={pagination} itemLabelPlural="encomendas" />
      ) : null}
    </div>
  );
}

export default EncomendasPage;
