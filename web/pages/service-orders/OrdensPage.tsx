// Service orders: the list of order cards with search and status filter, the
// order form (device, defects, unlock data, accessories, warranty, payment),
// prints and the PDF, and the delete behind the deletion code. Every write
// goes through the service of web/service-orders.
//
// Easy to get wrong:
// - the form holds the device's password and pattern: no draft, no log line,
//   no toast carries the form (the service logs ids and numbers only);
// - rights are asked again in each handler: a hidden or disabled button is
//   not the check;
// - one load at a time; a load asked for meanwhile runs 80 ms after it.
import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { Link } from 'react-router';
import { Guard } from '../../access/Guard';
import { canCreate, canDelete, canEdit } from '../../access/permissions';
import { getCurrentSession } from '../../access/session';
import { getStoreSettings } from '../../access/settings';
import { getActiveStoreId, taxasPagamentoRepo } from '../../data';
import { TAXAS_UPDATED_EVENT } from '../../ledger/taxas';
import { printDocument } from '../../printing/print-entry';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import { ResumoFinanceiro } from '../../sales/ResumoFinanceiro';
import { SearchBar } from '../../sales/SearchBar';
import { PatternLock } from '../../service-orders/PatternLock';
import { TermosGarantiaSection } from '../../service-orders/TermosGarantiaSection';
import {
  ACESSORIOS_LISTADOS,
  FORMAS_PAGAMENTO_OS,
  STATUS_FORM_LABELS,
  chaveLoja,
  comporDefeitos,
  contadorAcessorios,
  dataCurtaBr,
  decidirTermos,
  definirTextoOutro,
  filtrarOrdens,
  formDaOrdem,
  formTemDados,
  formVazio,
  garantiaTexto,
  gravarTecnicoFixo,
  indexarOrdens,
  lerGarantiaSettings,
  lerTecnicoFixo,
  marcarAcessorio,
  mesesIniciais,
  marcarOutro,
  mesesRotulo,
  montarRegistro,
  outroMarcado,
  statusBadge,
  textoOutro,
  totaisDoForm,
  valoresDoCard,
  GARANTIA_PADRAO,
  type FiltroStatus,
  type GarantiaSettings,
  type OrdemForm,
  type TecnicoFixo,
} from '../../service-orders/formulario';
import { CORES_APARELHO, DEFEITOS_COMUNS, MARCAS_APARELHO, TIPOS_EQUIPAMENTO, getModelosPorMarca } from '../../service-orders/lists';
import { listarOrdensAsync } from '../../service-orders/ordens';
import { atualizarOrdem, criarOrdem, deletarOrdem, getUltimoErroOrdem, ordenarOrdens } from '../../service-orders/servico';
import type { OrdemServico, StatusOrdem } from '../../service-orders/types';
import { criarCliente, listarClientesAsync } from '../../shop/clientes';
import type { Cliente } from '../../shop/types';
import { ClientAutocomplete } from '../../ui/ClientAutocomplete';
import { EmptyState } from '../../ui/EmptyState';
import { Modal } from '../../ui/Modal';
import { PageHeader } from '../../ui/PageHeader';
import { Pagination } from '../../ui/Pagination';
import { PasswordPrompt, usePasswordPrompt } from '../../ui/PasswordPrompt';
import { showToast } from '../../ui/toast';
import { usePagination } from '../../ui/usePagination';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { formatMoney } from '../../format';

export const ORDENS_PAGE_TEXTS = {
  semCliente: 'Selecione um cliente.',
  clienteNaoEncontrado: 'Cliente não encontrado.',
  semDefeito: 'Informe ao menos um defeito relatado ou um defeito avulso.',
  telefonePreenchido: 'Telefone do cliente preenchido automaticamente.',
  criada: (numero: string) => `Ordem ${numero} criada com sucesso!`,
  atualizada: (numero: string) => `Ordem ${numero} atualizada com sucesso!`,
  erroCriar: 'Erro ao criar ordem. Revise os dados e tente novamente.',
  erroAtualizar: 'Erro ao atualizar ordem. Revise os dados e tente novamente.',
  excluida: '✅ Ordem excluída e estornada no fluxo de caixa!',
  erroExcluir: '❌ Erro ao excluir ordem.',
  confirmarTitulo: '🔐 Confirmar Exclusão de Ordem',
  confirmarMensagem: '⚠️ Esta ação irá excluir a ordem de serviço e criar um estorno no fluxo de caixa. Digite a senha para confirmar:',
  naoSalvos: 'A OS tem dados não salvos. Deseja sair mesmo assim?',
  semPermissaoCriar: 'Sem permissão para criar',
  semPermissaoEditar: 'Sem permissão para editar',
  semPermissaoExcluir: 'Sem permissão para excluir',
  nomeObrigatorio: 'Nome do cliente é obrigatório.',
  clienteCriado: 'Cliente criado com sucesso!',
  erroClienteForm: 'Erro ao criar cliente. Verifique os dados e tente novamente.',
  erroClienteRapido: 'Erro ao criar cliente.',
  buscaPlaceholder: 'Buscar por número, cliente, equipamento, IMEI...',
} as const;

export const RELOAD_DEBOUNCE_MS = 120;
const SEARCH_EXTRA_WAIT_MS = 250;

const DEBOUNCED_EVENTS = ['storage', 'kestrova-ordem-criada', 'kestrova-ordem-atualizada', 'kestrova-ordem-deletada', 'kestrova-backup-restored'];
const IMMEDIATE_EVENTS = ['kestrova:sqlite-ready', 'kestrova:store-changed'];

const FILTROS: Array<{ value: FiltroStatus; label: string }> = [
  { value: 'todas', label: 'Todas' },
  { value: 'aberta', label: 'Abertas' },
  { value: 'em_andamento', label: 'Em andamento' },
  { value: 'concluida', label: 'Concluídas' },
];

type Periodo = 'hoje' | '7dias' | 'mes' | 'personalizado';
const PERIODOS: Array<{ value: Periodo; label: string }> = [
  { value: 'hoje', label: 'Hoje' },
  { value: '7dias', label: 'Últimos 7 dias' },
  { value: 'mes', label: 'Este mês' },
  { value: 'personalizado', label: 'Período personalizado' },
];

const hojeIso = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

function tecnicoInicial(fixo: TecnicoFixo): string {
  if (fixo.enabled && fixo.value.trim()) return fixo.value;
  return getCurrentSession()?.username ?? '';
}

interface ClienteForm {
  nome: string;
  email: string;
  telefone: string;
  cpf: string;
  endereco: string;
  cidade: string;
  estado: string;
  cep: string;
  observacoes: string;
}
const CLIENTE_VAZIO: ClienteForm = { nome: '', email: '', telefone: '', cpf: '', endereco: '', cidade: '', estado: '', cep: '', observacoes: '' };

// ------------------------------------------------------------ the card

function OrdemCard({ ordem, onEdit, onDelete }: { ordem: OrdemServico; onEdit: (o: OrdemServico) => void; onDelete: (o: OrdemServico) => void }) {
  const badge = statusBadge(ordem.status);
  const valores = valoresDoCard(ordem, getActiveStoreId());
  const pendente = ordem.number_status === 'pending';
  const detalhes: Array<[string, unknown]> = [
    ['Marca:', ordem.marca],
    ['Modelo:', ordem.modelo],
    ['Cor:', ordem.cor],
    ['Situação:', ordem.situacao],
    ['Senha do Cliente:', ordem.senhaCliente],
    ['Laudo Técnico:', ordem.laudoTecnico],
    ['Observações:', ordem.observacoes],
    ['Técnico:', ordem.tecnico],
  ];
  return (
    <article className="os-card" data-ordem-id={ordem.id} data-numero={ordem.numero}>
      <header className="os-card-head">
        <div className="os-card-titles">
          <Link to={`/ordens?os=${encodeURIComponent(ordem.id)}`} title="Abrir ordem de serviço" className="os-card-numero">
            {pendente ? (
              <>
                <span className="os-pendente">OS Pendente</span> <small className="os-pendente-numero">({ordem.numero})</small>
              </>
            ) : (
              ordem.numero
            )}
          </Link>
          <span className="os-card-cliente">{ordem.clienteNome}</span>
        </div>
        <span className="os-badge" style={{ color: badge.cor, background: badge.fundo, borderColor: badge.cor }}>
          {badge.label}
        </span>
      </header>
      <div className="os-card-acoes">
        <WhatsAppButton telefone="" pdfSource={{ type: 'service-order', id: ordem.id }} />
        {(['80', '58'] as const).map((w) => (
          <button
            key={w}
            type="button"
            className="btn-icon os-print"
            title={`Imprimir O.S. em papel ${w}mm usando o modo configurado`}
            aria-label={`Imprimir O.S. em ${w}mm`}
            onClick={() => void printDocument({ type: 'service-order', id: ordem.id, paperWidth: w })}
          >
            🖨️ <small>{w}mm</small>
          </button>
        ))}
        <button
          type="button"
          className="btn-icon os-checklist"
          title="Checklist"
          onClick={() => void printDocument({ type: 'service-order-checklist', id: ordem.id })}
        >
          ☑️ Checklist
        </button>
        <Guard allowed={canEdit()}>
          <button type="button" className="btn-icon" title="Editar ordem" aria-label="Editar ordem" onClick={() => onEdit(ordem)}>
            ✏️
          </button>
        </Guard>
        <Guard allowed={canDelete()}>
          <button type="button" className="btn-icon" title="Excluir ordem" aria-label="Excluir ordem" onClick={() => onDelete(ordem)}>
            🗑️
          </button>
        </Guard>
      </div>
      <dl className="os-card-detalhes">
        <div>
          <dt>Equipamento:</dt>
          <dd>{ordem.equipamento}</dd>
        </div>
        <div>
          <dt>Defeito:</dt>
          <dd>{ordem.defeito}</dd>
        </div>
        {detalhes
          .filter(([, v]) => typeof v === 'string' && v !== '')
          .map(([rotulo, v]) => (
            <div key={rotulo}>
              <dt>{rotulo}</dt>
              <dd>{v as string}</dd>
            </div>
          ))}
      </dl>
      {valores ? (
        <div className="os-valores">
          <div className="os-valores-total">
            <span>Total líquido</span>
            <strong>{formatMoney(valores.liquido)}</strong>
          </div>
          <span className="os-forma-chip" title="Forma de pagamento">
            {valores.chip}
          </span>
          {valores.bruto > 0 || valores.taxaMostrada > 0 || valores.custoParcelado > 0 ? (
            <div className="os-valores-linhas">
              {valores.bruto > 0 ? (
                <div>
                  <span>Bruto</span>
                  <span>{formatMoney(valores.bruto)}</span>
                </div>
              ) : null}
              {valores.taxaMostrada > 0 ? (
                <div>
                  <span>Taxa cartão</span>
                  <span>{`- ${formatMoney(valores.taxaMostrada)}`}</span>
                </div>
              ) : null}
              {valores.custoParcelado > 0 ? (
                <div>
                  <span>Custo parcelado</span>
                  <span>{`- ${formatMoney(valores.custoParcelado)}`}</span>
                </div>
              ) : null}
            </div>
          ) : null}
        </div>
      ) : null}
      <footer className="os-card-rodape">
        <span>{`Abertura: ${dataCurtaBr(ordem.dataAbertura)}`}</span>
        {ordem.status === 'concluida' && ordem.dataConclusao ? <span>{`Conclusão: ${dataCurtaBr(ordem.dataConclusao)}`}</span> : null}
        <span>{garantiaTexto(ordem.warranty_months)}</span>
      </footer>
    </article>
  );
}

// ------------------------------------------------------------ the page

export function OrdensPage() {
  const [ordens, setOrdens] = useState<OrdemServico[]>([]);
  const [clientes, setClientes] = useState<Cliente[]>([]);
  const [settings, setSettings] = useState<GarantiaSettings>(GARANTIA_PADRAO);
  const [termosTexto, setTermosTexto] = useState('');
  const [tecFixo, setTecFixo] = useState<TecnicoFixo>(() => lerTecnicoFixo());
  const [busca, setBusca] = useState('');
  const [searchKey, setSearchKey] = useState(0);
  const [filtro, setFiltro] = useState<FiltroStatus>('todas');
  const [periodo, setPeriodo] = useState<Periodo>('mes');
  const [dataIni, setDataIni] = useState(hojeIso);
  const [dataFim, setDataFim] = useState(hojeIso);
  const [open, setOpen] = useState(false);
  const [editing, setEditing] = useState<OrdemServico | null>(null);
  const [form, setForm] = useState<OrdemForm>(() => formVazio(GARANTIA_PADRAO, tecnicoInicial(lerTecnicoFixo())));
  const [outroTexto, setOutroTexto] = useState('');
  const [saving, setSaving] = useState(false);
  const [clienteOpen, setClienteOpen] = useState(false);
  const [clienteForm, setClienteForm] = useState<ClienteForm>(CLIENTE_VAZIO);
  const [, setTaxasTick] = useState(0);
  const submitting = useRef(false);
  const prompt = usePasswordPrompt();

  // ---- loading: the newest load wins; change events within 120 ms make one
  const loadState = useRef({ alive: true });
  const load = useLatestLoad(
    listarOrdensAsync,
    (list) => {
      if (list) setOrdens(list);
    },
    [...DEBOUNCED_EVENTS, ...IMMEDIATE_EVENTS],
    { debounceMs: RELOAD_DEBOUNCE_MS },
  );

  // The customer picker and the fixed technician follow the store.
  const loadClientes = useLatestLoad(
    listarClientesAsync,
    (list) => {
      // a failed read: the picker keeps what it had
      if (list) setClientes(list);
      setTecFixo(lerTecnicoFixo());
    },
    IMMEDIATE_EVENTS,
    { storage: false },
  );

  const readSettings = useCallback(async (): Promise<GarantiaSettings | null> => {
    try {
      const r = await getStoreSettings();
      if (!r.success) return null;
      const s = lerGarantiaSettings(r.data);
      if (loadState.current.alive) setSettings(s);
      return s;
    } catch {
      return null;
    }
  }, []);

  useEffect(() => {
    const state = loadState.current;
    state.alive = true;
    void readSettings().then((s) => {
      if (s && state.alive) setTermosTexto((t) => t || s.warranty_terms);
    });
    void taxasPagamentoRepo.preloadLocal?.().then(
      () => setTaxasTick((n) => n + 1),
      () => undefined,
    );
    const onTaxas = () => setTaxasTick((n) => n + 1);
    window.addEventListener(TAXAS_UPDATED_EVENT, onTaxas);
    return () => {
      state.alive = false;
      window.removeEventListener(TAXAS_UPDATED_EVENT, onTaxas);
    };
  }, [readSettings]);

  // ---- list
  const [query, setQuery] = useState('');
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

  // ---- form
  const storeId = getActiveStoreId() ?? '';
  const totais = totaisDoForm(form, storeId);
  const set = <K extends keyof OrdemForm>(key: K, value: OrdemForm[K]) => setForm((f) => ({ ...f, [key]: value }));

  const setDefeitos = (marcados: string[], avulso: string) =>
    setForm((f) => ({ ...f, defeitos_selecionados: marcados, defeito_descricao: avulso, ...comporDefeitos(marcados, avulso) }));

  const resetForm = (s: GarantiaSettings = settings) => {
    const fixo = lerTecnicoFixo();
    setTecFixo(fixo);
    setForm(formVazio(s, tecnicoInicial(fixo)));
    setTermosTexto(s.warranty_terms);
    setOutroTexto('');
    setEditing(null);
  };

  const abrirNova = () => {
    if (!canCreate()) {
      showToast(ORDENS_PAGE_TEXTS.semPermissaoCriar, 'error');
      return;
    }
    const antes = settings;
    resetForm();
    setOpen(true);
    // the fresh settings replace the defaults the form opened with, not
    // what the user already changed
    void readSettings().then((s) => {
      if (!s) return;
      setTermosTexto((t) => (t === antes.warranty_terms ? s.warranty_terms : t));
      setForm((f) => ({
        ...f,
        warranty_terms_enabled: f.warranty_terms_enabled === antes.warranty_terms_enabled ? s.warranty_terms_enabled : f.warranty_terms_enabled,
        warranty_months: f.warranty_months === mesesIniciais(antes) ? mesesIniciais(s) : f.warranty_months,
      }));
    });
  };

  const abrirEdicao = (o: OrdemServico) => {
    if (!canEdit()) {
      showToast(ORDENS_PAGE_TEXTS.semPermissaoEditar, 'error');
      return;
    }
    setEditing(o);
    setForm(formDaOrdem(o, settings));
    setOutroTexto(textoOutro(Array.isArray(o.acessorios) ? o.acessorios : []));
    setTermosTexto(typeof o.warranty_terms_snapshot === 'string' && o.warranty_terms_snapshot ? o.warranty_terms_snapshot : settings.warranty_terms);
    setOpen(true);
    void readSettings().then((s) => {
      if (!s) return;
      if (!(typeof o.warranty_terms_snapshot === 'string' && o.warranty_terms_snapshot)) setTermosTexto(s.warranty_terms);
    });
  };

  const fechar = () => {
    setOpen(false);
    setEditing(null);
  };

  const escolherCliente = (c: Cliente) => {
    setForm((f) => {
      if (f.clienteTelefone.trim() || !c.telefone) return { ...f, clienteId: c.id };
      showToast(ORDENS_PAGE_TEXTS.telefonePreenchido, 'info');
      return { ...f, clienteId: c.id, clienteTelefone: String(c.telefone) };
    });
  };

  const clienteCriado = async (c: Cliente) => {
    showToast(ORDENS_PAGE_TEXTS.clienteCriado, 'success');
    await loadClientes();
    escolherCliente(c);
  };

  const criarClienteRapido = async (nome: string) => {
    if (!nome.trim()) {
      showToast(ORDENS_PAGE_TEXTS.nomeObrigatorio, 'warning');
      return;
    }
    const c = await criarCliente({ nome: nome.trim() });
    if (!c) {
      showToast(ORDENS_PAGE_TEXTS.erroClienteRapido, 'error');
      return;
    }
    await clienteCriado(c);
  };

  const criarClienteCompleto = async (e?: FormEvent) => {
    e?.preventDefault();
    e?.stopPropagation();
    if (!clienteForm.nome.trim()) {
      showToast(ORDENS_PAGE_TEXTS.nomeObrigatorio, 'warning');
      return;
    }
    const input: Record<string, string> = {};
    for (const [k, v] of Object.entries(clienteForm)) if (v.trim()) input[k] = v.trim();
    const c = await criarCliente(input as { nome: string });
    if (!c) {
      showToast(ORDENS_PAGE_TEXTS.erroClienteForm, 'error');
      return;
    }
    setClienteOpen(false);
    setClienteForm(CLIENTE_VAZIO);
    await clienteCriado(c);
  };

  const toggleFixo = (on: boolean) => {
    const store = chaveLoja();
    if (on) {
      const nome = form.tecnico.trim() || tecFixo.value.trim() || getCurrentSession()?.username || '';
      const next = { enabled: true, value: nome };
      gravarTecnicoFixo(next, store);
      setTecFixo(next);
      if (form.tecnico !== nome) set('tecnico', nome);
    } else {
      const next = { enabled: false, value: tecFixo.value };
      gravarTecnicoFixo(next, store);
      setTecFixo(next);
    }
  };

  const mudarTecnico = (v: string) => {
    set('tecnico', v);
    if (tecFixo.enabled) {
      const next = { enabled: true, value: v };
      gravarTecnicoFixo(next, chaveLoja());
      setTecFixo(next);
    }
  };

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    if (submitting.current) return;
    // the button's gate is not the check
    if (editing ? !canEdit() : !canCreate()) {
      showToast(editing ? ORDENS_PAGE_TEXTS.semPermissaoEditar : ORDENS_PAGE_TEXTS.semPermissaoCriar, 'error');
      return;
    }
    if (!form.clienteId) {
      showToast(ORDENS_PAGE_TEXTS.semCliente, 'warning');
      return;
    }
    const cliente = clientes.find((c) => c.id === form.clienteId);
    if (!cliente) {
      showToast(ORDENS_PAGE_TEXTS.clienteNaoEncontrado, 'error');
      return;
    }
    if (!comporDefeitos(form.defeitos_selecionados, form.defeito_descricao).defeito) {
      showToast(ORDENS_PAGE_TEXTS.semDefeito, 'warning');
      return;
    }
    // a locked months select shows, and so saves, the settings' months
    const f = settings.warranty_months_pinned ? { ...form, warranty_months: settings.default_warranty_months } : form;
    const registro = montarRegistro(f, cliente, totais, decidirTermos(settings, form.warranty_terms_enabled, termosTexto));
    submitting.current = true;
    setSaving(true);
    try {
      const saved = editing ? await atualizarOrdem(editing.id, registro) : await criarOrdem(registro);
      if (!saved) {
        showToast(getUltimoErroOrdem() || (editing ? ORDENS_PAGE_TEXTS.erroAtualizar : ORDENS_PAGE_TEXTS.erroCriar), 'error');
        return;
      }
      showToast(editing ? ORDENS_PAGE_TEXTS.atualizada(saved.numero) : ORDENS_PAGE_TEXTS.criada(saved.numero), 'success');
      await load();
      resetForm();
      setOpen(false);
    } finally {
      submitting.current = false;
      setSaving(false);
    }
  };

  const excluir = (o: OrdemServico) => {
    if (!canDelete()) {
      showToast(ORDENS_PAGE_TEXTS.semPermissaoExcluir, 'error');
      return;
    }
    prompt.requestPassword(() => {
      void (async () => {
        if (!canDelete()) {
          showToast(ORDENS_PAGE_TEXTS.semPermissaoExcluir, 'error');
          return;
        }
        if (await deletarOrdem(o.id)) {
          showToast(ORDENS_PAGE_TEXTS.excluida, 'success');
          void load();
        } else {
          showToast(ORDENS_PAGE_TEXTS.erroExcluir, 'error');
        }
      })();
    });
  };

  const modelos = getModelosPorMarca(form.marca);
  const outro = outroMarcado(form.acessorios);
  const mesesFixos = settings.warranty_months_pinned;

  return (
    <div className="ordens-page page-container">
      <PageHeader
        kicker="Pós-venda e assistência"
        title="Ordens de serviço"
        actions={
          <Guard allowed={canCreate()} mode="disable" reason={ORDENS_PAGE_TEXTS.semPermissaoCriar}>
            <button type="button" className="btn btn-primary" onClick={abrirNova}>
              Nova ordem
            </button>
          </Guard>
        }
      />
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
          title="Nenhuma OS encontrada"
          message="Ajuste os filtros/período ou crie uma nova ordem de serviço."
          actionsSlot={
            <>
              <Guard allowed={canCreate()} mode="disable" reason={ORDENS_PAGE_TEXTS.semPermissaoCriar}>
                <button type="button" className="btn btn-primary" onClick={abrirNova}>
                  + Nova ordem
                </button>
              </Guard>
              <button type="button" className="btn btn-secondary" onClick={limparFiltros}>
                Limpar filtros
              </button>
            </>
          }
        />
      ) : (
        <div className="os-grid">
          {pagination.paginatedItems.map((o) => (
            <OrdemCard key={o.id} ordem={o} onEdit={abrirEdicao} onDelete={excluir} />
          ))}
        </div>
      )}
      {ordens.length > 0 ? (
        <Pagination pager={pagination} itemLabelPlural="ordens de serviço" />
      ) : null}

      <Modal
        isOpen={open}
        onClose={fechar}
        title={editing ? 'Editar Ordem de Serviço' : 'Nova Ordem de Serviço'}
        size="lg"
        isDirty={formTemDados(form)}
        autoDetectFormDirty={false}
        closeConfirmMessage={ORDENS_PAGE_TEXTS.naoSalvos}
        footer={
          <>
            <span className="os-form-atalhos">Ctrl+Enter salva · Ctrl+F busca</span>
            <button type="button" className="btn btn-secondary" onClick={fechar}>
              Cancelar
            </button>
            <Guard
              allowed={editing ? canEdit() : canCreate()}
              mode="disable"
              reason={editing ? ORDENS_PAGE_TEXTS.semPermissaoEditar : ORDENS_PAGE_TEXTS.semPermissaoCriar}
            >
              <button type="submit" form="ordem-form" className="btn btn-primary" disabled={saving}>
                {editing ? 'Salvar' : 'Criar'}
              </button>
            </Guard>
          </>
        }
      >
        <form id="ordem-form" className="standard-form os-form" onSubmit={(e) => void submit(e)} noValidate autoComplete="off">
          <p className="os-form-dica">Corrija os campos destacados antes de salvar.</p>
          <label className="os-field">
            <span>Cliente *</span>
            <ClientAutocomplete
              clientes={clientes}
              value={form.clienteId}
              onChange={(id) => set('clienteId', id)}
              onSelectCliente={escolherCliente}
              onQuickCreate={editing ? undefined : (nome) => void criarClienteRapido(nome)}
              onNewClient={editing ? undefined : () => setClienteOpen(true)}
              disabled={Boolean(editing)}
              placeholder="Digite o nome do cliente..."
              autoFocus
            />
          </label>
          <label className="os-field">
            <span>Celular do Cliente</span>
            <input className="form-input" name="clienteTelefone" placeholder="(00) 00000-0000" value={form.clienteTelefone} onChange={(e) => set('clienteTelefone', e.target.value)} />
          </label>
          <div className="os-form-grid">
            <label className="os-field">
              <span>Equipamento *</span>
              <select className="form-select" name="equipamento" required value={form.equipamento} onChange={(e) => set('equipamento', e.target.value)}>
                <option value="">Selecione...</option>
                {TIPOS_EQUIPAMENTO.map((t) => (
                  <option key={t} value={t}>
                    {t}
                  </option>
                ))}
              </select>
            </label>
            <label className="os-field">
              <span>Marca do Aparelho *</span>
              <input
                className="form-input"
                name="marca"
                list="os-marcas"
                required
                placeholder="Ex: Samsung..."
                value={form.marca}
                onChange={(e) => setForm((f) => ({ ...f, marca: e.target.value, modelo: '' }))}
              />
              <datalist id="os-marcas">
                {MARCAS_APARELHO.map((m) => (
                  <option key={m} value={m} />
                ))}
              </datalist>
            </label>
            <label className="os-field">
              <span>Modelo do Aparelho *</span>
              <input className="form-input" name="modelo" list="os-modelos" required placeholder="Ex: Galaxy A23..." value={form.modelo} onChange={(e) => set('modelo', e.target.value)} />
              <datalist id="os-modelos">
                {modelos.map((m) => (
                  <option key={m} value={m} />
                ))}
              </datalist>
            </label>
            <label className="os-field">
              <span>Cor do Aparelho</span>
              <select className="form-select" name="cor" value={form.cor} onChange={(e) => set('cor', e.target.value)}>
                <option value="">Selecione...</option>
                {CORES_APARELHO.map((c) => (
                  <option key={c} value={c}>
                    {c}
                  </option>
                ))}
              </select>
            </label>
          </div>

          <fieldset className="os-field os-defeitos">
            <legend>Defeito Relatado *</legend>
            <p className="os-hint">Marque um ou mais defeitos da lista e, se precisar, adicione um defeito avulso/complemento.</p>
            <div className="os-checks">
              {DEFEITOS_COMUNS.map((d) => (
                <label key={d} className="os-check">
                  <input
                    type="checkbox"
                    checked={form.defeitos_selecionados.includes(d)}
                    onChange={(e) =>
                      setDefeitos(
                        e.target.checked ? [...form.defeitos_selecionados, d] : form.defeitos_selecionados.filter((x) => x !== d),
                        form.defeito_descricao,
                      )
                    }
                  />
                  <span>{d}</span>
                </label>
              ))}
            </div>
            <textarea
              className="form-textarea"
              name="defeito_descricao"
              rows={3}
              placeholder="Defeito avulso ou complemento (opcional). Ex.: aparelho só liga aquecido / falha intermitente"
              value={form.defeito_descricao}
              onChange={(e) => setDefeitos(form.defeitos_selecionados, e.target.value)}
            />
            <p className="os-defeito-previa">
              <span>Vai sair na OS:</span> <strong>{form.defeito || 'Nenhum defeito informado'}</strong>
            </p>
          </fieldset>

          <label className="os-field">
            <span>Situação do Aparelho</span>
            <input className="form-input" name="situacao" placeholder="Ex: Riscos na tela, trinca na parte traseira..." value={form.situacao} onChange={(e) => set('situacao', e.target.value)} />
          </label>

          <fieldset className="os-field os-senhas">
            <legend>Senha do Cliente</legend>
            <label className="os-field">
              <span>Senha (letras e números)</span>
              <input
                className="form-input"
                name="senhaCliente"
                autoComplete="off"
                placeholder="Ex: abc123 ou 1234"
                value={form.senhaCliente}
                onChange={(e) => set('senhaCliente', e.target.value)}
              />
            </label>
            <div className="os-field">
              <span>Senha Padrão (9 pontos)</span>
              <PatternLock value={form.senhaPadrao} onChange={(v) => set('senhaPadrao', v)} />
            </div>
          </fieldset>

          <label className="os-field">
            <span>Laudo Técnico</span>
            <textarea className="form-textarea" name="laudoTecnico" rows={4} placeholder="Laudo técnico detalhado" value={form.laudoTecnico} onChange={(e) => set('laudoTecnico', e.target.value)} />
          </label>

          <div className="os-form-grid">
            <label className="os-field">
              <span>Garantia (1 a 12 meses)</span>
              <select
                className="form-select"
                name="warranty_months"
                disabled={mesesFixos}
                value={mesesFixos ? settings.default_warranty_months : form.warranty_months}
                onChange={(e) => set('warranty_months', Number(e.target.value))}
              >
                {Array.from({ length: 12 }, (_, i) => i + 1).map((n) => (
                  <option key={n} value={n}>
                    {mesesRotulo(n)}
                  </option>
                ))}
              </select>
              {mesesFixos ? <small className="os-hint">{`📌 Garantia padrão fixada nas configurações: ${mesesRotulo(settings.default_warranty_months)}`}</small> : null}
            </label>
            <div className="os-field">
              <label>
                <span>Responsável/Técnico</span>
                <input className="form-input" name="tecnico" placeholder="Nome do técnico responsável" value={form.tecnico} onChange={(e) => mudarTecnico(e.target.value)} />
              </label>
              <label className="os-check">
                <input type="checkbox" checked={tecFixo.enabled} onChange={(e) => toggleFixo(e.target.checked)} />
                <span>Fixar como padrão</span>
              </label>
              {tecFixo.enabled && tecFixo.value.trim() ? <small className="os-hint">{`Padrão: ${tecFixo.value}`}</small> : null}
            </div>
            <label className="os-field">
              <span>Status *</span>
              <select className="form-select" name="status" required value={form.status} onChange={(e) => set('status', e.target.value as StatusOrdem)}>
                {(Object.keys(STATUS_FORM_LABELS) as StatusOrdem[]).map((s) => (
                  <option key={s} value={s}>
                    {STATUS_FORM_LABELS[s]}
                  </option>
                ))}
              </select>
            </label>
          </div>

          <div className="os-form-grid">
            <label className="os-field">
              <span>Valor da Peça (Uso Interno)</span>
              <input className="form-input" name="valorPecas" type="number" step="0.01" min="0" value={form.valorPecas} onChange={(e) => set('valorPecas', e.target.value)} />
              <small className="os-hint">Custo da peça (não visível ao cliente)</small>
            </label>
            <label className="os-field">
              <span>Valor do Serviço (Total do Cliente)</span>
              <input className="form-input" name="valorServico" type="number" step="0.01" min="0" value={form.valorServico} onChange={(e) => set('valorServico', e.target.value)} />
              <small className="os-hint">Valor cobrado do cliente</small>
            </label>
            <label className="os-field">
              <span>Total</span>
              <input className="form-input" name="total" readOnly value={formatMoney(totais.bruto)} />
            </label>
          </div>

          {form.status === 'concluida' ? (
            <div className="os-form-grid">
              <label className="os-field">
                <span>Forma de Pagamento</span>
                <select
                  className="form-select"
                  name="formaPagamento"
                  value={form.formaPagamento}
                  onChange={(e) => {
                    const v = e.target.value;
                    setForm((f) => ({ ...f, formaPagamento: v, parcelas: v === 'credito' ? f.parcelas : 1 }));
                  }}
                >
                  {FORMAS_PAGAMENTO_OS.map((f) => (
                    <option key={f.value} value={f.value}>
                      {f.label}
                    </option>
                  ))}
                </select>
              </label>
              {form.formaPagamento === 'credito' ? (
                <label className="os-field">
                  <span>Parcelas</span>
                  <select className="form-select" name="parcelas" value={form.parcelas} onChange={(e) => set('parcelas', Number(e.target.value))}>
                    {Array.from({ length: 12 }, (_, i) => i + 1).map((n) => (
                      <option key={n} value={n}>{`${n}x`}</option>
                    ))}
                  </select>
                </label>
              ) : null}
            </div>
          ) : (
            <p className="os-hint os-pagamento-hint">
              💡 O pagamento será definido quando a OS for <strong>Concluída</strong>.
            </p>
          )}

          {(lerPositivo(form.valorServico) || lerPositivo(form.valorPecas)) ? (
            <ResumoFinanceiro
              dados={{
                totalBruto: totais.bruto,
                desconto: 0,
                totalFinal: totais.bruto,
                taxaPercentual: totais.taxaPercentual,
                taxaValor: totais.taxaValor,
                totalLiquido: totais.bruto - totais.taxaValor,
                custoTotal: totais.pecas,
                lucroBruto: totais.bruto - totais.pecas,
                lucroLiquido: totais.bruto - totais.taxaValor - totais.pecas,
              }}
            />
          ) : null}

          <fieldset className="os-field os-acessorios">
            <legend>📦 Acessórios</legend>
            <p className="os-hint">
              Marque os acessórios que o cliente entregou junto com o aparelho. Esta seleção será registrada no checklist da OS e tem valor de
              confirmação entre as partes.
            </p>
            <div className="os-checks">
              {ACESSORIOS_LISTADOS.map((a) => (
                <label key={a} className="os-check">
                  <input type="checkbox" checked={form.acessorios.includes(a)} onChange={(e) => set('acessorios', marcarAcessorio(form.acessorios, a, e.target.checked))} />
                  <span>{a}</span>
                </label>
              ))}
              <label className="os-check">
                <input
                  type="checkbox"
                  checked={outro}
                  onChange={(e) => {
                    set('acessorios', marcarOutro(form.acessorios, e.target.checked));
                    setOutroTexto('');
                  }}
                />
                <span>Outro</span>
              </label>
            </div>
            {outro ? (
              <input
                className="form-input"
                name="acessorio_outro"
                maxLength={80}
                autoFocus
                placeholder="Descreva o acessório (ex: Smartwatch, Carregador wireless...)"
                value={outroTexto}
                onChange={(e) => {
                  setOutroTexto(e.target.value);
                  set('acessorios', definirTextoOutro(form.acessorios, e.target.value));
                }}
              />
            ) : null}
            {form.acessorios.length > 0 ? <p className="os-acessorios-contador">{contadorAcessorios(form.acessorios.length)}</p> : null}
          </fieldset>

          <fieldset className="os-field">
            <legend>Termos de Garantia</legend>
            <TermosGarantiaSection
              settings={settings}
              incluir={form.warranty_terms_enabled}
              onIncluirChange={(v) => set('warranty_terms_enabled', v)}
              texto={termosTexto}
              onTextoChange={setTermosTexto}
              onSettingsSaved={setSettings}
            />
          </fieldset>

          <label className="os-field">
            <span>Observações</span>
            <textarea className="form-textarea" name="observacoes" rows={3} value={form.observacoes} onChange={(e) => set('observacoes', e.target.value)} />
          </label>
        </form>
      </Modal>

      <Modal
        isOpen={clienteOpen}
        onClose={() => setClienteOpen(false)}
        title="Novo Cliente"
        size="md"
        footer={
          <>
            <button type="button" className="btn btn-secondary" onClick={() => setClienteOpen(false)}>
              Cancelar
            </button>
            <button type="submit" form="os-cliente-form" className="btn btn-primary">
              Criar cliente
            </button>
          </>
        }
      >
        <form id="os-cliente-form" className="standard-form" onSubmit={(e) => void criarClienteCompleto(e)} noValidate>
          {(
            [
              ['nome', 'Nome *', 'Ex: Maria da Silva'],
              ['email', 'Email', ''],
              ['telefone', 'Telefone', '(00) 00000-0000'],
              ['cpf', 'CPF', ''],
              ['endereco', 'Endereço', ''],
              ['cidade', 'Cidade', ''],
              ['estado', 'Estado', ''],
              ['cep', 'CEP', ''],
              ['observacoes', 'Observações', ''],
            ] as Array<[keyof ClienteForm, string, string]>
          ).map(([k, rotulo, ph]) => (
            <label key={k} className="os-field">
              <span>{rotulo}</span>
              <span className="input-with-action">
                <input className="form-input" name={`cliente-${k}`} placeholder={ph} value={clienteForm[k]} onChange={(e) => setClienteForm((c) => ({ ...c, [k]: e.target.value }))} />
                {k === 'telefone' && clienteForm.telefone.trim() ? <WhatsAppButton telefone={clienteForm.telefone} /> : null}
              </span>
            </label>
          ))}
        </form>
      </Modal>

      <PasswordPrompt
        isOpen={prompt.isOpen}
        onClose={prompt.handleClose}
        onConfirm={prompt.handleConfirm}
        title={ORDENS_PAGE_TEXTS.confirmarTitulo}
        message={ORDENS_PAGE_TEXTS.confirmarMensagem}
      />
    </div>
  );
}

function lerPositivo(text: string): boolean {
  const n = Number(String(text ?? '').replace(',', '.'));
  return Number.isFinite(n) && n > 0;
}

export default OrdensPage;
