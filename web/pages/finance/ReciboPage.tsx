// Receipts: generate a numbered voucher (which enters the money in the
// ledger), list and delete them, with the period's totals and metrics.
//
// Easy to get wrong: a double click on "Gerar" must not make two receipts
// (two entries, a number twice): a submit while one runs is ignored. The
// customer picker asks the host's index as the user types, and the chosen
// customer is read again by id when the receipt is made: the page never
// holds the whole register.
import { useDeferredValue, useMemo, useState } from 'react';
import { canCreate, canDelete } from '../../access/permissions';
import { dataBr, lerDataLocal } from '../../finance/formato';
import { formatMoney, normalizeSearch, pluralCount } from '../../format';
import { deletarRecibo, gerarRecibo, listarRecibos, listarRecibosAsync, type Recibo, RECIBO_EVENTS, RECIBO_TEXTS } from '../../finance/recibos';
import { calcularMetricasFinanceiras, isNoPeriodo, periodoEscolhido, toLocalDateKey, type TipoPeriodo } from '../../finance/resumo';
import { REPO_EVENTS, RESTORE_FINISHED_STORAGE_KEY, storageFaultText, STORE_CHANGED_EVENT } from '../../data';
import { lerCliente } from '../../shop/clientes';
import type { Cliente } from '../../shop/types';
import { errorText } from '../../platform';
import { EmptyState } from '../../ui/EmptyState';
import { PageHeader } from '../../ui/PageHeader';
import { Pagination } from '../../ui/Pagination';
import { PasswordPrompt, usePasswordPrompt } from '../../ui/PasswordPrompt';
import { StatCard } from '../../ui/StatCard';
import { showToast } from '../../ui/toast';
import { usePagination } from '../../ui/usePagination';
import { FinanceMetricsCards } from './FinanceMetricsCards';
import { ReciboCard } from './ReciboCard';
import { FORM_VAZIO, ReciboFormModal, type Form } from './ReciboForm';
import { NovoClienteModal } from '../shop/NovoClienteModal';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { MOVIMENTACAO_EVENTS } from '../../ledger/movimentacoes';
import { useSubmitOnce } from '../../ui/useSubmitOnce';
import { LIMITE_DINHEIRO, lerNumero, NUMERO_TEXTS } from '../../format';

// Refusals the user fixes in the form are warnings; a failed save is an error.
const AVISOS = new Set<string>([RECIBO_TEXTS.descricaoObrigatoria, RECIBO_TEXTS.valorInvalido, RECIBO_TEXTS.semCliente]);

const RECIBO_PAGE_TEXTS = {
  titulo: 'Recibos',
  subtitulo: 'Gere recibos rapidamente e envie pelo WhatsApp quando necessário.',
  gerar: '+ Gerar recibo',
  semPermissao: 'Sem permissão para criar',
  gerado: 'Recibo gerado com sucesso!',
  excluido: '✅ Recibo excluído e estornado no fluxo de caixa!',
  erroExcluir: '❌ Erro ao excluir recibo.',
  tituloExclusao: '🔐 Confirmar Exclusão de Recibo',
  mensagemExclusao: '⚠️ Esta ação irá excluir o recibo e criar um estorno no fluxo de caixa. Digite a senha para confirmar:',
} as const;

const EVENTOS = [
  RECIBO_EVENTS.criado,
  RECIBO_EVENTS.deletado,
  MOVIMENTACAO_EVENTS.criada,
  RESTORE_FINISHED_STORAGE_KEY,
  REPO_EVENTS.sqliteReady,
  STORE_CHANGED_EVENT,
];

const PERIODOS: ReadonlyArray<[TipoPeriodo, string]> = [
  ['hoje', 'Hoje'],
  ['7dias', 'Últimos 7 dias'],
  ['mes', 'Este mês'],
  ['personalizado', 'Período personalizado'],
];

export function ReciboPage() {
  const [recibos, setRecibos] = useState<Recibo[] | null>(null);
  const [busca, setBusca] = useState('');
  const buscaAdiada = useDeferredValue(busca);
  const [periodo, setPeriodo] = useState<TipoPeriodo>('hoje');
  const hoje = toLocalDateKey(new Date());
  const [inicio, setInicio] = useState(hoje);
  const [fim, setFim] = useState(hoje);
  const [form, setForm] = useState<Form | null>(null);
  const [novoCliente, setNovoCliente] = useState(false);
  const { run } = useSubmitOnce();
  const senha = usePasswordPrompt();

  const recarregar = useLatestLoad(
    async () => {
      return (await listarRecibosAsync()) as Recibo[];
    },
    (rs) => {
      setRecibos(rs ?? listarRecibos());
    },
    EVENTOS,
  );

  const periodoAtual = useMemo(() => periodoEscolhido(periodo, inicio, fim), [periodo, inicio, fim]);

  const mostrados = useMemo(() => {
    const q = normalizeSearch(buscaAdiada.trim());
    return (recibos ?? [])
      .filter((r) => isNoPeriodo(r.data, periodoAtual))
      .filter((r) => !q || normalizeSearch(`${r.numero ?? ''} ${r.clienteNome ?? ''} ${r.descricao ?? ''}`).includes(q))
      .sort((a, b) => (Date.parse(b.data) || 0) - (Date.parse(a.data) || 0));
  }, [recibos, periodoAtual, buscaAdiada]);
  const pager = usePagination(mostrados, { resetKeys: [buscaAdiada, periodo, inicio, fim] });
  const metricas = useMemo(
    () => calcularMetricasFinanceiras({ origem: 'RECIBO', from: periodoAtual.inicio, to: periodoAtual.fim }),
    // the recibos loaded stand for what the metrics read
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [periodoAtual, recibos],
  );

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
    if (!form || !podeCriar) return;
    // unreadable goes on as not-a-number, which the receipt service refuses with its rule's text
    const lido = lerNumero(form.valor, LIMITE_DINHEIRO);
    if (!lido.ok && lido.motivo !== NUMERO_TEXTS.invalido && !form.valor.trim().startsWith('-'))
      return showToast(`${RECIBO_TEXTS.valorInvalido} ${lido.motivo}`, 'warning');
    const valor = lido.ok ? lido.valor : Number.NaN;
    await run(async () => {
      let cliente: Cliente | null = null;
      try {
        cliente = form.clienteId ? await lerCliente(form.clienteId) : null;
      } catch (err) {
        // the store did not answer: no receipt under a one-off name instead
        showToast(errorText(err), 'error');
        return;
      }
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
      if (r.ok) {
        showToast(RECIBO_PAGE_TEXTS.gerado, 'success');
        setForm(null);
        recarregar();
      } else showToast(storageFaultText(r.motivo), AVISOS.has(r.motivo) ? 'warning' : 'error');
    });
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
          <button
            type="button"
            className="btn btn-primary"
            disabled={!podeCriar}
            title={podeCriar ? undefined : RECIBO_PAGE_TEXTS.semPermissao}
            onClick={() => setForm({ ...FORM_VAZIO })}
          >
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
        <StatCard
          title="Ticket médio"
          value={formatMoney(mostrados.length ? soma / mostrados.length : 0)}
          subtitle="Média dos recibos visíveis."
          icon="📊"
          color="purple"
        />
        <StatCard
          title="Com cliente"
          value={comCliente}
          subtitle={`${pluralCount(emitidosHoje, 'emitido', 'emitidos')} hoje.`}
          icon="👤"
          color="orange"
        />
      </div>
      <FinanceMetricsCards title="Recibos" metrics={metricas} variant="basic" />
      {recibos === null ? (
        <div className="movx-reserved" />
      ) : mostrados.length === 0 ? (
        <EmptyState
          icon="🧾"
          title={busca.trim() ? 'Nenhum recibo corresponde aos filtros atuais.' : 'Nenhum recibo encontrado.'}
          message={
            busca.trim()
              ? 'Refine a busca digitada ou altere o período para visualizar mais resultados.'
              : 'Gere um recibo para registrar recebimentos com mais agilidade.'
          }
          action={podeCriar ? { label: RECIBO_PAGE_TEXTS.gerar, onClick: () => setForm({ ...FORM_VAZIO }) } : undefined}
        />
      ) : (
        <>
          <div className="fin-list">
            {pager.paginatedItems.map((r) => (
              <ReciboCard key={r.id} recibo={r} podeExcluir={podeExcluir} onDelete={() => excluir(r)} />
            ))}
          </div>
          <Pagination pager={pager} itemLabelPlural="recibos" />
        </>
      )}
      {form ? (
        <ReciboFormModal
          form={form}
          onChange={set}
          onClose={() => setForm(null)}
          onGenerate={() => void gerar()}
          onNewClient={() => setNovoCliente(true)}
        />
      ) : null}
      <NovoClienteModal
        isOpen={novoCliente && form !== null}
        onClose={() => setNovoCliente(false)}
        onCreated={(c) => {
          setNovoCliente(false);
          set({ clienteId: c.id, avulso: '' });
        }}
        placeholders={{ nome: 'Nome do cliente', telefone: '(00) 00000-0000', email: 'cliente@email.com' }}
        submitLabel="Criar"
        size="sm"
      />
      <PasswordPrompt
        isOpen={senha.isOpen}
        onClose={senha.handleClose}
        onConfirm={senha.handleConfirm}
        title={RECIBO_PAGE_TEXTS.tituloExclusao}
        message={RECIBO_PAGE_TEXTS.mensagemExclusao}
      />
    </div>
  );
}

export default ReciboPage;
