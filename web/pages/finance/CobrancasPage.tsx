// Receivables: register what customers owe, move them between statuses by
// hand (paid ones reach the ledger), and delete them with their reversal.
//
// Easy to get wrong: a double click on "Criar"/"Salvar" must not make two
// receivables or two entries: a submit while one runs is ignored. Due dates
// are shown from their text, never through `new Date("YYYY-MM-DD")`.
import { useMemo, useState } from 'react';
import { canCreate } from '../../access/permissions';
import { storageFaultText, WINDOW_TEXTS } from '../../data';
import { atualizarCobranca, type Cobranca, COBRANCA_TEXTS, criarCobranca, deletarCobranca } from '../../finance/cobrancas';
import { metricasZeradas, periodoEscolhido, type TipoPeriodo } from '../../finance/resumo';
import { lerCliente } from '../../shop/clientes';
import type { Cliente } from '../../shop/types';
import { ChoiceChips } from '../../ui/ChoiceChips';
import { EmptyState } from '../../ui/EmptyState';
import { PageHeader } from '../../ui/PageHeader';
import { Pagination } from '../../ui/Pagination';
import { PasswordPrompt, usePasswordPrompt } from '../../ui/PasswordPrompt';
import { showToast } from '../../ui/toast';
import { CobrancaCard } from './CobrancaCard';
import { CobrancaFormModal, novoForm, registroDoForm, type Form } from './CobrancaForm';
import { FinanceMetricsCards } from './FinanceMetricsCards';
import { criarClienteRapido, NovoClienteModal } from '../shop/NovoClienteModal';
import { useSubmitOnce } from '../../ui/useSubmitOnce';
import { LIMITE_DINHEIRO, lerNumero, NUMERO_TEXTS } from '../../format';
import { useCobrancas } from './useCobrancas';

const COBRANCAS_PAGE_TEXTS = {
  kicker: 'Financeiro',
  titulo: 'Cobranças',
  subtitulo: 'Acompanhe, registre e organize cobranças por status.',
  nova: 'Nova cobrança',
  semPermissao: 'Sem permissão para criar',
  selecioneCliente: 'Selecione um cliente.',
  atualizada: 'Cobrança atualizada.',
  criada: 'Cobrança criada com sucesso!',
  tituloExclusao: '🔐 Confirmar Exclusão de Cobrança',
  mensagemExclusao: '⚠️ Esta ação irá excluir a cobrança e criar um estorno no fluxo de caixa (se já estiver paga). Digite a senha para confirmar:',
  falhaExcluir: 'Falha ao excluir cobrança. Se ela estiver paga, confira se o estorno financeiro foi criado.',
  excluida: 'Cobrança excluída.',
} as const;

const PERIODOS: ReadonlyArray<[TipoPeriodo, string]> = [
  ['hoje', 'Hoje'],
  ['7dias', '7 dias'],
  ['mes', 'Mês'],
  ['personalizado', 'Personalizado'],
];
const STATUS_CHIPS: ReadonlyArray<readonly [string, string]> = [
  ['todos', 'Todos'],
  ['pendente', 'Pendentes'],
  ['paga', 'Pagas'],
  ['vencida', 'Vencidas'],
  ['cancelada', 'Canceladas'],
];
export function CobrancasPage() {
  const [periodo, setPeriodo] = useState<TipoPeriodo>('mes');
  const [inicio, setInicio] = useState('');
  const [fim, setFim] = useState('');
  const [busca, setBusca] = useState('');
  const [status, setStatus] = useState('todos');
  const [form, setForm] = useState<Form | null>(null);
  const [novoCliente, setNovoCliente] = useState(false);
  const { run } = useSubmitOnce();
  const senha = usePasswordPrompt();

  const periodoAtual = useMemo(() => periodoEscolhido(periodo, inicio, fim), [periodo, inicio, fim]);
  const { itens: lista, metricas, completo, pager, recarregar } = useCobrancas({ busca, status }, periodoAtual);
  const podeCriar = canCreate();

  const salvar = async () => {
    if (!form) return;
    const cliente = form.clienteId ? await lerCliente(form.clienteId).catch(() => null) : null;
    if (!cliente) return showToast(COBRANCAS_PAGE_TEXTS.selecioneCliente, 'warning');
    // unreadable goes on as not-a-number, which the service refuses with its rule's text
    const lido = lerNumero(form.valor, LIMITE_DINHEIRO);
    if (!lido.ok && lido.motivo !== NUMERO_TEXTS.invalido && !form.valor.trim().startsWith('-'))
      return showToast(`${COBRANCA_TEXTS.valorInvalido} ${lido.motivo}`, 'warning');
    const valor = lido.ok ? lido.valor : Number.NaN;
    await run(async () => {
      const registro = registroDoForm(form, cliente, valor);
      const editando = form.id !== null;
      const r = editando
        ? await atualizarCobranca(form.id as string, registro)
        : await criarCobranca(Object.fromEntries(Object.entries(registro).filter(([, v]) => v !== undefined)) as Cobranca);
      void recarregar();
      if (!r.ok) {
        showToast(storageFaultText(r.motivo), r.motivo === COBRANCA_TEXTS.valorInvalido ? 'warning' : 'error');
        return;
      }
      showToast(editando ? COBRANCAS_PAGE_TEXTS.atualizada : COBRANCAS_PAGE_TEXTS.criada, 'success');
      setForm(null);
    });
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
        void recarregar();
        showToast(ok ? COBRANCAS_PAGE_TEXTS.excluida : COBRANCAS_PAGE_TEXTS.falhaExcluir, ok ? 'success' : 'error');
      });
    });

  const set = (patch: Partial<Form>) => setForm((f) => (f ? { ...f, ...patch } : f));

  // A customer made from the form is chosen at once: the picker reads it by id.
  const escolherNovo = (cliente: Cliente) => set({ clienteId: cliente.id });

  return (
    <div className="cobrancas-page">
      <PageHeader
        kicker={COBRANCAS_PAGE_TEXTS.kicker}
        title={COBRANCAS_PAGE_TEXTS.titulo}
        subtitle={COBRANCAS_PAGE_TEXTS.subtitulo}
        actions={
          <button
            type="button"
            className="btn btn-primary"
            disabled={!podeCriar}
            title={podeCriar ? undefined : COBRANCAS_PAGE_TEXTS.semPermissao}
            onClick={() => setForm(novoForm())}
          >
            {COBRANCAS_PAGE_TEXTS.nova}
          </button>
        }
      />
      <div className="fin-toolbar">
        <ChoiceChips options={PERIODOS} value={periodo} onChange={setPeriodo} />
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
      {completo ? null : (
        <p className="janela-preparando" role="status">
          {WINDOW_TEXTS.preparing}
        </p>
      )}
      <FinanceMetricsCards title="Recebimentos de cobranças" metrics={metricas ?? metricasZeradas()} variant="basic" icon="💸" />
      <div className="fin-toolbar">
        <input type="search" value={busca} placeholder="Buscar por cliente ou descrição…" onChange={(e) => setBusca(e.target.value)} />
        <ChoiceChips options={STATUS_CHIPS} value={status} onChange={setStatus} />
      </div>
      {lista === null ? (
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
            {lista.map((c) => (
              <CobrancaCard key={c.id} cobranca={c} onEdit={() => editar(c)} onDelete={() => excluir(c)} />
            ))}
          </div>
          <Pagination pager={pager} itemLabelPlural="cobranças" />
        </>
      )}
      {form ? (
        <CobrancaFormModal
          form={form}
          onChange={set}
          onClose={() => setForm(null)}
          onSave={() => void salvar()}
          onNewClient={() => setNovoCliente(true)}
          onQuickCreate={(nome) => void criarClienteRapido({ nome }).then((c) => c && escolherNovo(c))}
        />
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
      <PasswordPrompt
        isOpen={senha.isOpen}
        onClose={senha.handleClose}
        onConfirm={senha.handleConfirm}
        title={COBRANCAS_PAGE_TEXTS.tituloExclusao}
        message={COBRANCAS_PAGE_TEXTS.mensagemExclusao}
      />
    </div>
  );
}

export default CobrancasPage;
