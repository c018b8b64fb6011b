// The product catalogue: the form in a modal (with its draft, the photo step
// and the bar-code suggestion), pinning for quick selling, and the list as
// cards of 8 or as the virtualised fast view.
//
// Easy to get wrong: a reload that answers no products while the page shows
// some is taken for a load that came too early (the store was not ready),
// not for an empty catalogue: the old list stays and one retry follows.
import { startTransition, useEffect, useMemo, useRef, useState, type ChangeEvent, type FormEvent } from 'react';
import { useLocation } from 'react-router';
import { Guard } from '../../access/Guard';
import { canCreate, canDelete, canEdit } from '../../access/permissions';
import { readScopedJson, writeScopedJson } from '../../data';
import { logger } from '../../diagnostics';
import { markPerfOnce, measurePerf } from '../../diagnostics/perf';
import { formatMoney } from '../../format';
import {
  aceitaEstoqueDigitado,
  aceitaValorDigitado,
  alturaModoRapido,
  digitosCodigoBarras,
  filtrarCatalogo,
  indexarProdutos,
  LINHA_RAPIDA_PX,
  montarPatchProduto,
  montarProduto,
  OVERSCAN_RAPIDO,
  PRODUTO_FORM_VAZIO,
  produtoParaForm,
  sugerirPorCodigo,
  temFotoValida,
  validarProdutoForm,
  type FiltroStatusProduto,
  type ProdutoForm,
} from '../../sales/catalogo';
import { atualizarProduto, criarProduto, deletarProduto, getPinnedProductIds, listarProdutosAsync, togglePinnedProduct } from '../../sales/produtos';
import type { Produto } from '../../sales/types';
import { EmptyState } from '../../ui/EmptyState';
import { Modal } from '../../ui/Modal';
import { PageHeader } from '../../ui/PageHeader';
import { PageToolbar } from '../../ui/PageToolbar';
import { Pagination } from '../../ui/Pagination';
import { SegmentedControl } from '../../ui/SegmentedControl';
import { showToast } from '../../ui/toast';
import { useDebounce } from '../../ui/useDebounce';
import { useFormDraft } from '../../ui/useFormDraft';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { usePagination } from '../../ui/usePagination';
import { VirtualRows } from '../../ui/VirtualRows';
import { publishListDiagnostics } from '../../diagnostics/list-diagnostics';
import { FOTO_TEXTS, prepararFotoProduto } from './produto-foto';

export const PRODUTOS_PAGE_TEXTS = {
  atualizado: 'Produto atualizado com sucesso!',
  erroAtualizar: 'Erro ao atualizar produto. Verifique os dados e tente novamente.',
  criado: 'Produto criado com sucesso!',
  erroCriar: 'Erro ao criar produto. Verifique os dados e tente novamente.',
  erroCriarLog: '[ProdutosPage] Erro ao criar produto',
  confirmarExclusao: 'Tem certeza que deseja excluir este produto?',
  excluido: 'Produto excluído com sucesso!',
  erroExcluir: 'Erro ao excluir produto.',
  sugerido: 'Produto já existe! Dados sugeridos automaticamente.',
  rascunhoLimpo: 'Rascunho limpo.',
  fixado: '📌 Produto fixado para venda rápida',
  desafixado: '📌 Produto removido dos fixados',
  refreshVazio: '[ProdutosPage] Refresh retornou 0, preservando lista anterior e agendando nova tentativa.',
  dicaFoto: 'JPG/PNG/WebP até 8MB. A imagem é reduzida automaticamente.',
} as const;

export const FAST_MODE_KEY = 'kestrova:produtos:fast-mode';

const RELOAD_EVENTS = [
  'storage',
  'kestrova-produto-criado',
  'kestrova-produto-atualizado',
  'kestrova:sqlite-ready',
  'kestrova:repo-changed',
  'kestrova:store-changed',
  'kestrova:persistence-write-verified',
] as const;

const RELOAD_DELAY_MS = 120;
const EMPTY_RETRY_MS = 350;
const RESIZE_DELAY_MS = 120;
const SUGGESTION_DELAY_MS = 300;
const INITIALS = 'KS';

function readFastMode(): boolean {
  const read = readScopedJson<unknown>(FAST_MODE_KEY, null);
  if (read.data === null || read.data === undefined) {
    writeScopedJson(FAST_MODE_KEY, 1);
    return true;
  }
  return String(read.data) === '1';
}

function dataBr(iso: unknown): string {
  const d = typeof iso === 'string' ? new Date(iso) : null;
  return d && !Number.isNaN(d.getTime()) ? d.toLocaleDateString('pt-BR') : '';
}

function marcaModelo(p: Produto): string {
  return [p.marca, p.modelo].filter((v) => typeof v === 'string' && v !== '').join(' ');
}

function filterSummary(query: string, status: FiltroStatusProduto, fast: boolean): string {
  const q = query.trim();
  return [q ? `busca="${q.slice(0, 40)}"` : '', `status=${status}`, fast ? 'modo=rapido' : 'modo=normal'].filter(Boolean).join(' · ');
}

function withSaved(list: Produto[], saved: Produto | null): Produto[] {
  if (!saved || list.some((p) => p.id === saved.id)) return list;
  return [...list, saved];
}

export function ProdutosPage() {
  const { pathname } = useLocation();
  const [produtos, setProdutos] = useState<Produto[]>([]);
  const [pinned, setPinned] = useState<string[]>(() => getPinnedProductIds());
  const [query, setQuery] = useState('');
  const debounced = useDebounce(query, 300);
  const [status, setStatus] = useState<FiltroStatusProduto>('todos');
  const [fast, setFast] = useState<boolean>(readFastMode);
  const [boxHeight, setBoxHeight] = useState(() => alturaModoRapido(typeof window === 'undefined' ? null : window.innerHeight));
  const [open, setOpen] = useState(false);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [foto, setFoto] = useState<Produto | null>(null);
  const savingRef = useRef(false);
  const draft = useFormDraft<ProdutoForm>({ formKey: 'produtos', initialValues: PRODUTO_FORM_VAZIO });
  const { formData, setFormData, clearDraft, hasDraft } = draft;
  const formRef = useRef(formData);
  formRef.current = formData;
  const produtosRef = useRef(produtos);
  produtosRef.current = produtos;
  const justSaved = useRef<Produto | null>(null);
  const warnedEmpty = useRef(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const retried = useRef(false);
  const ready = useRef(false);

  useEffect(() => {
    try {
      markPerfOnce('screen_mounted:produtos');
    } catch {
      // bookkeeping only
    }
  }, []);

  const load = useLatestLoad(
    () => Promise.all([listarProdutosAsync(), Promise.resolve(getPinnedProductIds())]),
    (lido) => {
      if (!ready.current) {
        ready.current = true;
        try {
          markPerfOnce('screen_ready:produtos');
          measurePerf('private_shell→produtos', 'private_shell', 'screen_ready:produtos');
        } catch {
          // bookkeeping only
        }
      }
      if (!lido) return;
      const [list, ids] = lido;
      setPinned(ids);
      if (list.length === 0 && produtosRef.current.length > 0) {
        // Keep what is shown; the store may not have answered yet. One more
        // read a little later: a newer load wins over it as usual.
        setProdutos((prev) => withSaved(prev, justSaved.current));
        if (!warnedEmpty.current) {
          warnedEmpty.current = true;
          logger.warn(PRODUTOS_PAGE_TEXTS.refreshVazio);
        }
        if (!retried.current) {
          retried.current = true;
          setTimeout(() => void load(), EMPTY_RETRY_MS);
        }
        return;
      }
      retried.current = false;
      startTransition(() => setProdutos(withSaved(list, justSaved.current)));
    },
    RELOAD_EVENTS,
    { debounceMs: RELOAD_DELAY_MS, visibility: false },
  );

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const onResize = () => {
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => setBoxHeight(alturaModoRapido(window.innerHeight)), RESIZE_DELAY_MS);
    };
    window.addEventListener('resize', onResize);
    return () => {
      if (timer) clearTimeout(timer);
      window.removeEventListener('resize', onResize);
    };
  }, []);

  const indexed = useMemo(() => indexarProdutos(produtos), [produtos]);
  const q = debounced.trim().toLowerCase();
  const filtered = useMemo(() => filtrarCatalogo(indexed, q, status), [indexed, q, status]);
  const pagination = usePagination(filtered, { itemsPerPage: 8, resetKeys: [q, status, fast] });
  const pinnedSet = useMemo(() => new Set(pinned), [pinned]);

  useEffect(() => {
    publishListDiagnostics({
      key: 'produtos',
      route: pathname,
      totalCount: produtos.length,
      visibleCount: filtered.length,
      hasActiveFilter: q !== '' || status !== 'todos',
      filterSummary: filterSummary(debounced, status, fast),
    });
  }, [produtos, filtered, debounced, q, status, fast, pathname]);

  // A new product whose name is still empty: a known bar code fills the rest.
  useEffect(() => {
    if (!open || editingId !== null || formData.nome.trim() !== '') return undefined;
    if (formData.codigoBarras.replace(/\D/g, '').length < 8) return undefined;
    const id = setTimeout(() => {
      const sugestao = sugerirPorCodigo(formRef.current, produtosRef.current);
      if (!sugestao) return;
      setFormData(sugestao);
      showToast(PRODUTOS_PAGE_TEXTS.sugerido, 'info');
    }, SUGGESTION_DELAY_MS);
    return () => clearTimeout(id);
  }, [open, editingId, formData.codigoBarras, formData.nome, setFormData]);

  const changeFast = (value: string) => {
    const next = value === 'rapido';
    setFast(next);
    writeScopedJson(FAST_MODE_KEY, next ? 1 : 0);
  };

  const openNew = () => {
    setEditingId(null);
    setOpen(true);
  };

  const openEdit = (p: Produto) => {
    setFormData(produtoParaForm(p));
    setEditingId(p.id);
    setOpen(true);
  };

  const close = () => {
    if (editingId !== null) {
      // An edit that was cancelled does not become the next new product.
      setFormData({ ...PRODUTO_FORM_VAZIO });
      clearDraft();
    }
    setOpen(false);
    setEditingId(null);
  };

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    if (savingRef.current) return;
    const problem = validarProdutoForm(formData);
    if (problem) {
      showToast(problem, 'error');
      return;
    }
    savingRef.current = true;
    setSaving(true);
    try {
      let saved: Produto | null;
      if (editingId) {
        saved = await atualizarProduto(editingId, montarPatchProduto(formData));
        if (!saved) {
          showToast(PRODUTOS_PAGE_TEXTS.erroAtualizar, 'error');
          return;
        }
        showToast(PRODUTOS_PAGE_TEXTS.atualizado, 'success');
      } else {
        saved = await criarProduto(montarProduto(formData));
        if (!saved) {
          logger.error(PRODUTOS_PAGE_TEXTS.erroCriarLog);
          showToast(PRODUTOS_PAGE_TEXTS.erroCriar, 'error');
          return;
        }
        showToast(PRODUTOS_PAGE_TEXTS.criado, 'success');
        if (saved.ativo === false && status === 'ativos') setStatus('todos');
      }
      justSaved.current = saved;
      setFormData({ ...PRODUTO_FORM_VAZIO });
      clearDraft();
      setOpen(false);
      setEditingId(null);
      await load();
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const remove = async (p: Produto) => {
    if (!globalThis.confirm?.(PRODUTOS_PAGE_TEXTS.confirmarExclusao)) return;
    if (await deletarProduto(p.id)) {
      if (justSaved.current?.id === p.id) justSaved.current = null;
      // Off the shown list first: deleting the last product must not look
      // like an early empty reload, which would keep it on screen.
      const rest = produtosRef.current.filter((x) => x.id !== p.id);
      produtosRef.current = rest;
      setProdutos(rest);
      showToast(PRODUTOS_PAGE_TEXTS.excluido, 'success');
      await load();
    } else {
      showToast(PRODUTOS_PAGE_TEXTS.erroExcluir, 'error');
    }
  };

  const togglePin = (p: Produto) => {
    const result = togglePinnedProduct(p.id);
    setPinned(result.ids);
    showToast(result.pinned ? PRODUTOS_PAGE_TEXTS.fixado : PRODUTOS_PAGE_TEXTS.desafixado, 'success');
  };

  const onPhoto = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = '';
    if (!file) return;
    const result = await prepararFotoProduto(file);
    if (result.ok) {
      setFormData({ fotoDataUrl: result.dataUrl });
      showToast(FOTO_TEXTS.adicionada, 'success');
    } else {
      showToast(result.erro || FOTO_TEXTS.erro, 'error');
    }
  };

  const text = (key: 'nome' | 'marca' | 'modelo' | 'categoria') => ({
    name: key,
    value: formData[key],
    onChange: (e: { target: { value: string } }) => setFormData({ [key]: e.target.value } as Partial<ProdutoForm>),
  });
  const filtered1 = (key: 'preco' | 'custo' | 'estoque', accept: (t: string) => boolean) => ({
    name: key,
    value: formData[key],
    onChange: (e: { target: { value: string } }) => {
      if (accept(e.target.value)) setFormData({ [key]: e.target.value } as Partial<ProdutoForm>);
    },
  });

  const photoOf = (p: Produto, className: string) =>
    temFotoValida(p) ? (
      <button type="button" className={`${className} produto-foto-btn`} title="Abrir foto" aria-label="Abrir foto" onClick={() => setFoto(p)}>
        <img src={p.fotoDataUrl} alt={p.nome} />
      </button>
    ) : (
      <span className={`${className} produto-iniciais`} aria-hidden="true">
        {INITIALS}
      </span>
    );

  const editButtons = (p: Produto, compact: boolean) => (
    <>
      <Guard allowed={canEdit()}>
        <button type="button" className={compact ? 'btn-icon' : 'btn-secondary btn-sm'} title="Editar produto" onClick={() => openEdit(p)}>
          {compact ? '✏️' : 'Editar'}
        </button>
      </Guard>
      <Guard allowed={canDelete()}>
        <button type="button" className={compact ? 'btn-icon' : 'btn-danger btn-sm'} title="Excluir produto" onClick={() => void remove(p)}>
          {compact ? '🗑️' : 'Excluir'}
        </button>
      </Guard>
    </>
  );

  const count = filtered.length;
  const renderFastRow = (i: number) => {
    const p = filtered[i];
    const isPinned = pinnedSet.has(p.id);
    return (
      <div className={p.ativo ? 'produto-linha' : 'produto-linha produto-linha-inativa'}>
        <button type="button" className="btn-icon produto-pin" title={isPinned ? 'Desfixar' : 'Fixar'} onClick={() => togglePin(p)}>
          {isPinned ? '📌' : '📍'}
        </button>
        {photoOf(p, 'produto-linha-foto')}
        <div className="produto-linha-info">
          <div className="produto-linha-nome">
            <strong>{p.nome}</strong>
            {p.categoria ? <span className="chip produto-categoria">{p.categoria}</span> : null}
          </div>
          <div className="produto-linha-sub">{marcaModelo(p)}</div>
        </div>
        <div className="produto-linha-numeros">
          <span>Preço: {formatMoney(p.preco)}</span>
          <span>Estoque: {p.estoque}</span>
          <span className={p.ativo ? 'produto-status ativo' : 'produto-status inativo'}>{p.ativo ? 'Ativo' : 'Inativo'}</span>
        </div>
        <div className="produto-linha-acoes">{editButtons(p, false)}</div>
      </div>
    );
  };

  return (
    <div className="produtos-page page-container">
      <PageHeader
        kicker="Catálogo e estoque"
        title="Produtos"
        subtitle="Cadastre, consulte e gerencie o estoque de produtos."
        actions={
          <Guard allowed={canCreate()} mode="disable" reason="Sem permissão para criar">
            <button type="button" className="btn-primary" onClick={openNew}>
              Novo produto
            </button>
          </Guard>
        }
      />
      <PageToolbar
        sticky={false}
        left={
          <div className="search-bar produtos-search">
            <input
              type="text"
              className="search-input"
              placeholder="Buscar produtos..."
              value={query}
              onChange={(e) => setQuery(e.target.value)}
            />
          </div>
        }
        right={
          <div className="produtos-toolbar-controls">
            <SegmentedControl
              ariaLabel="Filtrar produtos"
              size="sm"
              value={status}
              onChange={(v) => setStatus(v as FiltroStatusProduto)}
              options={[
                { value: 'todos', label: 'Todos' },
                { value: 'ativos', label: 'Ativos' },
                { value: 'inativos', label: 'Inativos' },
              ]}
            />
            <SegmentedControl
              ariaLabel="Modo de visualização"
              size="sm"
              value={fast ? 'rapido' : 'normal'}
              onChange={changeFast}
              options={[
                { value: 'normal', label: 'Normal' },
                { value: 'rapido', label: 'Rápido', title: 'Modo rápido (virtualizado)' },
              ]}
            />
          </div>
        }
      />

      <Modal
        isOpen={open}
        onClose={close}
        title={editingId ? 'Editar Produto' : 'Novo Produto'}
        size="md"
        footer={
          <>
            {!editingId && hasDraft && (
              <button
                type="button"
                className="btn-secondary"
                onClick={() => {
                  clearDraft();
                  setFormData({ ...PRODUTO_FORM_VAZIO });
                  showToast(PRODUTOS_PAGE_TEXTS.rascunhoLimpo, 'success');
                }}
              >
                Limpar rascunho
              </button>
            )}
            <button type="button" className="btn-secondary" onClick={close}>
              Cancelar
            </button>
            <Guard
              allowed={editingId ? canEdit() : canCreate()}
              mode="disable"
              reason={editingId ? 'Sem permissão para editar' : 'Sem permissão para criar'}
            >
              <button type="submit" form="produto-form" className="btn-primary" disabled={saving}>
                {editingId ? 'Salvar' : 'Criar'}
              </button>
            </Guard>
          </>
        }
      >
        <form id="produto-form" className="standard-form" onSubmit={submit} noValidate>
          <div className="form-grid">
            <label className="form-grid-full">
              Nome *
              <input className="form-input" required autoFocus {...text('nome')} />
            </label>
            <label>
              Marca
              <input className="form-input" placeholder="Ex: Samsung, Apple, Motorola" {...text('marca')} />
            </label>
            <label>
              Modelo
              <input className="form-input" placeholder="Ex: A15, iPhone 13, Moto G" {...text('modelo')} />
            </label>
            <label className="form-grid-full">
              Descrição
              <textarea
                className="form-textarea"
                rows={3}
                name="descricao"
                value={formData.descricao}
                onChange={(e) => setFormData({ descricao: e.target.value })}
              />
            </label>
            <label>
              Preço de Venda *
              <input className="form-input" type="number" min="0" step="0.01" placeholder="0.00" required {...filtered1('preco', aceitaValorDigitado)} />
            </label>
            <label>
              Custo
              <input className="form-input" type="number" min="0" step="0.01" placeholder="0.00" {...filtered1('custo', aceitaValorDigitado)} />
            </label>
            <label>
              Estoque *
              <input className="form-input" type="number" min="0" placeholder="0" required {...filtered1('estoque', aceitaEstoqueDigitado)} />
            </label>
            <label>
              Código de Barras
              <input
                className="form-input"
                name="codigoBarras"
                inputMode="numeric"
                placeholder="Apenas números (8, 12 ou 13 dígitos)"
                value={formData.codigoBarras}
                onChange={(e) => setFormData({ codigoBarras: digitosCodigoBarras(e.target.value) })}
              />
            </label>
            <label>
              Categoria
              <input className="form-input" {...text('categoria')} />
            </label>
            <label>
              Status
              <select
                className="form-input"
                name="ativo"
                value={formData.ativo}
                onChange={(e) => setFormData({ ativo: e.target.value === 'Inativo' ? 'Inativo' : 'Ativo' })}
              >
                <option value="Ativo">Ativo</option>
                <option value="Inativo">Inativo</option>
              </select>
            </label>
            <div className="form-grid-full produto-foto-campo">
              <span className="field-label">Foto do produto</span>
              <div className="produto-foto-preview">
                {formData.fotoDataUrl ? <img src={formData.fotoDataUrl} alt="Foto do produto" /> : <span>Sem foto</span>}
              </div>
              <div className="produto-foto-botoes">
                <input ref={fileInput} type="file" accept="image/*" name="foto" hidden onChange={(e) => void onPhoto(e)} />
                <button type="button" className="btn-secondary" onClick={() => fileInput.current?.click()}>
                  Adicionar foto
                </button>
                <button type="button" className="btn-secondary" disabled={!formData.fotoDataUrl} onClick={() => setFormData({ fotoDataUrl: '' })}>
                  Remover foto
                </button>
              </div>
              <small className="form-hint">{PRODUTOS_PAGE_TEXTS.dicaFoto}</small>
            </div>
          </div>
        </form>
      </Modal>

      <Modal isOpen={foto !== null} onClose={() => setFoto(null)} title={foto?.nome ?? ''} size="lg">
        {foto && temFotoValida(foto) ? <img className="produto-foto-grande" src={foto.fotoDataUrl} alt={foto.nome} /> : null}
      </Modal>

      {count === 0 ? (
        <EmptyState
          className="produtos-empty-state"
          icon="📦"
          title="Nenhum produto encontrado"
          message="Tente limpar a busca/filtros ou cadastre um novo produto."
          actionsSlot={
            <div className="empty-state-actions">
              <Guard allowed={canCreate()} mode="disable" reason="Sem permissão para criar">
                <button type="button" className="btn-primary" onClick={openNew}>
                  Novo produto
                </button>
              </Guard>
              <button
                type="button"
                className="btn-secondary"
                onClick={() => {
                  setQuery('');
                  setStatus('todos');
                }}
              >
                Limpar busca/filtros
              </button>
            </div>
          }
        />
      ) : fast ? (
        <div className="produtos-rapido">
          <div className="produtos-rapido-cabecalho" aria-hidden="true">
            <span>📌</span>
            <span>Produto</span>
            <span>Ações</span>
          </div>
          <VirtualRows
            ariaLabel="Produtos"
            count={count}
            rowHeight={LINHA_RAPIDA_PX}
            overscan={OVERSCAN_RAPIDO}
            height={boxHeight}
            rowKey={(i) => filtered[i].id}
            renderRow={renderFastRow}
          />
        </div>
      ) : (
        <>
          <div className="produtos-grid">
            {pagination.paginatedItems.map((p) => {
              const isPinned = pinnedSet.has(p.id);
              return (
                <div key={p.id} className={p.ativo ? 'produto-card' : 'produto-card produto-card-inativo'}>
                  <div className="produto-card-topo">
                    {photoOf(p, 'produto-card-foto')}
                    <div className="produto-card-titulo">
                      <h3>{p.nome}</h3>
                      {marcaModelo(p) ? <p className="produto-card-sub">{marcaModelo(p)}</p> : null}
                      {p.categoria ? <span className="chip produto-categoria">{p.categoria}</span> : null}
                    </div>
                    <div className="produto-card-acoes">
                      <button
                        type="button"
                        className="btn-icon produto-pin"
                        title={isPinned ? 'Desafixar produto' : 'Fixar produto para venda rápida'}
                        onClick={() => togglePin(p)}
                      >
                        {isPinned ? '📌' : '📍'}
                      </button>
                      {editButtons(p, true)}
                    </div>
                  </div>
                  {p.descricao ? <p className="produto-card-descricao">{p.descricao}</p> : null}
                  <div className="produto-card-info">
                    <p>
                      <strong>Preço:</strong> {formatMoney(p.preco)}
                    </p>
                    {typeof p.custo === 'number' && p.custo !== 0 ? (
                      <p>
                        <strong>Custo:</strong> {formatMoney(p.custo)}
                      </p>
                    ) : null}
                    <p className={p.estoque === 0 ? 'produto-estoque-zero' : undefined}>
                      <strong>Estoque:</strong> {p.estoque}
                    </p>
                    {p.codigoBarras ? (
                      <p>
                        <strong>Código:</strong> {p.codigoBarras}
                      </p>
                    ) : null}
                  </div>
                  <div className="produto-card-rodape">
                    <span className={p.ativo ? 'produto-status ativo' : 'produto-status inativo'}>{p.ativo ? 'Ativo' : 'Inativo'}</span>
                    <span className="produto-card-data">{dataBr(p.created_at)}</span>
                  </div>
                </div>
              );
            })}
          </div>
          <Pagination pager={pagination} itemLabelPlural="produtos" />
        </>
      )}
    </div>
  );
}

export default ProdutosPage;
