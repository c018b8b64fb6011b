// Receipts: generate a numbered voucher (which enters the money in the
// ledger), list and delete them, with the period's totals and metrics.
//
// Easy to get wrong: a double click on "Gerar" must not make two receipts
// (two entries, a number twice): a submit while one runs is ignored.
import { useDeferredValue, useMemo, useRef, useState } from 'react';
import { canCreate, canDelete } from '../../access/permissions';
import { dataBr, lerDataLocal } from '../../finance/formato';
import { formatMoney, normalizeSearch } from '../../format';
import { deletarRecibo, FORMA_RECIBO_LABELS, gerarRecibo, listarRecibos, TIPO_RECIBO_LABELS, type Recibo } from '../../finance/recibos';
import { calcularMetricasFinanceiras, getPeriodoMetricas, isNoPeriodo, toLocalDateKey } from '../../finance/resumo';
import { recibosRepo } from '../../data';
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
import { StatCard } from '../../ui/StatCard';
import { showToast } from '../../ui/toast';
import { usePagination } from '../../ui/usePagination';
import { FinanceMetricsCards } from './FinanceMetricsCards';
import { NovoClienteModal } from '../shop/NovoClienteModal';
import { useLatestLoad } from '../../ui/useLatestLoad';

export const RECIBO_PAGE_TEXTS = {
  titulo: 'Recibos',
  subtitulo: 'Gere recibos rapidamente e envie pelo WhatsApp quando necessário.',
  gerar: '+ Gerar recibo',
  semPermissao: 'Sem permissão para criar',
  descricaoObrigatoria: 'Descrição é obrigatória.',
  valorInvalido: 'Informe um valor válido.',
  semCliente: 'Selecione um cliente ou informe o nome.',
  gerado: 'Recibo gerado com sucesso!',
  falhaGerar: 'Falha ao gerar recibo. Nada foi registrado.',
  excluido: '✅ Recibo excluído e estornado no fluxo de caixa!',
  erroExcluir: '❌ Erro ao excluir recibo.',
  tituloExclusao: '🔐 Confirmar Exclusão de Recibo',
  mensagemExclusao: '⚠️ Esta ação irá excluir o recibo e criar um estorno no fluxo de caixa. Digite a senha para confirmar:',
} as const;

const EVENTOS = ['kestrova-recibo-criado', 'kestrova-recibo-deletado', 'kestrova-movimentacao-criada', 'kestrova-backup-restored', 'kestrova:sqlite-ready', 'kestrova:store-changed'];

type TipoPeriodo = 'hoje' | '7dias' | 'mes' | 'personalizado';
const PERIODOS: ReadonlyArray<[TipoPeriodo, string]> = [
  ['hoje', 'Hoje'],
  ['7dias', 'Últimos 7 dias'],
  ['mes', 'Este mês'],
  ['personalizado', 'Período personalizado'],
];

interface Form {
  clienteId: string;
  avulso: string;
  tipo: string;
  forma: string;
  valor: string;
  descricao: string;
  observacoes: string;
}
const FORM_VAZIO: Form = { clienteId: '', avulso: '', tipo: 'venda', forma: 'dinheiro', valor: '', descricao: '', observacoes: '' };

export function ReciboPage() {
  const [recibos, setRecibos] = useState<Recibo[] | null>(null);
  const [clientes, setClientes] = useState<Cliente[]>([]);
  const [busca, setBusca] = useState('');
  const buscaAdiada = useDeferredValue(busca);
  const [periodo, setPeriodo] = useState<TipoPeriodo>('hoje');
  const hoje = toLocalDateKey(new Date());
  const [inicio, setInicio] = useState(hoje);
  const [fim, setFim] = useState(hoje);
  const [form, setForm] = useState<Form | null>(null);
  const [novoCliente, setNovoCliente] = useState(false);
  const enviando = useRef(false);
  const senha = usePasswordPrompt();

  const recarregar = useLatestLoad(
    async () => {
      const [cl, rs] = await Promise.all([listarClientesAsync(), recibosRepo.listAsync()]);
      return { cl, rs: rs as Recibo[] };
    },
    (v) => {
      setClientes(v?.cl ?? []);
      setRecibos(v?.rs ?? listarRecibos());
    },
    EVENTOS,
  );

  const periodoAtual = useMemo(() => {
    const a = periodo === 'personalizado' ? lerDataLocal(inicio) : null;
    const b = periodo === 'personalizado' ? lerDataLocal(fim, true) : null;
    return getPeriodoMetricas(periodo, a, b);
  }, [periodo, inicio, fim]);

  const mostrados = useMemo(() => {
    const q = normalizeSearch(buscaAdiada.trim());
    return (recibos ?? [])
      .filter((r) => isNoPeriodo(r.data, periodoAtual))
      .filter((r) => !q || normalizeSearch(`${r.numero ?? ''} ${r.clienteNome ?? ''} ${r.descricao ?? ''}`).includes(q))
      .sort((a, b) => (Date.parse(b.data) || 0) - (Date.parse(a.data) || 0));
  }, [recibos, periodoAtual, buscaAdiada]);
  const pager = usePagination(mostrados, { resetKeys: [buscaAdiada, periodo, inicio, fim] });
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const metricas = useMemo(() => calcularMetricasFinanceiras({ origem: 'RECIBO', from: periodoAtual.inicio, to: periodoAtual.fim }), [periodoAtual, recibos]);

  const soma = mostrados.reduce((s, r) => s + (typeof r.valor === 'number' ? r.valor : 0), 0);
  const comCliente = mostrados.filter((r) => typeof r.clienteNome === 'string' && r.clienteNome.trim()).length;
  const emitidosHoje = mostrados.filter((r) => toLocalDateKey(r.data) === hoje).length;
  const notaPeriodo =
    periodo === 'personalizado'
      ? inicio && fim
        ? `${dataBr(lerDataLocal(inicio) ?? new Date())} → ${dataBr(lerDataLocal(fim) ?? new Date())}`
        : 'Período personalizado'
      : (PERIODOS.find(([v]) => v === periodo)?.[1] ?? '');

  const podeCriar = canCreate();
  const podeExcluir = canDelete();

  const gerar = async () => {
    if (!form || !podeCriar || enviando.current) return;
    const valor = Number(form.valor);
    if (!form.descricao.trim()) return showToast(RECIBO_PAGE_TEXTS.descricaoObrigatoria, 'warning');
    if (!Number.isFinite(valor) || !(valor > 0)) return showToast(RECIBO_PAGE_TEXTS.valorInvalido, 'warning');
    const cliente = clientes.find((c) => c.id === form.clienteId);
    if (!cliente && !form.avulso.trim()) return showToast(RECIBO_PAGE_TEXTS.semCliente, 'warning');
    enviando.current = true;
    try {
      const telefone = cliente?.telefone?.trim();
      const obs = form.observacoes.trim();
      const r = await gerarRecibo({
        ...(cliente ? { clienteId: cliente.id } : {}),
        clienteNome: cliente ? cliente.nome.trim() : form.avulso.trim(),
        ...(telefone ? { clienteTelefone: telefone } : {}),
        tipo: form.tipo,
        valor,
        descricao: form.descricao.trim(),
        formaPagamento: form.forma,
        ...(obs ? { observacoes: obs } : {}),
      });
      if (r) {
        showToast(RECIBO_PAGE_TEXTS.gerado, 'success');
        setForm(null);
        recarregar();
      } else showToast(RECIBO_PAGE_TEXTS.falhaGerar, 'error');
    } finally {
      enviando.current = false;
    }
  };

  const excluir = (r: Recibo) =>
    senha.requestPassword(() => {
      if (!canDelete()) return;
      void deletarRecibo(r.id).then((ok) => {
        if (ok) {
          showToast(RECIBO_PAGE_TEXTS.excluido, 'success');
          recarregar();
        } else showToast(RECIBO_PAGE_TEXTS.erroExcluir, 'error');
      });
    });

  const set = (patch: Partial<Form>) => setForm((f) => (f ? { ...f, ...patch } : f));

  return (
    <div className="recibo-page">
      <PageHeader
        title={RECIBO_PAGE_TEXTS.titulo}
        subtitle={RECIBO_PAGE_TEXTS.subtitulo}
        actions={
          <button type="button" className="btn btn-primary" disabled={!podeCriar} title={podeCriar ? undefined : RECIBO_PAGE_TEXTS.semPermissao} onClick={() => setForm({ ...FORM_VAZIO })}>
            {RECIBO_PAGE_TEXTS.gerar}
          </button>
        }
      />
      <div className="fin-toolbar">
        <input type="search" value={busca} placeholder="Buscar por número, cliente ou descrição…" onChange={(e) => setBusca(e.target.value)} />
        <select aria-label="Período" value={periodo} onChange={(e) => setPeriodo(e.target.value as TipoPeriodo)}>
          {PERIODOS.map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
        </select>
        {periodo === 'personalizado' ? (
          <>
            <input type="date" aria-label="Início" value={inicio} onChange={(e) => setInicio(e.target.value)} />
            <input type="date" aria-label="Fim" value={fim} onChange={(e) => setFim(e.target.value)} />
          </>
        ) : null}
      </div>
      <div className="ks-stats-grid">
        <StatCard title="Valor no período" value={formatMoney(soma)} subtitle={notaPeriodo} icon="💵" color="green" />
        <StatCard title="Recibos exibidos" value={mostrados.length} subtitle="Busca e período aplicados." icon="🧾" color="blue" />
        <StatCard title="Ticket médio" value={formatMoney(mostrados.length ? soma / mostrados.length : 0)} subtitle="Média dos recibos visíveis." icon="📊" color="purple" />
        <StatCard title="Com cliente" value={comCliente} subtitle={`${emitidosHoje} emitido(s) hoje.`} icon="👤" color="orange" />
      </div>
      <FinanceMetricsCards title="Recibos" metrics={metricas} variant="basic" />
      {recibos === null ? (
        <div className="movx-reserved" />
      ) : mostrados.length === 0 ? (
        <EmptyState
          icon="🧾"
          title={busca.trim() ? 'Nenhum recibo corresponde aos filtros atuais.' : 'Nenhum recibo encontrado.'}
          message={busca.trim() ? 'Refine a busca digitada ou altere o período para visualizar mais resultados.' : 'Gere um recibo para registrar recebimentos com mais agilidade.'}
          action={podeCriar ? { label: RECIBO_PAGE_TEXTS.gerar, onClick: () => setForm({ ...FORM_VAZIO }) } : undefined}
        />
      ) : (
        <>
          <div className="fin-list">
            {pager.paginatedItems.map((r) => (
              <article key={r.id} className="fin-card" data-recibo={r.numero}>
                <div className="fin-card-head">
                  <strong>Recibo #{r.numero}</strong>
                  <span>{TIPO_RECIBO_LABELS[r.tipo] ?? r.tipo}</span>
                  <span className="chip">{FORMA_RECIBO_LABELS[r.formaPagamento] ?? r.formaPagamento}</span>
                  {podeExcluir ? (
                    <button type="button" className="movx-btn" title="Excluir recibo" onClick={() => excluir(r)}>
                      🗑️
                    </button>
                  ) : null}
                </div>
                <div className="fin-card-valor">{formatMoney(typeof r.valor === 'number' ? r.valor : 0)}</div>
                <div>
                  Cliente: {r.clienteNome?.trim() ? r.clienteNome : <span className="fin-muted">Avulso</span>}
                </div>
                <div>{r.descricao}</div>
                {r.observacoes ? (
                  <div className="fin-obs">
                    <strong>Observações</strong> {r.observacoes}
                  </div>
                ) : null}
                <div className="fin-muted">
                  {Number.isNaN(Date.parse(r.data)) ? '' : dataBr(new Date(r.data))} · PDF 80mm disponível
                </div>
                <div className="fin-card-actions">
                  <WhatsAppButton telefone="" pdfSource={{ type: 'receipt', id: r.id }} />
                  <PrintButton onPrint={() => void printDocument({ type: 'receipt', id: r.id })} />
                </div>
              </article>
            ))}
          </div>
          <Pagination pager={pager} itemLabelPlural="recibos" />
        </>
      )}
      {form ? (
        <Modal
          isOpen
          onClose={() => setForm(null)}
          title="Gerar Recibo"
          footer={
            <>
              <button type="button" className="btn" onClick={() => setForm(null)}>
                Cancelar
              </button>
              <button type="button" className="btn btn-primary" onClick={() => void gerar()}>
                Gerar
              </button>
            </>
          }
        >
          <label className="form-field">
            <span>Cliente</span>
            <ClientAutocomplete
              clientes={clientes}
              value={form.clienteId}
              onChange={(id) => set({ clienteId: id, avulso: id ? '' : form.avulso })}
              onNewClient={() => setNovoCliente(true)}
            />
          </label>
          {!form.clienteId ? (
            <label className="form-field">
              <span>Nome do Cliente (avulso) *</span>
              <input value={form.avulso} placeholder="Ex.: João da Silva" onChange={(e) => set({ avulso: e.target.value })} />
            </label>
          ) : null}
          <label className="form-field">
            <span>Tipo *</span>
            <select value={form.tipo} onChange={(e) => set({ tipo: e.target.value })}>
              {Object.entries(TIPO_RECIBO_LABELS).map(([v, l]) => (
                <option key={v} value={v}>
                  {l}
                </option>
              ))}
            </select>
          </label>
          <label className="form-field">
            <span>Pagamento *</span>
            <select value={form.forma} onChange={(e) => set({ forma: e.target.value })}>
              {Object.entries(FORMA_RECIBO_LABELS).map(([v, l]) => (
                <option key={v} value={v}>
                  {l}
                </option>
              ))}
            </select>
          </label>
          <label className="form-field">
            <span>Valor (R$) *</span>
            <input type="number" min={0} step={0.01} placeholder="0,00" value={form.valor} onChange={(e) => set({ valor: e.target.value })} />
          </label>
          <label className="form-field">
            <span>Descrição *</span>
            <textarea rows={3} placeholder="Descreva o que está sendo recebido…" value={form.descricao} onChange={(e) => set({ descricao: e.target.value })} />
          </label>
          <label className="form-field">
            <span>Observações</span>
            <textarea rows={2} placeholder="Opcional" value={form.observacoes} onChange={(e) => set({ observacoes: e.target.value })} />
          </label>
        </Modal>
      ) : null}
      <NovoClienteModal
        isOpen={novoCliente && form !== null}
        onClose={() => setNovoCliente(false)}
        onCreated={(c) => {
          setNovoCliente(false);
          setClientes((prev) => (prev.some((x) => x.id === c.id) ? prev : [...prev, c]));
          set({ clienteId: c.id, avulso: '' });
          recarregar();
        }}
        placeholders={{ nome: 'Nome do cliente', telefone: '(00) 00000-0000', email: 'cliente@email.com' }}
        submitLabel="Criar"
        size="sm"
      />
      <PasswordPrompt isOpen={senha.isOpen} onClose={senha.handleClose} onConfirm={senha.handleConfirm} title={RECIBO_PAGE_TEXTS.tituloExclusao} message={RECIBO_PAGE_TEXTS.mensagemExclusao} />
    </div>
  );
}

export default ReciboPage;
