// Returns: the form that records money handed back on a sale, the list of
// returns with their figures, and their deletion behind the deletion code.
// Cards in `DevolucaoCard`, plain functions in `devolucao-model.ts`; the
// form's pickers ask the host's index as the user types (customers in
// `ClientAutocomplete`, sales in `useVendasDevolucao`).
import { startTransition, useEffect, useMemo, useState, type FormEvent } from 'react';
import { errorText } from '../../platform';
import { Guard } from '../../access/Guard';
import { canCreate } from '../../access/permissions';
import { formatNumeroVenda } from '../../printing/documents';
import { criarDevolucao, deletarDevolucao, DEVOLUCAO_EVENTS, DEVOLUCAO_TEXTS, listarDevolucoes } from '../../sales/devolucoes';
import type { Devolucao, Venda } from '../../sales/types';
import { VENDA_EVENTS } from '../../sales/vendas';
import { lerCliente } from '../../shop/clientes';
import { EmptyState } from '../../ui/EmptyState';
import { Modal } from '../../ui/Modal';
import { PageHeader } from '../../ui/PageHeader';
import { Pagination } from '../../ui/Pagination';
import { PasswordPrompt, usePasswordPrompt } from '../../ui/PasswordPrompt';
import { showToast } from '../../ui/toast';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { usePagination } from '../../ui/usePagination';
import { DevolucaoCard } from './DevolucaoCard';
import { DEVOLUCAO_FORM_ID, DevolucaoFormulario, type DevolucaoForm } from './DevolucaoFormulario';
import { useVendasDevolucao } from './useVendasDevolucao';
import { filtrarDevolucoes, resumoDevolucoes } from './devolucao-model';
import { REPO_EVENTS, STORE_CHANGED_EVENT, storageFaultText } from '../../data';
import { useSubmitOnce } from '../../ui/useSubmitOnce';
import { formatMoney, LIMITE_DINHEIRO, lerNumero, normalizeSearch, NUMERO_TEXTS, pluralCount } from '../../format';
import { logger } from '../../diagnostics/logger';

const DEVOLUCAO_PAGE_TEXTS = {
  semCliente: '⚠️ Selecione um cliente.',
  semVenda: '⚠️ Selecione a venda que está sendo devolvida.',
  clienteIlegivel: '[DevolucaoPage] Falha ao ler o cliente escolhido:',
  excluida: '✅ Devolução excluída e estornada no fluxo de caixa!',
  erroExcluir: '❌ Erro ao excluir devolução.',
  confirmarTitulo: '🔐 Confirmar Exclusão de Devolução',
  confirmarMensagem: '⚠️ Esta ação irá excluir a devolução e reverter o estorno no fluxo de caixa. Digite a senha para confirmar:',
} as const;

const RELOAD_EVENTS = [
  'storage',
  DEVOLUCAO_EVENTS.criada,
  DEVOLUCAO_EVENTS.deletada,
  VENDA_EVENTS.criada,
  REPO_EVENTS.sqliteReady,
  STORE_CHANGED_EVENT,
] as const;

const EMPTY: DevolucaoForm = { clienteId: '', vendaId: '', valor: '', motivo: '', observacoes: '' };

function numeroVenda(v: Venda): string {
  const n = (v as Record<string, unknown>).numero_venda;
  return typeof n === 'string' && n.trim() ? `V-${n}` : formatNumeroVenda(v.id);
}

export function DevolucaoPage() {
  const [devolucoes, setDevolucoes] = useState<Devolucao[]>([]);
  const [busca, setBusca] = useState('');
  const [open, setOpen] = useState(false);
  const [form, setForm] = useState<DevolucaoForm>(EMPTY);
  const { busy: saving, run } = useSubmitOnce();
  const prompt = usePasswordPrompt();

  const load = useLatestLoad(
    async () => listarDevolucoes(),
    (lista) => {
      if (!lista) return;
      setDevolucoes(lista);
    },
    RELOAD_EVENTS,
  );

  // Only the open form asks for sales to choose from.
  const vendas = useVendasDevolucao(open);

  const [query, setQuery] = useState('');
  useEffect(() => {
    startTransition(() => setQuery(busca));
  }, [busca]);
  const q = normalizeSearch(query.trim());
  const filtradas = useMemo(() => filtrarDevolucoes(devolucoes, query), [devolucoes, query]);
  const pagination = usePagination(filtradas, { itemsPerPage: 8, resetKeys: [q] });
  const resumo = useMemo(() => resumoDevolucoes(devolucoes), [devolucoes]);

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    // A second click while the first runs would record a second return and exit.
    await run(async () => {
      let cliente = null;
      try {
        cliente = await lerCliente(form.clienteId);
      } catch (err) {
        // the store did not answer: said as it is, not as a missing choice
        logger.error(DEVOLUCAO_PAGE_TEXTS.clienteIlegivel, errorText(err));
        showToast(errorText(err), 'error');
        return;
      }
      const venda = vendas.vendaDe(form.vendaId);
      if (!cliente) {
        showToast(DEVOLUCAO_PAGE_TEXTS.semCliente, 'warning');
        return;
      }
      if (!venda) {
        showToast(DEVOLUCAO_PAGE_TEXTS.semVenda, 'warning');
        return;
      }
      // past the money limit the limit is named; other unreadable text goes
      // on as not-a-number, which the return service refuses with its rule's text
      const lido = lerNumero(form.valor, LIMITE_DINHEIRO);
      if (!lido.ok && lido.motivo !== NUMERO_TEXTS.invalido && !form.valor.trim().startsWith('-')) {
        showToast(`${DEVOLUCAO_TEXTS.valorInvalido} ${lido.motivo}`, 'warning');
        return;
      }
      const valor = lido.ok ? lido.valor : Number.NaN;
      try {
        const r = await criarDevolucao({
          vendaId: venda.id,
          vendaNumero: numeroVenda(venda),
          clienteId: cliente.id,
          clienteNome: cliente.nome,
          motivo: form.motivo,
          itens: [],
          valorDevolvido: valor,
          ...(form.observacoes.trim() ? { observacoes: form.observacoes } : {}),
        });
        if (!r.ok) {
          showToast(storageFaultText(r.motivo), r.motivo === DEVOLUCAO_TEXTS.valorInvalido ? 'warning' : 'error');
          return;
        }
        void load();
        setForm(EMPTY);
        vendas.limpar();
        setOpen(false);
      } catch (err) {
        showToast(errorText(err), 'error');
      }
    });
  };

  const excluir = (d: Devolucao) => {
    prompt.requestPassword(() => {
      void (async () => {
        if (await deletarDevolucao(d.id)) {
          showToast(DEVOLUCAO_PAGE_TEXTS.excluida, 'success');
          void load();
        } else {
          showToast(DEVOLUCAO_PAGE_TEXTS.erroExcluir, 'error');
        }
      })();
    });
  };

  return (
    <div className="devolucao-page page-container">
      <PageHeader
        title="Devoluções"
        subtitle="Registre estornos com contexto claro para operação, caixa e atendimento."
        actions={
          <Guard allowed={canCreate()} mode="disable" reason="Sem permissão para criar">
            <button type="button" className="btn-primary" onClick={() => setOpen(true)}>
              + Nova Devolução
            </button>
          </Guard>
        }
      />
      <div className="devolucao-resumo">
        <div className="devolucao-stat">
          <span>Valor devolvido</span>
          <strong>{formatMoney(resumo.valor)}</strong>
          <small>Total consolidado das devoluções registradas.</small>
        </div>
        <div className="devolucao-stat">
          <span>Devoluções</span>
          <strong>{resumo.count}</strong>
          <small>Ocorrências disponíveis para consulta.</small>
        </div>
        <div className="devolucao-stat">
          <span>Hoje</span>
          <strong>{resumo.hoje}</strong>
          <small>Estornos lançados no dia atual.</small>
        </div>
        <div className="devolucao-stat">
          <span>Itens devolvidos</span>
          <strong>{resumo.itens}</strong>
          <small>Quantidade total informada nas devoluções.</small>
        </div>
      </div>
      <div className="devolucao-toolbar">
        <input
          className="search-input"
          placeholder="Buscar por cliente, motivo, venda ou observações..."
          value={busca}
          onChange={(e) => setBusca(e.target.value)}
        />
        <span className="devolucao-toolbar-meta">
          {q ? `Busca ativa para “${query.trim()}”` : 'Sem busca ativa'} ·{' '}
          {`${filtradas.length} de ${pluralCount(devolucoes.length, 'devolução', 'devoluções')}`} • {`${resumo.comObs} com observações`}
        </span>
      </div>

      {filtradas.length === 0 ? (
        <EmptyState
          icon="↩️"
          title={q ? 'Nenhuma devolução encontrada para a busca atual.' : 'Nenhuma devolução cadastrada ainda.'}
          message={
            q
              ? 'Refine o termo digitado ou limpe a busca para visualizar todas as devoluções.'
              : 'Registre a primeira devolução para acompanhar estornos com mais clareza.'
          }
          actionsSlot={
            !q && canCreate() ? (
              <button type="button" className="btn-primary" onClick={() => setOpen(true)}>
                + Registrar devolução
              </button>
            ) : undefined
          }
        />
      ) : (
        <div className="devolucao-grid">
          {pagination.paginatedItems.map((d) => (
            <DevolucaoCard key={d.id} devolucao={d} onExcluir={excluir} />
          ))}
        </div>
      )}
      {filtradas.length > 0 && <Pagination pager={pagination} itemLabelPlural="devoluções" />}

      <Modal
        isOpen={open}
        onClose={() => setOpen(false)}
        title="Nova Devolução"
        size="md"
        footer={
          <>
            <button type="button" className="btn-secondary" onClick={() => setOpen(false)}>
              Cancelar
            </button>
            <button type="submit" form={DEVOLUCAO_FORM_ID} className="btn-primary" disabled={saving}>
              Criar
            </button>
          </>
        }
      >
        <DevolucaoFormulario form={form} mudar={(patch) => setForm((f) => ({ ...f, ...patch }))} vendas={vendas} onSubmit={submit} />
      </Modal>
      <PasswordPrompt
        isOpen={prompt.isOpen}
        onClose={prompt.handleClose}
        onConfirm={prompt.handleConfirm}
        title={DEVOLUCAO_PAGE_TEXTS.confirmarTitulo}
        message={DEVOLUCAO_PAGE_TEXTS.confirmarMensagem}
      />
    </div>
  );
}

export default DevolucaoPage;
