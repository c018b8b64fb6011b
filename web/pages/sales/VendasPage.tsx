// The point of sale: the store's sales newest first with search, receipt
// printing, 80 mm PDF and deletion behind the deletion code; and the sale
// form (catalogue, manual and quick-sale lines, customer, payment, warranty,
// discount, notes) with its live money summary. The sale service checks,
// numbers, saves and posts; the page computes the totals and the fee.
//
// Easy to get wrong:
// - one sale id per opening of the form, kept after a refusal: a retry
//   after a partial failure updates that sale instead of making a second;
// - the fee lookups are synchronous and answer the defaults until the fee
//   table has loaded: the page loads it on opening and looks the percentage
//   up again when its repository reports it (re)loaded;
// - a product refresh that answers nothing never empties the picker.
import { errorText } from '../../platform';
import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { useLocation } from 'react-router';
import { Guard } from '../../access/Guard';
import { canCreate, canDelete } from '../../access/permissions';
import { hydratePref, readPrefBool, readPrefNumber, readPrefString, setPref } from '../../access/prefs';
import { generateId, getActiveStoreId, STORE_CHANGED_EVENT } from '../../data';
import { logger } from '../../diagnostics';
import { markPerfOnce, measurePerf } from '../../diagnostics/perf';
import { EVENTS } from '../../events';
import { carregarTaxasPagamento, iconeFormaPagamento, TAXAS_TABLE_KEY, TAXAS_UPDATED_EVENT } from '../../ledger/taxas';
import { formatNumeroVenda } from '../../printing/documents';
import { printDocument } from '../../printing/print-entry';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import { ProductAutocomplete } from '../../sales/ProductAutocomplete';
import { calcularTotaisVenda } from '../../sales/money';
import { getPinnedProductIds, listarProdutosAtivos, listarProdutosAtivosAsync, togglePinnedProduct } from '../../sales/produtos';
import { ResumoFinanceiro } from '../../sales/ResumoFinanceiro';
import { SearchBar } from '../../sales/SearchBar';
import { ordenarVendas } from '../../sales/sequence';
import type { DescontoTipo, FormaPagamentoVenda, Produto, TotaisVenda, Venda } from '../../sales/types';
import { criarVenda, deletarVenda, getUltimoErroVenda, listarVendas, listarVendasAsync } from '../../sales/vendas';
import { criarCliente, listarClientesAsync } from '../../shop/clientes';
import type { Cliente } from '../../shop/types';
import { ClientAutocomplete } from '../../ui/ClientAutocomplete';
import { EmptyState } from '../../ui/EmptyState';
import { Modal } from '../../ui/Modal';
import { PageHeader } from '../../ui/PageHeader';
import { PageToolbar } from '../../ui/PageToolbar';
import { Pagination } from '../../ui/Pagination';
import { PasswordPrompt, usePasswordPrompt } from '../../ui/PasswordPrompt';
import { PrintButton } from '../../ui/PrintButton';
import { SkeletonList } from '../../ui/SkeletonList';
import { showToast } from '../../ui/toast';
import { useDebounce } from '../../ui/useDebounce';
import { usePagination } from '../../ui/usePagination';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { publishListDiagnostics, searchSummary } from '../../diagnostics/list-diagnostics';
import {
  adicionarUmaUnidade,
  blocoFinanceiroVenda,
  escolherProduto,
  filtrarVendas,
  FORMAS_FORMULARIO,
  GARANTIA_SEM_PREFS,
  garantiaPrefKeys,
  indexarVendas,
  itensDaVenda,
  lerDesconto,
  lerPreco,
  lerQuantidade,
  linhaVazia,
  mesesGarantia,
  montarPayloadVenda,
  parcelasAoMudarForma,
  prefVerdadeira,
  recalcularLinha,
  taxaPercentualDaForma,
  VENDAS_PAGE_TEXTS as T,
  vendedorAtual,
  type FormularioVenda,
  type GarantiaPrefs,
  type LinhaVenda,
} from './vendas-model';
import { formatMoney, pluralCount } from '../../format';

const RELOAD_EVENTS = [
  'storage',
  'kestrova-venda-criada',
  'kestrova-venda-deletada',
  'kestrova:sqlite-ready',
  STORE_CHANGED_EVENT,
  'kestrova-produto-criado',
  'kestrova-produto-atualizado',
  'kestrova:repo-changed',
] as const;

const ZERO: TotaisVenda = {
  totalBruto: 0,
  descontoValor: 0,
  totalFinal: 0,
  taxaValor: 0,
  totalLiquido: 0,
  custoTotal: 0,
  lucroBruto: 0,
  lucroLiquido: 0,
};

const MESES = Array.from({ length: 13 }, (_, n) => n);
const rotuloMeses = (n: number) => (n === 0 ? 'Sem garantia' : n === 1 ? '1 mês' : `${n} meses`);

function formInicial(prefs: GarantiaPrefs): FormularioVenda {
  return {
    clienteId: '',
    formaPagamento: 'dinheiro',
    parcelas: 1,
    desconto: '',
    descontoTipo: 'valor',
    warranty_months: prefs.pinned ? prefs.months : 0,
    warranty_terms: prefs.termsPinned ? prefs.terms : '',
    observacoes: '',
  };
}

function lerPrefsLocais(): GarantiaPrefs {
  const keys = garantiaPrefKeys(getActiveStoreId());
  return {
    pinned: readPrefBool(keys.pinned),
    months: mesesGarantia(readPrefNumber(keys.months, 0)),
    termsPinned: readPrefBool(keys.termsPinned),
    terms: readPrefString(keys.terms, ''),
  };
}

const numeroDaVenda = (v: Venda): string =>
  typeof v.numero_venda === 'string' && v.numero_venda.trim() ? `V-${v.numero_venda}` : formatNumeroVenda(v.id);

function linhaDoCartao(item: Venda['itens'][number]): string {
  const extra = [item.produtoMarca, item.produtoModelo].filter((x) => typeof x === 'string' && x).join(' ');
  const sub = typeof item.subtotal === 'number' ? item.subtotal : 0;
  return `${item.quantidade}x ${item.produtoNome}${extra ? ` (${extra})` : ''} - ${formatMoney(sub)}`;
}

function dataHora(iso: unknown): string {
  const d = new Date(String(iso ?? ''));
  return Number.isNaN(d.getTime()) ? '' : d.toLocaleString('pt-BR');
}

const nextFrame = (fn: () => void): (() => void) => {
  if (typeof requestAnimationFrame === 'function') {
    const id = requestAnimationFrame(fn);
    return () => cancelAnimationFrame(id);
  }
  const id = setTimeout(fn, 0);
  return () => clearTimeout(id);
};


export function VendasPage() {
  const { pathname } = useLocation();
  const [produtos, setProdutos] = useState<Produto[]>([]);
  const [clientes, setClientes] = useState<Cliente[]>([]);
  const [vendas, setVendas] = useState<Venda[]>([]);
  const [carregado, setCarregado] = useState(false);
  const [mostrarSkeleton, setMostrarSkeleton] = useState(false);
  const [erroCarga, setErroCarga] = useState<string | null>(null);
  const [pinnedIds, setPinnedIds] = useState<string[]>(() => getPinnedProductIds());

  const [aberto, setAberto] = useState(false);
  const [rapida, setRapida] = useState(false);
  const [vendaId, setVendaId] = useState('');
  const [prefs, setPrefs] = useState<GarantiaPrefs>(GARANTIA_SEM_PREFS);
  const prefsRef = useRef(prefs);
  prefsRef.current = prefs;
  const [form, setForm] = useState<FormularioVenda>(() => formInicial(GARANTIA_SEM_PREFS));
  const [linhas, setLinhas] = useState<LinhaVenda[]>([]);
  const [detalhes, setDetalhes] = useState<Record<string, boolean>>({});
  const [submitting, setSubmitting] = useState(false);
  const submittingRef = useRef(false);
  const sujoRef = useRef(false);
  const [taxaPercentual, setTaxaPercentual] = useState(0);
  const [taxasVersao, setTaxasVersao] = useState(0);
  const [busca, setBusca] = useState('');
  // The search field keeps its own text: "Limpar busca" starts a fresh one.
  const [searchBarKey, setSearchBarKey] = useState(0);
  const buscaDebounced = useDebounce(busca, 250);
  const prompt = usePasswordPrompt();

  const produtosRef = useRef<Produto[]>([]);
  produtosRef.current = produtos;
  const avisoVazioDado = useRef(false);
  const retryTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const vivo = useRef(true);

  // ---- loading -------------------------------------------------------------

  const carregarProdutos = useCallback(async () => {
    try {
      const lista = await listarProdutosAtivosAsync();
      if (!vivo.current) return;
      if (lista.length === 0 && produtosRef.current.length > 0) {
        if (!avisoVazioDado.current) {
          avisoVazioDado.current = true;
          logger.warn(T.logProdutosVazios);
        }
        if (retryTimer.current) clearTimeout(retryTimer.current);
        retryTimer.current = setTimeout(() => {
          retryTimer.current = null;
          void listarProdutosAtivosAsync()
            .then((again) => {
              if (vivo.current && again.length > 0) setProdutos(again);
            })
            .catch((err) => logger.error(T.logFalhaProdutos, err));
        }, 350);
        return;
      }
      if (lista.length === 0) {
        const sync = listarProdutosAtivos();
        if (sync.length > 0) {
          setProdutos(sync);
          return;
        }
      }
      setProdutos(lista);
    } catch (err) {
      logger.error(T.logFalhaProdutos, err);
    }
  }, []);

  const recarregarVendas = useCallback(async () => {
    try {
      const lista = ordenarVendas(await listarVendasAsync());
      if (vivo.current) setVendas(lista);
    } catch (err) {
      logger.error(T.logFalhaRecarregarVendas, err);
      const sync = listarVendas();
      if (vivo.current && sync.length > 0) setVendas(ordenarVendas(sync));
    }
  }, []);

  useEffect(() => {
    vivo.current = true;
    try {
      markPerfOnce('screen_mounted:vendas');
    } catch {
      // bookkeeping only
    }
    void carregarProdutos();
    let terminou = false;
    const skeleton = setTimeout(() => {
      if (!terminou && vivo.current) setMostrarSkeleton(true);
    }, 180);
    const cancelFrame = nextFrame(() => {
      void (async () => {
        try {
          const [cs, vs] = await Promise.all([listarClientesAsync(), listarVendasAsync()]);
          if (!vivo.current) return;
          setClientes(cs);
          setVendas(ordenarVendas(vs));
          setCarregado(true);
        } catch (err) {
          logger.error(T.logFalhaCarregar, err);
          if (vivo.current) setErroCarga(errorText(err));
        } finally {
          terminou = true;
          clearTimeout(skeleton);
          if (vivo.current) setMostrarSkeleton(false);
        }
      })();
    });
    return () => {
      vivo.current = false;
      cancelFrame();
      clearTimeout(skeleton);
      if (retryTimer.current) clearTimeout(retryTimer.current);
    };
  }, [carregarProdutos]);

  useEffect(() => {
    if (!carregado) return;
    try {
      markPerfOnce('screen_ready:vendas');
      measurePerf('private_shell→vendas', 'private_shell', 'screen_ready:vendas');
    } catch {
      // bookkeeping only
    }
  }, [carregado]);

  // Once the first load is in, changes reload products and sales; each of
  // the two loads keeps its own fallback.
  useLatestLoad(
    async () => {
      setPinnedIds(getPinnedProductIds());
      await Promise.all([carregarProdutos(), recarregarVendas()]);
    },
    () => undefined,
    RELOAD_EVENTS,
    { debounceMs: 60, enabled: carregado, initial: false },
  );

  useEffect(() => {
    const onPinned = () => setPinnedIds(getPinnedProductIds());
    window.addEventListener(EVENTS.PINNED_PRODUCTS_CHANGED, onPinned);
    return () => window.removeEventListener(EVENTS.PINNED_PRODUCTS_CHANGED, onPinned);
  }, []);

  // The fee table: loaded on opening, looked at again whenever it (re)loads.
  useEffect(() => {
    let alive = true;
    void carregarTaxasPagamento().then(() => {
      if (alive) setTaxasVersao((n) => n + 1);
    });
    const onRepo = (e: Event) => {
      const tableKey = (e as CustomEvent<{ tableKey?: string } | undefined>).detail?.tableKey;
      if (tableKey === TAXAS_TABLE_KEY) setTaxasVersao((n) => n + 1);
    };
    const onTaxas = () => setTaxasVersao((n) => n + 1);
    window.addEventListener('kestrova:repo-changed', onRepo);
    window.addEventListener('kestrova:sqlite-ready', onRepo);
    window.addEventListener(TAXAS_UPDATED_EVENT, onTaxas);
    window.addEventListener(STORE_CHANGED_EVENT, onTaxas);
    return () => {
      alive = false;
      window.removeEventListener('kestrova:repo-changed', onRepo);
      window.removeEventListener('kestrova:sqlite-ready', onRepo);
      window.removeEventListener(TAXAS_UPDATED_EVENT, onTaxas);
      window.removeEventListener(STORE_CHANGED_EVENT, onTaxas);
    };
  }, []);

  useEffect(() => {
    setTaxaPercentual(taxaPercentualDaForma(form.formaPagamento, form.parcelas, getActiveStoreId() ?? ''));
  }, [form.formaPagamento, form.parcelas, taxasVersao]);

  // ---- warranty preferences ------------------------------------------------

  const aplicarPrefs = useCallback((p: GarantiaPrefs) => {
    setPrefs(p);
    setForm((f) => ({
      ...f,
      warranty_months: p.pinned ? p.months : f.warranty_months,
      warranty_terms: p.termsPinned && !f.warranty_terms.trim() ? p.terms : f.warranty_terms,
    }));
  }, []);

  useLatestLoad(
    () => {
      aplicarPrefs(lerPrefsLocais());
      const keys = garantiaPrefKeys(getActiveStoreId());
      return Promise.all([hydratePref(keys.pinned), hydratePref(keys.months), hydratePref(keys.termsPinned), hydratePref(keys.terms)]);
    },
    (lidas) => {
      if (!lidas) return;
      const [pinned, months, termsPinned, terms] = lidas;
      aplicarPrefs({
        pinned: prefVerdadeira(pinned),
        months: mesesGarantia(months ?? 0),
        termsPinned: prefVerdadeira(termsPinned),
        terms: terms ?? '',
      });
    },
    [STORE_CHANGED_EVENT],
    { storage: false, visibility: false },
  );

  const salvarPref = (key: string, value: string | null) => {
    setPref(key, value).catch((err) => logger.warn('[VendasPage] Falha ao gravar preferência:', key, err));
  };

  const alternarMesesFixos = () => {
    const keys = garantiaPrefKeys(getActiveStoreId());
    if (prefs.pinned) {
      salvarPref(keys.pinned, '0');
      salvarPref(keys.months, '0');
      setPrefs((p) => ({ ...p, pinned: false, months: 0 }));
      return;
    }
    const meses = mesesGarantia(form.warranty_months);
    salvarPref(keys.pinned, '1');
    salvarPref(keys.months, String(meses));
    setPrefs((p) => ({ ...p, pinned: true, months: meses }));
    setForm((f) => (f.warranty_months === 0 ? { ...f, warranty_months: meses } : f));
  };

  const alternarTermosFixos = () => {
    const keys = garantiaPrefKeys(getActiveStoreId());
    if (prefs.termsPinned) {
      salvarPref(keys.termsPinned, null);
      setPrefs((p) => ({ ...p, termsPinned: false }));
      return;
    }
    const termos = form.warranty_terms.trim();
    salvarPref(keys.terms, termos);
    salvarPref(keys.termsPinned, '1');
    setPrefs((p) => ({ ...p, termsPinned: true, terms: termos }));
    setForm((f) => (f.warranty_terms.trim() ? f : { ...f, warranty_terms: termos }));
  };

  // ---- the form ------------------------------------------------------------

  const resetar = useCallback(() => {
    setForm(formInicial(prefsRef.current));
    setLinhas([]);
    setDetalhes({});
  }, []);

  const abrir = (modoRapido: boolean) => {
    resetar();
    setVendaId(generateId());
    setRapida(modoRapido);
    setAberto(true);
  };

  const fechar = () => {
    resetar();
    setAberto(false);
  };

  // "Cancelar" asks the dialog's own question before dropping a filled form.
  const cancelar = () => {
    if (sujoRef.current && !globalThis.confirm?.(T.naoSalvo)) return;
    fechar();
  };

  const totais = useMemo<TotaisVenda>(() => {
    if (linhas.length === 0) return ZERO;
    return calcularTotaisVenda(linhas, lerDesconto(form.desconto), form.descontoTipo, taxaPercentual);
  }, [linhas, form.desconto, form.descontoTipo, taxaPercentual]);

  const clienteEscolhido = useMemo(() => clientes.find((c) => c.id === form.clienteId) ?? null, [clientes, form.clienteId]);

  const adicionarItem = () => {
    if (produtos.length === 0) {
      showToast(T.semProdutosCadastrados, 'warning');
      return;
    }
    setLinhas((ls) => [...ls, linhaVazia(false)]);
  };

  const mudarLinha = (key: string, change: (l: LinhaVenda) => LinhaVenda) =>
    setLinhas((ls) => ls.map((l) => (l.key === key ? change(l) : l)));

  const tocarProdutoRapido = (p: Produto) => setLinhas((ls) => adicionarUmaUnidade(ls, p));

  const desafixar = (id: string) => {
    const r = togglePinnedProduct(id);
    setPinnedIds(r.ids);
    showToast(r.pinned ? T.fixado : T.removido, 'info');
  };

  const criarClienteRapido = async (nome: string) => {
    const novo = await criarCliente({ nome: nome.trim() });
    if (!novo) {
      showToast(T.erroCriarCliente, 'error');
      return;
    }
    showToast(T.clienteCriado, 'success');
    setClientes(await listarClientesAsync());
    setForm((f) => ({ ...f, clienteId: novo.id }));
  };

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    if (submittingRef.current) {
      logger.info(T.submissaoEmAndamento);
      return;
    }
    submittingRef.current = true;
    setSubmitting(true);
    try {
      if (linhas.length === 0) {
        showToast(T.semItens, 'error');
        return;
      }
      if (linhas.some((l) => l.isManual && (!l.produtoNome.trim() || !(l.precoUnitario > 0)))) {
        showToast(T.manualInvalido, 'error');
        return;
      }
      const ativos = await listarProdutosAtivosAsync();
      const ids = new Set(ativos.map((p) => p.id));
      if (linhas.some((l) => !l.isManual && (!l.produtoId || !ids.has(l.produtoId)))) {
        logger.warn(T.produtoStaleLog);
        showToast(T.produtoStale, 'warning');
        return;
      }
      if (totais.totalFinal < 0) {
        showToast(T.descontoMaior, 'error');
        return;
      }
      const payload = montarPayloadVenda({
        vendaId,
        form,
        cliente: clienteEscolhido,
        itens: itensDaVenda(linhas),
        totais,
        taxaPercentual,
        vendedor: vendedorAtual(),
      });
      const venda = await criarVenda(payload);
      if (venda) {
        showToast(T.registrada(totais.totalLiquido), 'success');
        resetar();
        setAberto(false);
        void recarregarVendas();
        return;
      }
      const motivo = getUltimoErroVenda() || T.erroRegistrar;
      showToast(motivo, /estoque insuficiente/i.test(motivo) ? 'warning' : 'error');
    } catch (err) {
      showToast(errorText(err, T.erroInesperado), 'error');
    } finally {
      submittingRef.current = false;
      if (vivo.current) setSubmitting(false);
    }
  };

  const excluir = (v: Venda) => {
    prompt.requestPassword(() => {
      void (async () => {
        if (await deletarVenda(v.id)) {
          showToast(T.excluida, 'success');
          void recarregarVendas();
          void carregarProdutos();
        } else {
          showToast(T.erroExcluir, 'error');
        }
      })();
    });
  };

  // ---- the list ------------------------------------------------------------

  const indexadas = useMemo(() => indexarVendas(vendas), [vendas]);
  const filtradas = useMemo(() => filtrarVendas(indexadas, buscaDebounced), [indexadas, buscaDebounced]);
  const pagination = usePagination(filtradas, { itemsPerPage: 8, resetKeys: [buscaDebounced] });
  const buscaAtiva = buscaDebounced.trim() !== '';

  useEffect(() => {
    publishListDiagnostics({
      key: 'vendas',
      route: pathname,
      totalCount: vendas.length,
      visibleCount: filtradas.length,
      hasActiveFilter: buscaAtiva,
      filterSummary: searchSummary(buscaDebounced),
    });
  }, [vendas.length, filtradas.length, buscaAtiva, buscaDebounced, pathname]);

  const tiles = useMemo(() => {
    const porId = new Map(produtos.map((p) => [p.id, p]));
    return pinnedIds.map((id) => porId.get(id)).filter((p): p is Produto => !!p);
  }, [pinnedIds, produtos]);

  const podeCriar = canCreate();
  const podeExcluir = canDelete();
  const primeiraLinhaFoca = !form.clienteId;
  const sujo =
    !submitting &&
    (linhas.length > 0 ||
      form.clienteId !== '' ||
      form.desconto.trim() !== '' ||
      form.observacoes.trim() !== '' ||
      form.warranty_months > 0 ||
      form.warranty_terms.trim() !== '' ||
      form.formaPagamento !== 'dinheiro' ||
      form.parcelas !== 1);
  sujoRef.current = sujo;

  const header = (
    <PageHeader
      kicker="Comercial"
      title="Vendas"
      subtitle="Venda rápida, histórico e emissão de comprovantes."
      actions={
        <Guard allowed={podeCriar} mode="disable" reason="Sem permissão para criar">
          <button type="button" className="btn-secondary" onClick={() => abrir(true)}>
            Venda rápida
          </button>
          <button type="button" className="btn-primary" onClick={() => abrir(false)}>
            Nova venda
          </button>
        </Guard>
      }
    />
  );

  if (erroCarga !== null) {
    return (
      <div className="vendas-page page-container">
        {header}
        <EmptyState
          icon="⚠️"
          title={T.falhaCarregarTitulo}
          message={T.falhaCarregar(erroCarga)}
          action={{ label: 'Tentar novamente', onClick: () => window.location.reload() }}
        />
      </div>
    );
  }

  return (
    <div className="vendas-page page-container">
      {header}
      <PageToolbar
        left={<SearchBar key={searchBarKey} placeholder="Buscar por número, cliente, vendedor, produto..." onSearch={setBusca} />}
        right={<span className="vendas-count">{pluralCount(filtradas.length, 'venda', 'vendas')}</span>}
      />

      {!carregado ? (
        mostrarSkeleton ? <SkeletonList count={6} variant="card" /> : null
      ) : filtradas.length === 0 ? (
        <EmptyState
          icon="🧾"
          title="Nenhuma venda encontrada"
          message="Crie uma nova venda ou ajuste os filtros de período/pesquisa."
          actionsSlot={
            <>
              <Guard allowed={podeCriar} mode="disable" reason="Sem permissão para criar">
                <button type="button" className="btn-primary" onClick={() => abrir(false)}>
                  + Nova venda
                </button>
              </Guard>
              <button
                type="button"
                className="btn-secondary"
                onClick={() => {
                  setBusca('');
                  setSearchBarKey((k) => k + 1);
                }}
              >
                Limpar busca
              </button>
            </>
          }
        />
      ) : (
        <div className="vendas-grid">
          {pagination.paginatedItems.map((v) => (
            <VendaCard key={v.id} venda={v} podeExcluir={podeExcluir} onExcluir={excluir} />
          ))}
        </div>
      )}
      {carregado && filtradas.length > 0 && (
        <Pagination pager={pagination} itemLabelPlural="vendas" />
      )}

      <Modal
        isOpen={aberto}
        onClose={fechar}
        title={rapida ? 'Venda rápida' : 'Nova venda'}
        size="lg"
        isDirty={sujo}
        autoDetectFormDirty={false}
        closeConfirmMessage={T.naoSalvo}
        footer={
          <>
            <span className="modal-hint">Ctrl+Enter salva</span>
            <button type="button" className="btn-secondary" onClick={cancelar}>
              Cancelar
            </button>
            <Guard allowed={podeCriar} mode="disable" reason="Sem permissão para criar">
              <button type="submit" form="venda-form" className="btn-primary" disabled={submitting}>
                {submitting ? 'Processando...' : 'Finalizar Venda'}
              </button>
            </Guard>
          </>
        }
      >
        <form id="venda-form" className="standard-form venda-form" onSubmit={submit} noValidate>
          {rapida && (
            <section className="venda-rapida-panel">
              <div className="venda-section-title">
                <h4>Produtos Fixados</h4>
                <small>Toque para adicionar (1 unidade)</small>
              </div>
              {tiles.length === 0 ? (
                <div className="venda-rapida-empty">
                  <p>Nenhum produto fixado ainda.</p>
                  <small>Vá em Produtos e clique em 📌 para fixar.</small>
                </div>
              ) : (
                <div className="venda-rapida-tiles">
                  {tiles.map((p) => (
                    <div key={p.id} className="venda-rapida-tile">
                      <button type="button" className="venda-rapida-add" title="Adicionar produto" onClick={() => tocarProdutoRapido(p)}>
                        <strong>{p.nome}</strong>
                        <span>{formatMoney(typeof p.preco === 'number' ? p.preco : 0)}</span>
                      </button>
                      <button type="button" className="venda-rapida-pin" title="Desafixar" onClick={() => desafixar(p.id)}>
                        📌
                      </button>
                    </div>
                  ))}
                </div>
              )}
            </section>
          )}

          <label className="venda-field">
            Cliente
            <ClientAutocomplete
              clientes={clientes}
              value={form.clienteId}
              onChange={(id) => setForm((f) => ({ ...f, clienteId: id }))}
              onSelectCliente={(c) => {
                if (typeof c.telefone === 'string' && c.telefone) showToast(T.clienteSelecionado(c.nome, c.telefone), 'info');
              }}
              onQuickCreate={(nome) => void criarClienteRapido(nome)}
              placeholder="Digite o nome do cliente (opcional)..."
              autoFocus
            />
          </label>

          <section className="venda-itens">
            <div className="venda-section-title">
              <h4>Itens da Venda</h4>
              <div className="venda-itens-actions">
                <Guard allowed={podeCriar} mode="disable" reason="Sem permissão">
                  <button type="button" className="btn-secondary btn-sm" title="Adicionar produto do cadastro" onClick={adicionarItem}>
                    + Item
                  </button>
                  <button
                    type="button"
                    className="btn-secondary btn-sm"
                    title="Adicionar item avulso (sem cadastro)"
                    onClick={() => setLinhas((ls) => [...ls, linhaVazia(true)])}
                  >
                    Manual
                  </button>
                </Guard>
              </div>
            </div>
            {linhas.length === 0 ? (
              <p className="venda-itens-empty">Nenhum item adicionado</p>
            ) : (
              linhas.map((l, index) => (
                <div key={l.key} className={l.isManual ? 'venda-linha manual' : 'venda-linha'} data-linha={index}>
                  <div className="venda-linha-main">
                    {l.isManual ? (
                      <input
                        className="form-input"
                        placeholder="Ex: iPhone 13 - Branco"
                        title="Item manual (não desconta estoque)"
                        aria-label="Item manual"
                        value={l.produtoNome}
                        onChange={(e) => mudarLinha(l.key, (x) => ({ ...x, produtoNome: e.target.value }))}
                      />
                    ) : (
                      <ProductAutocomplete
                        produtos={produtos}
                        value={l.produtoId ?? ''}
                        onChange={(p) => mudarLinha(l.key, (x) => escolherProduto(x, p))}
                        placeholder="Buscar produto por nome, código, categoria..."
                        autoFocus={index === 0 && primeiraLinhaFoca}
                      />
                    )}
                    <input
                      className="form-input venda-linha-qtd"
                      type="number"
                      min={1}
                      step={1}
                      aria-label="Quantidade"
                      value={l.quantidade}
                      onChange={(e) => mudarLinha(l.key, (x) => recalcularLinha({ ...x, quantidade: lerQuantidade(e.target.value) }))}
                    />
                    <input
                      className="form-input venda-linha-preco"
                      type="number"
                      min={0}
                      step={0.01}
                      aria-label="Preço unitário"
                      value={l.precoUnitario}
                      onChange={(e) => mudarLinha(l.key, (x) => recalcularLinha({ ...x, precoUnitario: lerPreco(e.target.value) }))}
                    />
                    <span className="venda-linha-subtotal">{formatMoney(l.subtotal)}</span>
                    <Guard allowed={podeCriar} reason="Sem permissão">
                      <button
                        type="button"
                        className="btn-icon"
                        aria-label="Remover item"
                        onClick={() => setLinhas((ls) => ls.filter((x) => x.key !== l.key))}
                      >
                        ×
                      </button>
                    </Guard>
                  </div>
                  {l.isManual && (
                    <div className="venda-linha-detalhes">
                      <button
                        type="button"
                        className="btn-link"
                        onClick={() => setDetalhes((d) => ({ ...d, [l.key]: !d[l.key] }))}
                      >
                        {detalhes[l.key] ? 'Ocultar detalhes' : 'Detalhes (modelo/cor/IMEI)'}
                      </button>
                      {detalhes[l.key] && (
                        <div className="venda-linha-detalhes-grid">
                          {(
                            [
                              ['manual_modelo', 'Modelo', 'Ex: iPhone 13'],
                              ['manual_cor', 'Cor', 'Ex: Branco'],
                              ['manual_imei', 'IMEI', 'Opcional'],
                              ['manual_descricao', 'Descrição', 'Opcional (detalhes extras para imprimir no comprovante)'],
                            ] as const
                          ).map(([campo, rotulo, ph]) => (
                            <label key={campo}>
                              {rotulo}
                              <input
                                className="form-input"
                                placeholder={ph}
                                value={typeof l[campo] === 'string' ? (l[campo] as string) : ''}
                                onChange={(e) => mudarLinha(l.key, (x) => ({ ...x, [campo]: e.target.value }))}
                              />
                            </label>
                          ))}
                        </div>
                      )}
                    </div>
                  )}
                </div>
              ))
            )}
          </section>

          <section className="venda-pagamento">
            <h4>Pagamento</h4>
            <label>
              Forma de Pagamento
              <select
                className="form-input"
                required
                value={form.formaPagamento}
                onChange={(e) => {
                  const forma = e.target.value as FormaPagamentoVenda;
                  setForm((f) => ({ ...f, formaPagamento: forma, parcelas: parcelasAoMudarForma(forma, f.parcelas) }));
                }}
              >
                {FORMAS_FORMULARIO.map(([valor, rotulo]) => (
                  <option key={valor} value={valor}>
                    {`${iconeFormaPagamento(valor)} ${rotulo}`}
                  </option>
                ))}
              </select>
            </label>
            {form.formaPagamento === 'credito' && (
              <label>
                Parcelas
                <select
                  className="form-input"
                  required
                  value={form.parcelas}
                  onChange={(e) => setForm((f) => ({ ...f, parcelas: Number(e.target.value) || 1 }))}
                >
                  {Array.from({ length: 12 }, (_, i) => i + 1).map((n) => (
                    <option key={n} value={n}>{`${n}x`}</option>
                  ))}
                </select>
              </label>
            )}
          </section>

          <section className="venda-garantia">
            <h4>Garantia e termos</h4>
            <label>
              Garantia (meses)
              <small>Aparece no comprovante da venda.</small>
              <div className="venda-garantia-row">
                <select
                  className="form-input"
                  disabled={prefs.pinned}
                  value={form.warranty_months}
                  onChange={(e) => setForm((f) => ({ ...f, warranty_months: mesesGarantia(e.target.value) }))}
                >
                  {MESES.map((n) => (
                    <option key={n} value={n}>
                      {rotuloMeses(n)}
                    </option>
                  ))}
                </select>
                <button
                  type="button"
                  className="btn-secondary btn-sm"
                  title={prefs.pinned ? 'Desfixar garantia padrão' : 'Fixar garantia padrão'}
                  onClick={alternarMesesFixos}
                >
                  {prefs.pinned ? 'Desfixar' : 'Fixar'}
                </button>
              </div>
              {prefs.pinned && <small className="venda-garantia-padrao">{`Padrão: ${prefs.months} mês(es)`}</small>}
            </label>
            <label>
              Termos de garantia
              <small>Sai impresso no comprovante. Use para regras de garantia e troca.</small>
              <textarea
                className="form-textarea"
                rows={4}
                placeholder="Ex: Garantia cobre defeitos de fabricação. Não cobre quedas, líquido ou mau uso."
                value={form.warranty_terms}
                onChange={(e) => setForm((f) => ({ ...f, warranty_terms: e.target.value }))}
              />
              <div className="venda-garantia-row">
                <button
                  type="button"
                  className="btn-secondary btn-sm"
                  title={prefs.termsPinned ? 'Desfixar termos de garantia' : 'Fixar termos de garantia como padrão'}
                  onClick={alternarTermosFixos}
                >
                  {prefs.termsPinned ? 'Desfixar' : 'Fixar'}
                </button>
                {prefs.termsPinned && <small className="venda-garantia-padrao">Padrão fixo</small>}
              </div>
            </label>
          </section>

          <section className="venda-desconto">
            <h4>Desconto</h4>
            <div className="venda-desconto-tipo" role="group" aria-label="Tipo de desconto">
              {(
                [
                  ['valor', 'R$'],
                  ['percentual', '%'],
                ] as Array<[DescontoTipo, string]>
              ).map(([tipo, rotulo]) => (
                <button
                  key={tipo}
                  type="button"
                  className={form.descontoTipo === tipo ? 'btn-toggle active' : 'btn-toggle'}
                  aria-pressed={form.descontoTipo === tipo}
                  onClick={() => setForm((f) => (f.descontoTipo === tipo ? f : { ...f, descontoTipo: tipo, desconto: '' }))}
                >
                  {rotulo}
                </button>
              ))}
            </div>
            <label>
              {form.descontoTipo === 'percentual' ? 'Valor do Desconto (%)' : 'Valor do Desconto (R$)'}
              <input
                className="form-input"
                type="number"
                min={0}
                max={form.descontoTipo === 'percentual' ? 100 : undefined}
                step={form.descontoTipo === 'percentual' ? 0.1 : 0.01}
                placeholder={form.descontoTipo === 'percentual' ? '0.00' : '0,00'}
                value={form.desconto}
                onChange={(e) => setForm((f) => ({ ...f, desconto: e.target.value }))}
              />
            </label>
          </section>

          {linhas.length > 0 && (
            <ResumoFinanceiro
              dados={{
                totalBruto: totais.totalBruto,
                desconto: lerDesconto(form.desconto),
                descontoTipo: form.descontoTipo,
                totalFinal: totais.totalFinal,
                taxaPercentual,
                taxaValor: totais.taxaValor,
                totalLiquido: totais.totalLiquido,
                custoTotal: totais.custoTotal,
                lucroBruto: totais.lucroBruto,
                lucroLiquido: totais.lucroLiquido,
              }}
            />
          )}

          <label>
            Observações
            <textarea
              className="form-textarea"
              rows={3}
              placeholder="Observações sobre a venda..."
              value={form.observacoes}
              onChange={(e) => setForm((f) => ({ ...f, observacoes: e.target.value }))}
            />
          </label>
          <p className="form-validation-hint">Corrija os campos destacados antes de salvar.</p>
        </form>
      </Modal>
      <PasswordPrompt
        isOpen={prompt.isOpen}
        onClose={prompt.handleClose}
        onConfirm={prompt.handleConfirm}
        title={T.confirmarTitulo}
        message={T.confirmarMensagem}
      />
    </div>
  );
}

export function VendaCard({ venda, podeExcluir, onExcluir }: { venda: Venda; podeExcluir: boolean; onExcluir: (v: Venda) => void }) {
  const numero = numeroDaVenda(venda);
  const bloco = useMemo(() => blocoFinanceiroVenda(venda), [venda]);
  return (
    <article className="venda-card" aria-label={`Venda ${numero}`} data-venda-id={venda.id}>
      <div className="venda-card-head">
        <div>
          <h3 className="venda-card-numero">{numero}</h3>
          {typeof venda.clienteNome === 'string' && venda.clienteNome && <p className="venda-card-cliente">{`Cliente: ${venda.clienteNome}`}</p>}
        </div>
        <div className="venda-card-actions">
          <WhatsAppButton telefone={typeof venda.clienteTelefone === 'string' ? venda.clienteTelefone : ''} pdfSource={{ type: 'sale', id: venda.id }} />
          <PrintButton onPrint={() => void printDocument({ type: 'sale', id: venda.id })} />
          {podeExcluir && (
            <button type="button" className="btn-icon btn-danger" title="Excluir venda" aria-label="Excluir venda" onClick={() => onExcluir(venda)}>
              🗑️
            </button>
          )}
        </div>
      </div>
      <ul className="venda-card-itens">
        {(Array.isArray(venda.itens) ? venda.itens : []).map((item, i) => (
          <li key={i}>{linhaDoCartao(item)}</li>
        ))}
      </ul>
      <div className="venda-card-money">
        {bloco.map((row) => (
          <div key={row.kind} className={`venda-money-row ${row.kind}`}>
            <span>{row.label}</span>
            <strong>{row.valor}</strong>
          </div>
        ))}
      </div>
      <div className="venda-card-foot">
        <span className="venda-card-forma">{String(venda.formaPagamento ?? '')}</span>
        <span className="venda-card-data">{dataHora(venda.data)}</span>
      </div>
    </article>
  );
}

export default VendasPage;
