// Returns: the form that records money handed back on a sale, the list of
// returns with their figures, and their deletion behind the deletion code.
import { startTransition, useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { errorText } from '../../platform';
import { Guard } from '../../access/Guard';
import { canCreate, canDelete } from '../../access/permissions';
import { formatNumeroDevolucao, formatNumeroVenda } from '../../printing/documents';
import type { PrintData } from '../../printing/types';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import { criarDevolucao, deletarDevolucao, excedeLimite, limiteDevolucao, listarDevolucoes } from '../../sales/devolucoes';
import type { Devolucao, Venda } from '../../sales/types';
import { listarVendas } from '../../sales/vendas';
import { listarClientes } from '../../shop/clientes';
import { ClientAutocomplete } from '../../ui/ClientAutocomplete';
import { EmptyState } from '../../ui/EmptyState';
import { Modal } from '../../ui/Modal';
import { PageHeader } from '../../ui/PageHeader';
import { Pagination } from '../../ui/Pagination';
import { PasswordPrompt, usePasswordPrompt } from '../../ui/PasswordPrompt';
import { SearchSelect } from '../../ui/SearchSelect';
import { showToast } from '../../ui/toast';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { usePagination } from '../../ui/usePagination';
import { formatMoney, normalizeSearch, pluralCount } from '../../format';


export const DEVOLUCAO_PAGE_TEXTS = {
  semCliente: '⚠️ Selecione um cliente.',
  semVenda: '⚠️ Selecione a venda que está sendo devolvida.',
  valorInvalido: '⚠️ Informe um valor devolvido válido.',
  acimaDoLimite: (valor: number, limite: number) =>
    `⚠️ Valor devolvido (${formatMoney(valor)}) não pode ser maior que o total da venda (${formatMoney(limite)}).`,
  erroSalvar: '❌ Erro ao registrar devolução.',
  excluida: '✅ Devolução excluída e estornada no fluxo de caixa!',
  erroExcluir: '❌ Erro ao excluir devolução.',
  confirmarTitulo: '🔐 Confirmar Exclusão de Devolução',
  confirmarMensagem:
    '⚠️ Esta ação irá excluir a devolução e reverter o estorno no fluxo de caixa. Digite a senha para confirmar:',
} as const;

const RELOAD_EVENTS = [
  'storage',
  'kestrova-devolucao-criada',
  'kestrova-devolucao-deletada',
  'kestrova-venda-criada',
  'kestrova:sqlite-ready',
  'kestrova:store-changed',
] as const;

interface DevolucaoForm {
  clienteId: string;
  vendaId: string;
  valor: string;
  motivo: string;
  observacoes: string;
}

const EMPTY: DevolucaoForm = { clienteId: '', vendaId: '', valor: '', motivo: '', observacoes: '' };

const totalVenda = (v: Venda): number => {
  const t = (v as Record<string, unknown>).total;
  return typeof t === 'number' ? t : 0;
};

function numeroVenda(v: Venda): string {
  const n = (v as Record<string, unknown>).numero_venda;
  return typeof n === 'string' && n.trim() ? `V-${n}` : formatNumeroVenda(v.id);
}

function isToday(iso: unknown): boolean {
  if (typeof iso !== 'string') return false;
  const d = new Date(iso);
  const now = new Date();
  return d.getFullYear() === now.getFullYear() && d.getMonth() === now.getMonth() && d.getDate() === now.getDate();
}

// The receipt of a return, ready for the 80 mm PDF: nothing to load.
export function printDataDevolucao(d: Devolucao): PrintData {
  const venda =
    typeof d.vendaNumero === 'string' && d.vendaNumero ? d.vendaNumero : formatNumeroVenda(typeof d.vendaId === 'string' ? d.vendaId : '');
  const linhas = [`Devolução da venda ${venda}`, `Motivo: ${typeof d.motivo === 'string' ? d.motivo : ''}`];
  const itens = Array.isArray(d.itens) ? (d.itens as Array<{ quantidade?: unknown; produtoNome?: unknown }>) : [];
  if (itens.length > 0) linhas.push(`Itens: ${itens.map((i) => `${Number(i?.quantidade) || 0}x ${String(i?.produtoNome ?? '')}`).join(', ')}`);
  return {
    tipo: 'comprovante',
    numero: formatNumeroDevolucao(d.id),
    clienteNome: typeof d.clienteNome === 'string' ? d.clienteNome : '',
    data: typeof d.data === 'string' ? d.data : new Date().toISOString(),
    descricao: linhas.slice(0, 3).join('\n'),
    valorTotal: typeof d.valorDevolvido === 'number' ? d.valorDevolvido : 0,
    ...(typeof d.observacoes === 'string' && d.observacoes ? { observacoes: d.observacoes } : {}),
  };
}

const itensCount = (d: Devolucao): number =>
  Array.isArray(d.itens) ? (d.itens as Array<{ quantidade?: unknown }>).reduce((s, i) => s + (Number(i?.quantidade) || 0), 0) : 0;

export function DevolucaoPage() {
  const [devolucoes, setDevolucoes] = useState<Devolucao[]>([]);
  const [busca, setBusca] = useState('');
  const [open, setOpen] = useState(false);
  const [form, setForm] = useState<DevolucaoForm>(EMPTY);
  const [, setTick] = useState(0);
  const submitting = useRef(false);
  const [saving, setSaving] = useState(false);
  const prompt = usePasswordPrompt();

  const load = useLatestLoad(
    async () => listarDevolucoes(),
    (lista) => {
      if (!lista) return;
      setDevolucoes(lista);
      setTick((t) => t + 1);
    },
    RELOAD_EVENTS,
  );

  const clientes = useMemo(() => [...listarClientes()].sort((a, b) => a.nome.localeCompare(b.nome)), [devolucoes, open]);
  const vendas = listarVendas();
  const vendaOptions = vendas.map((v) => ({
    value: v.id,
    label: (typeof v.clienteNome === 'string' && v.clienteNome) || 'Cliente nao informado',
    meta: `${formatNumeroVenda(v.id)} · ${formatMoney(totalVenda(v))} · ${new Date(String(v.data ?? '')).toLocaleDateString('pt-BR')}`,
    badge: formatMoney(totalVenda(v)),
  }));

  const [query, setQuery] = useState('');
  useEffect(() => {
    startTransition(() => setQuery(busca));
  }, [busca]);
  const q = normalizeSearch(query.trim());
  const filtradas = useMemo(() => {
    const list = q
      ? devolucoes.filter((d) =>
          [d.clienteNome, d.motivo, d.vendaNumero, d.observacoes].some((f) => typeof f === 'string' && normalizeSearch(f).includes(q)),
        )
      : devolucoes;
    return [...list].sort((a, b) => String(b.data ?? '').localeCompare(String(a.data ?? '')));
  }, [devolucoes, q]);
  const pagination = usePagination(filtradas, { itemsPerPage: 8, resetKeys: [q] });

  const resumo = useMemo(
    () => ({
      valor: devolucoes.reduce((s, d) => s + (typeof d.valorDevolvido === 'number' ? d.valorDevolvido : 0), 0),
      count: devolucoes.length,
      hoje: devolucoes.filter((d) => isToday(d.data)).length,
      itens: devolucoes.reduce((s, d) => s + itensCount(d), 0),
      comObs: devolucoes.filter((d) => typeof d.observacoes === 'string' && d.observacoes.trim()).length,
    }),
    [devolucoes],
  );

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    // A second click while the first runs would record a second return and exit.
    if (submitting.current) return;
    const cliente = listarClientes().find((c) => c.id === form.clienteId);
    const venda = listarVendas().find((v) => v.id === form.vendaId);
    if (!cliente) {
      showToast(DEVOLUCAO_PAGE_TEXTS.semCliente, 'warning');
      return;
    }
    if (!venda) {
      showToast(DEVOLUCAO_PAGE_TEXTS.semVenda, 'warning');
      return;
    }
    const parsed = Number.parseFloat(form.valor.replace(',', '.'));
    const valor = Number.isFinite(parsed) ? parsed : 0;
    if (valor <= 0) {
      showToast(DEVOLUCAO_PAGE_TEXTS.valorInvalido, 'warning');
      return;
    }
    const limite = limiteDevolucao(venda as Record<string, unknown>);
    if (excedeLimite(valor, limite)) {
      showToast(DEVOLUCAO_PAGE_TEXTS.acimaDoLimite(valor, limite), 'error');
      return;
    }
    submitting.current = true;
    setSaving(true);
    try {
      const saved = await criarDevolucao({
        vendaId: venda.id,
        vendaNumero: numeroVenda(venda),
        clienteId: cliente.id,
        clienteNome: cliente.nome,
        motivo: form.motivo,
        itens: [],
        valorDevolvido: valor,
        ...(form.observacoes.trim() ? { observacoes: form.observacoes } : {}),
      });
      if (!saved) {
        showToast(DEVOLUCAO_PAGE_TEXTS.erroSalvar, 'error');
        return;
      }
      void load();
      setForm(EMPTY);
      setOpen(false);
    } catch (err) {
      showToast(errorText(err), 'error');
    } finally {
      submitting.current = false;
      setSaving(false);
    }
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
          {q ? `Busca ativa para “${query.trim()}”` : 'Sem busca ativa'} · {`${filtradas.length} de ${pluralCount(devolucoes.length, 'devolução', 'devoluções')}`} •{' '}
          {`${resumo.comObs} com observações`}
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
          {pagination.paginatedItems.map((d) => {
            const n = itensCount(d);
            return (
              <div key={d.id} className="devolucao-card">
                <div className="devolucao-card-head">
                  <h3>{d.clienteNome}</h3>
                  <WhatsAppButton
                    telefone=""
                    pdfSource={{ printData: printDataDevolucao(d), fileName: `devolucao_${formatNumeroDevolucao(d.id)}` }}
                  />
                  <Guard allowed={canDelete()}>
                    <button type="button" className="btn-icon" title="Excluir devolução" onClick={() => excluir(d)}>
                      🗑️
                    </button>
                  </Guard>
                </div>
                <div className="devolucao-chips">
                  <span className="devolucao-chip">{formatNumeroDevolucao(d.id)}</span>
                  {typeof d.vendaNumero === 'string' && d.vendaNumero && <span className="devolucao-chip">{d.vendaNumero}</span>}
                  {n > 0 && <span className="devolucao-chip">{`${n} item(ns)`}</span>}
                </div>
                <strong className="devolucao-valor">{formatMoney(typeof d.valorDevolvido === 'number' ? d.valorDevolvido : 0)}</strong>
                <p>
                  <strong>Motivo</strong> {d.motivo}
                </p>
                {typeof d.observacoes === 'string' && d.observacoes && (
                  <p>
                    <strong>Observações</strong> {d.observacoes}
                  </p>
                )}
                <p className="devolucao-data">
                  <strong>Data:</strong> {new Date(String(d.data ?? '')).toLocaleDateString('pt-BR')}
                  <span className="devolucao-pdf-note">PDF 80mm disponível</span>
                </p>
              </div>
            );
          })}
        </div>
      )}
      {filtradas.length > 0 && (
        <Pagination pager={pagination} itemLabelPlural="devoluções" />
      )}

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
            <button type="submit" form="devolucao-form" className="btn-primary" disabled={saving}>
              Criar
            </button>
          </>
        }
      >
        <form id="devolucao-form" className="standard-form" onSubmit={submit} noValidate>
          <label>
            Cliente
            <ClientAutocomplete
              clientes={clientes}
              value={form.clienteId}
              onChange={(id) => setForm((f) => ({ ...f, clienteId: id }))}
              placeholder="Buscar cliente por nome, telefone ou CPF..."
              required
            />
          </label>
          <label>
            Venda
            <SearchSelect
              options={vendaOptions}
              value={form.vendaId}
              onChange={(id) => setForm((f) => ({ ...f, vendaId: id }))}
              placeholder="Buscar venda por cliente, numero ou valor..."
              emptyLabel="Nenhuma venda encontrada."
              required
            />
          </label>
          <label>
            Valor Devolvido
            <input
              className="form-input"
              type="number"
              step="0.01"
              required
              value={form.valor}
              onChange={(e) => setForm((f) => ({ ...f, valor: e.target.value }))}
            />
          </label>
          <label>
            Motivo
            <input className="form-input" required value={form.motivo} onChange={(e) => setForm((f) => ({ ...f, motivo: e.target.value }))} />
          </label>
          <label>
            Observações
            <textarea
              className="form-textarea"
              rows={3}
              value={form.observacoes}
              onChange={(e) => setForm((f) => ({ ...f, observacoes: e.target.value }))}
            />
          </label>
        </form>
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
