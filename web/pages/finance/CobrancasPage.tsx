// Receivables: register what customers owe, move them between statuses by
// hand (paid ones reach the ledger), and delete them with their reversal.
//
// Easy to get wrong: a double click on "Criar"/"Salvar" must not make two
// receivables or two entries: a submit while one runs is ignored. Due dates
// are shown from their text, never through `new Date("YYYY-MM-DD")`.
import { useMemo, useRef, useState } from 'react';
import { canCreate, canDelete, canEdit } from '../../access/permissions';
import { cobrancasRepo } from '../../data';
import { atualizarCobranca, criarCobranca, deletarCobranca, listarCobrancas, STATUS_COBRANCA_LABELS, type Cobranca } from '../../finance/cobrancas';
import { chaveParaBr, dataBr, lerDataLocal } from '../../finance/formato';
import { formatMoney, normalizeSearch } from '../../format';
import { calcularMetricasFinanceiras, getPeriodoMetricas } from '../../finance/resumo';
import { printDocument } from '../../printing/print-entry';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import { listarClientesAsync } from '../../shop/clientes';
import type { Cliente } from '../../shop/types';
import { ClientAutocomplete } from '../../ui/ClientAutocomplete';
import { EmptyState } from '../../ui/EmptyState';
import { Modal } from '../../ui/Modal';
import { PageHeader } from '../../ui/PageHeader';
import { Pagination } from '../../ui/Pagination';
import { PasswordPrompt, usePasswordPrompt } from '../../ui/PasswordPrompt';
import { PrintButton } from '../../ui/PrintButton';
import { showToast } from '../../ui/toast';
import { usePagination } from '../../ui/usePagination';
import { FinanceMetricsCards } from './FinanceMetricsCards';
import { criarClienteRapido, NovoClienteModal } from '../shop/NovoClienteModal';
import { useLatestLoad } from '../../ui/useLatestLoad';

export const COBRANCAS_PAGE_TEXTS = {
  kicker: 'Financeiro',
  titulo: 'Cobranças',
  subtitulo: 'Acompanhe, registre e organize cobranças por status.',
  nova: 'Nova cobrança',
  semPermissao: 'Sem permissão para criar',
  selecioneCliente: 'Selecione um cliente.',
  valorInvalido: '⚠️ O valor da cobrança deve ser maior que R$ 0,00.',
  falhaSalvar: 'Falha ao salvar cobrança. Nenhuma alteração foi confirmada no financeiro local.',
  falhaCriar: 'Falha ao criar cobrança. O registro não foi persistido no banco local.',
  atualizada: 'Cobrança atualizada.',
  criada: 'Cobrança criada com sucesso!',
  tituloExclusao: '🔐 Confirmar Exclusão de Cobrança',
  mensagemExclusao: '⚠️ Esta ação irá excluir a cobrança e criar um estorno no fluxo de caixa (se já estiver paga). Digite a senha para confirmar:',
  falhaExcluir: 'Falha ao excluir cobrança. Se ela estiver paga, confira se o estorno financeiro foi criado.',
  excluida: 'Cobrança excluída.',
} as const;

const EVENTOS = [
  'kestrova-cobranca-criada',
  'kestrova-cobranca-atualizada',
  'kestrova-cobranca-deletada',
  'kestrova-movimentacao-criada',
  'kestrova-backup-restored',
  'kestrova:sqlite-ready',
  'kestrova:store-changed',
];

type TipoPeriodo = 'hoje' | '7dias' | 'mes' | 'personalizado';
const PERIODOS: ReadonlyArray<[TipoPeriodo, string]> = [
  ['hoje', 'Hoje'],
  ['7dias', '7 dias'],
  ['mes', 'Mês'],
  ['personalizado', 'Personalizado'],
];
const STATUS_CHIPS: ReadonlyArray<[string, string]> = [
  ['todos', 'Todos'],
  ['pendente', 'Pendentes'],
  ['paga', 'Pagas'],
  ['vencida', 'Vencidas'],
  ['cancelada', 'Canceladas'],
];
const FORMAS: ReadonlyArray<[string, string]> = [
  ['dinheiro', 'Dinheiro'],
  ['cartao', 'Cartão'],
  ['pix', 'PIX'],
  ['outro', 'Outro'],
];

interface Form {
  id: string | null;
  clienteId: string;
  valor: string;
  vencimento: string;
  status: string;
  forma: string;
  descricao: string;
  observacoes: string;
}

const novoForm = (): Form => ({ id: null, clienteId: '', valor: '', vencimento: '', status: 'pendente', forma: 'dinheiro', descricao: '', observacoes: '' });

// The record the form sends: leaving `paga` sends the payment fields without
// a value, which removes them from the stored row.
export function registroDoForm(form: Form, cliente: Cliente, agora = new Date()): Partial<Cobranca> {
  const paga = form.status === 'paga';
  const obs = form.observacoes.trim();
  return {
    clienteId: cliente.id,
    clienteNome: cliente.nome,
    descricao: form.descricao,
    valor: Number(form.valor),
    vencimento: form.vencimento,
    status: form.status,
    formaPagamento: paga ? form.forma : undefined,
    dataPagamento: paga ? agora.toISOString() : undefined,
    observacoes: obs ? form.observacoes : undefined,
  };
}

export function CobrancasPage() {
  const [cobrancas, setCobrancas] = useState<Cobranca[] | null>(null);
  const [clientes, setClientes] = useState<Cliente[]>([]);
  const [periodo, setPeriodo] = useState<TipoPeriodo>('mes');
  const [inicio, setInicio] = useState('');
  const [fim, setFim] = useState('');
  const [busca, setBusca] = useState('');
  const [status, setStatus] = useState('todos');
  const [form, setForm] = useState<Form | null>(null);
  const [novoCliente, setNovoCliente] = useState(false);
  const enviando = useRef(false);
  const senha = usePasswordPrompt();

  const recarregar = useLatestLoad(
    async () => {
      const [cl, cs] = await Promise.all([listarClientesAsync(), cobrancasRepo.listAsync()]);
      return { cl, cs: cs as Cobranca[] };
    },
    (v) => {
      setClientes(v?.cl ?? []);
      setCobrancas(v?.cs ?? listarCobrancas());
    },
    EVENTOS,
  );

  const periodoAtual = useMemo(() => {
    const a = periodo === 'personalizado' ? lerDataLocal(inicio) : null;
    const b = periodo === 'personalizado' ? lerDataLocal(fim, true) : null;
    return getPeriodoMetricas(periodo, a, b);
  }, [periodo, inicio, fim]);
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const metricas = useMemo(() => calcularMetricasFinanceiras({ origem: 'COBRANCA', from: periodoAtual.inicio, to: periodoAtual.fim }), [periodoAtual, cobrancas]);

  const lista = useMemo(() => {
    const q = normalizeSearch(busca.trim());
    return (cobrancas ?? [])
      .filter((c) => status === 'todos' || c.status === status)
      .filter((c) => !q || normalizeSearch(c.clienteNome).includes(q) || normalizeSearch(c.descricao).includes(q))
      .sort((a, b) => (Date.parse(b.dataCriacao) || 0) - (Date.parse(a.dataCriacao) || 0));
  }, [cobrancas, busca, status]);
  const pager = usePagination(lista, { resetKeys: [busca, status] });
  const podeCriar = canCreate();

  const salvar = async () => {
    if (!form || enviando.current) return;
    const cliente = clientes.find((c) => c.id === form.clienteId);
    if (!cliente) return showToast(COBRANCAS_PAGE_TEXTS.selecioneCliente, 'warning');
    const valor = Number(form.valor);
    if (!Number.isFinite(valor) || !(valor > 0)) return showToast(COBRANCAS_PAGE_TEXTS.valorInvalido, 'warning');
    enviando.current = true;
    try {
      const registro = registroDoForm(form, cliente);
      const editando = form.id !== null;
      let ok: Cobranca | null = null;
      try {
        ok = editando
          ? await atualizarCobranca(form.id as string, registro)
          : await criarCobranca(Object.fromEntries(Object.entries(registro).filter(([, v]) => v !== undefined)) as Cobranca);
      } catch {
        ok = null;
      }
      recarregar();
      if (!ok) {
        showToast(editando ? COBRANCAS_PAGE_TEXTS.falhaSalvar : COBRANCAS_PAGE_TEXTS.falhaCriar, 'error');
        return;
      }
      showToast(editando ? COBRANCAS_PAGE_TEXTS.atualizada : COBRANCAS_PAGE_TEXTS.criada, 'success');
      setForm(null);
    } finally {
      enviando.current = false;
    }
  };

  const editar = (c: Cobranca) =>
    setForm({
      id: c.id,
      clienteId: c.clienteId,
      valor: String(c.valor ?? ''),
      vencimento: c.vencimento ?? '',
      status: String(c.status ?? 'pendente'),
      forma: c.formaPagamento || 'dinheiro',
      descricao: c.descricao ?? '',
      observacoes: c.observacoes ?? '',
    });

  const excluir = (c: Cobranca) =>
    senha.requestPassword(() => {
      void deletarCobranca(c.id).then((ok) => {
        recarregar();
        showToast(ok ? COBRANCAS_PAGE_TEXTS.excluida : COBRANCAS_PAGE_TEXTS.falhaExcluir, ok ? 'success' : 'error');
      });
    });

  const set = (patch: Partial<Form>) => setForm((f) => (f ? { ...f, ...patch } : f));

  // A customer made from the form is listed and chosen at once; the reload follows.
  const escolherNovo = (cliente: Cliente) => {
    setClientes((prev) => (prev.some((c) => c.id === cliente.id) ? prev : [...prev, cliente]));
    set({ clienteId: cliente.id });
    recarregar();
  };

  return (
    <div className="cobrancas-page">
      <PageHeader
        kicker={COBRANCAS_PAGE_TEXTS.kicker}
        title={COBRANCAS_PAGE_TEXTS.titulo}
        subtitle={COBRANCAS_PAGE_TEXTS.subtitulo}
        actions={
          <button type="button" className="btn btn-primary" disabled={!podeCriar} title={podeCriar ? undefined : COBRANCAS_PAGE_TEXTS.semPermissao} onClick={() => setForm(novoForm())}>
            {COBRANCAS_PAGE_TEXTS.nova}
          </button>
        }
      />
      <div className="fin-toolbar">
        {PERIODOS.map(([v, l]) => (
          <button key={v} type="button" className={`chip${periodo === v ? ' active' : ''}`} aria-pressed={periodo === v} onClick={() => setPeriodo(v)}>
            {l}
          </button>
        ))}
        {periodo === 'personalizado' ? (
          <>
            <label>
              Início <input type="date" value={inicio} onChange={(e) => setInicio(e.target.value)} />
            </label>
            <label>
              Fim <input type="date" value={fim} onChange={(e) => setFim(e.target.value)} />
            </label>
          </>
        ) : null}
      </div>
      <FinanceMetricsCards title="Recebimentos de cobranças" metrics={metricas} variant="basic" icon="💸" />
      <div className="fin-toolbar">
        <input type="search" value={busca} placeholder="Buscar por cliente ou descrição…" onChange={(e) => setBusca(e.target.value)} />
        {STATUS_CHIPS.map(([v, l]) => (
          <button key={v} type="button" className={`chip${status === v ? ' active' : ''}`} aria-pressed={status === v} onClick={() => setStatus(v)}>
            {l}
          </button>
        ))}
      </div>
      {cobrancas === null ? (
        <div className="movx-reserved" />
      ) : lista.length === 0 ? (
        <EmptyState
          icon="💸"
          title="Nenhuma cobrança encontrada"
          message="Ajuste os filtros ou crie uma nova cobrança."
          action={podeCriar ? { label: '+ Nova cobrança', onClick: () => setForm(novoForm()) } : undefined}
        />
      ) : (
        <>
          <div className="fin-list">
            {pager.paginatedItems.map((c) => (
              <article key={c.id} className="fin-card" data-cobranca={c.id}>
                <div className="fin-card-head">
                  <strong>{c.clienteNome}</strong>
                  <span className={`status-badge status-${c.status}`}>{STATUS_COBRANCA_LABELS[c.status as keyof typeof STATUS_COBRANCA_LABELS] ?? c.status}</span>
                  {canEdit() ? (
                    <button type="button" className="movx-btn" title="Editar cobrança" onClick={() => editar(c)}>
                      ✏️
                    </button>
                  ) : null}
                  {canDelete() ? (
                    <button type="button" className="movx-btn" title="Excluir cobrança" onClick={() => excluir(c)}>
                      🗑️
                    </button>
                  ) : null}
                </div>
                <div>Valor: {formatMoney(typeof c.valor === 'number' ? c.valor : 0)}</div>
                <div>Descrição: {c.descricao}</div>
                <div>Vencimento: {chaveParaBr(c.vencimento)}</div>
                {c.formaPagamento ? <div>Pagamento: {c.formaPagamento}</div> : null}
                {c.observacoes ? <div>Observações: {c.observacoes}</div> : null}
                <div className="fin-muted">Criada em: {Number.isNaN(Date.parse(c.dataCriacao)) ? '' : dataBr(new Date(c.dataCriacao))}</div>
                <div className="fin-card-actions">
                  <WhatsAppButton telefone="" pdfSource={{ type: 'charge', id: c.id }} />
                  <PrintButton onPrint={() => void printDocument({ type: 'charge', id: c.id })} />
                </div>
              </article>
            ))}
          </div>
          <Pagination pager={pager} itemLabelPlural="cobranças" />
        </>
      )}
      {form ? (
        <Modal
          isOpen
          onClose={() => setForm(null)}
          title={form.id ? 'Editar Cobrança' : 'Nova Cobrança'}
          footer={
            <>
              <button type="button" className="btn" onClick={() => setForm(null)}>
                Cancelar
              </button>
              <button type="button" className="btn btn-primary" onClick={() => void salvar()}>
                {form.id ? 'Salvar' : 'Criar'}
              </button>
            </>
          }
        >
          <label className="form-field">
            <span>Cliente *</span>
            <ClientAutocomplete
              clientes={clientes}
              value={form.clienteId}
              required
              onChange={(id) => set({ clienteId: id })}
              onNewClient={form.id === null ? () => setNovoCliente(true) : undefined}
              onQuickCreate={(nome) => void criarClienteRapido({ nome }).then((c) => c && escolherNovo(c))}
            />
          </label>
          <label className="form-field">
            <span>Valor *</span>
            <input type="number" step={0.01} value={form.valor} onChange={(e) => set({ valor: e.target.value })} />
          </label>
          <label className="form-field">
            <span>Vencimento *</span>
            <input type="date" value={form.vencimento} onChange={(e) => set({ vencimento: e.target.value })} />
          </label>
          <label className="form-field">
            <span>Status *</span>
            <select value={form.status} onChange={(e) => set({ status: e.target.value })}>
              {Object.entries(STATUS_COBRANCA_LABELS).map(([v, l]) => (
                <option key={v} value={v}>
                  {l}
                </option>
              ))}
            </select>
          </label>
          {form.status === 'paga' ? (
            <label className="form-field">
              <span>Forma de Pagamento</span>
              <select value={form.forma} onChange={(e) => set({ forma: e.target.value })}>
                {FORMAS.map(([v, l]) => (
                  <option key={v} value={v}>
                    {l}
                  </option>
                ))}
              </select>
            </label>
          ) : null}
          <label className="form-field">
            <span>Descrição *</span>
            <input value={form.descricao} onChange={(e) => set({ descricao: e.target.value })} />
          </label>
          <label className="form-field">
            <span>Observações</span>
            <textarea rows={3} value={form.observacoes} onChange={(e) => set({ observacoes: e.target.value })} />
          </label>
        </Modal>
      ) : null}
      <NovoClienteModal
        isOpen={novoCliente && form !== null}
        onClose={() => setNovoCliente(false)}
        onCreated={(c) => {
          setNovoCliente(false);
          escolherNovo(c);
        }}
        placeholders={{ nome: 'Nome completo', telefone: '(11) 99999-9999', email: 'cliente@email.com' }}
        submitLabel="Criar Cliente"
      />
      <PasswordPrompt isOpen={senha.isOpen} onClose={senha.handleClose} onConfirm={senha.handleConfirm} title={COBRANCAS_PAGE_TEXTS.tituloExclusao} message={COBRANCAS_PAGE_TEXTS.mensagemExclusao} />
    </div>
  );
}

export default CobrancasPage;
