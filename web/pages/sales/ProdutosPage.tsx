// The product catalogue: the form in a modal (with its draft, the photo step
// and the bar-code suggestion), pinning for quick selling, and the list as
// cards of 8 or as the virtualised fast view. The page composes
// `useProdutosList` (the data: windows of the host's index, never the whole
// catalogue), `ProdutoFormulario` and `ProdutoCard` / `ProdutoLinha`.
//
// Easy to get wrong: an edit that was cancelled must not become the next new
// product's draft.
import { useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { useLocation } from 'react-router';
import { Guard } from '../../access/Guard';
import { canCreate, canEdit } from '../../access/permissions';
import { readScopedJson, writeScopedJson, storageFaultText } from '../../data';
import { logger } from '../../diagnostics';
import {
  montarPatchProduto,
  montarProduto,
  PRODUTO_FORM_VAZIO,
  produtoParaForm,
  sugerirPorCodigo,
  temFotoValida,
  validarProdutoForm,
  type FiltroStatusProduto,
  type ProdutoForm,
} from '../../sales/catalogo';
import { produtosPorCodigo } from '../../sales/janela-produtos';
import { atualizarProduto, criarProduto, deletarProduto, togglePinnedProduct } from '../../sales/produtos';
import type { Produto } from '../../sales/types';
import { Modal } from '../../ui/Modal';
import { PageHeader } from '../../ui/PageHeader';
import { showToast } from '../../ui/toast';
import { useDebounce } from '../../ui/useDebounce';
import { useFormDraft } from '../../ui/useFormDraft';
import { publishListDiagnostics } from '../../diagnostics/list-diagnostics';
import { ProdutosLista } from './ProdutosLista';
import { ProdutosToolbar } from './ProdutosToolbar';
import { PRODUTO_FORM_ID, ProdutoFormulario } from './ProdutoFormulario';
import { useProdutosList } from './useProdutosList';
import { useSubmitOnce } from '../../ui/useSubmitOnce';
import { HistoricoIncompleto } from '../../ui/HistoricoIncompleto';

const PRODUTOS_PAGE_TEXTS = {
  atualizado: 'Produto atualizado com sucesso!',
  criado: 'Produto criado com sucesso!',
  erroCriarLog: '[ProdutosPage] Erro ao criar produto',
  confirmarExclusao: 'Tem certeza que deseja excluir este produto?',
  excluido: 'Produto excluído com sucesso!',
  erroExcluir: 'Erro ao excluir produto.',
  sugerido: 'Produto já existe! Dados sugeridos automaticamente.',
  rascunhoLimpo: 'Rascunho limpo.',
  fixado: '📌 Produto fixado para venda rápida',
  desafixado: '📌 Produto removido dos fixados',
} as const;

export const FAST_MODE_KEY = 'kestrova:produtos:fast-mode';

const SUGGESTION_DELAY_MS = 300;

function readFastMode(): boolean {
  const read = readScopedJson<unknown>(FAST_MODE_KEY, null);
  if (read.data === null || read.data === undefined) {
    writeScopedJson(FAST_MODE_KEY, 1);
    return true;
  }
  return String(read.data) === '1';
}

function filterSummary(query: string, status: FiltroStatusProduto, fast: boolean): string {
  const q = query.trim();
  return [q ? `busca="${q.slice(0, 40)}"` : '', `status=${status}`, fast ? 'modo=rapido' : 'modo=normal'].filter(Boolean).join(' · ');
}

export function ProdutosPage() {
  const { pathname } = useLocation();
  const [query, setQuery] = useState('');
  const debounced = useDebounce(query, 300);
  const [status, setStatus] = useState<FiltroStatusProduto>('todos');
  const [fast, setFast] = useState<boolean>(readFastMode);
  const lista = useProdutosList(debounced, status, fast);
  const { pinned, setPinned, recarregar: load, total, totalGeral, carregado } = lista;
  const [open, setOpen] = useState(false);
  const [editingId, setEditingId] = useState<string | null>(null);
  const { busy: saving, run } = useSubmitOnce();
  const [foto, setFoto] = useState<Produto | null>(null);
  // the product as the edit form was filled: an unchanged stock is left to the sales
  const editado = useRef<Produto | null>(null);
  const draft = useFormDraft<ProdutoForm>({ formKey: 'produtos', initialValues: PRODUTO_FORM_VAZIO });
  const { formData, setFormData, clearDraft, hasDraft } = draft;
  const formRef = useRef(formData);
  formRef.current = formData;

  const pinnedSet = useMemo(() => new Set(pinned), [pinned]);

  useEffect(() => {
    if (!carregado) return;
    publishListDiagnostics({
      key: 'produtos',
      route: pathname,
      totalCount: totalGeral,
      visibleCount: total,
      hasActiveFilter: debounced.trim() !== '' || status !== 'todos',
      filterSummary: filterSummary(debounced, status, fast),
    });
  }, [carregado, totalGeral, total, debounced, status, fast, pathname]);

  // A new product whose name is still empty: a known bar code fills the rest.
  useEffect(() => {
    if (!open || editingId !== null || formData.nome.trim() !== '') return undefined;
    if (formData.codigoBarras.replace(/\D/g, '').length < 8) return undefined;
    let vivo = true;
    const id = setTimeout(() => {
      void produtosPorCodigo(formRef.current.codigoBarras).then(
        (achados) => {
          // The form may have moved on while the host answered.
          const sugestao = vivo ? sugerirPorCodigo(formRef.current, achados) : null;
          if (!sugestao) return;
          setFormData(sugestao);
          showToast(PRODUTOS_PAGE_TEXTS.sugerido, 'info');
        },
        () => undefined,
      );
    }, SUGGESTION_DELAY_MS);
    return () => {
      vivo = false;
      clearTimeout(id);
    };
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
    editado.current = p;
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
    await run(async () => {
      const problem = validarProdutoForm(formData);
      if (problem) {
        showToast(problem, 'error');
        return;
      }
      let saved: Produto;
      if (editingId) {
        const r = await atualizarProduto(editingId, montarPatchProduto(formData), editado.current?.id === editingId ? editado.current : undefined);
        if (!r.ok) {
          showToast(storageFaultText(r.motivo), 'error');
          return;
        }
        saved = r.produto;
        showToast(PRODUTOS_PAGE_TEXTS.atualizado, 'success');
      } else {
        const r = await criarProduto(montarProduto(formData));
        if (!r.ok) {
          logger.error(PRODUTOS_PAGE_TEXTS.erroCriarLog);
          showToast(storageFaultText(r.motivo), 'error');
          return;
        }
        saved = r.produto;
        showToast(PRODUTOS_PAGE_TEXTS.criado, 'success');
        if (saved.ativo === false && status === 'ativos') setStatus('todos');
      }
      setFormData({ ...PRODUTO_FORM_VAZIO });
      clearDraft();
      setOpen(false);
      setEditingId(null);
      await load();
    });
  };

  const remove = async (p: Produto) => {
    if (!globalThis.confirm?.(PRODUTOS_PAGE_TEXTS.confirmarExclusao)) return;
    if (await deletarProduto(p.id)) {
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

  const acoes = {
    onFoto: setFoto,
    onFixar: togglePin,
    onEditar: openEdit,
    onExcluir: (p: Produto) => void remove(p),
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
      <ProdutosToolbar query={query} onQuery={setQuery} status={status} onStatus={setStatus} rapido={fast} onModo={changeFast} />
      {carregado ? <HistoricoIncompleto completo={lista.completo} /> : null}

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
              <button type="submit" form={PRODUTO_FORM_ID} className="btn-primary" disabled={saving}>
                {editingId ? 'Salvar' : 'Criar'}
              </button>
            </Guard>
          </>
        }
      >
        <ProdutoFormulario formData={formData} setFormData={setFormData} onSubmit={submit} />
      </Modal>

      <Modal isOpen={foto !== null} onClose={() => setFoto(null)} title={foto?.nome ?? ''} size="lg">
        {foto && temFotoValida(foto) ? <img className="produto-foto-grande" src={foto.fotoDataUrl} alt={foto.nome} /> : null}
      </Modal>

      {carregado ? (
        <ProdutosLista
          total={total}
          linha={lista.linha}
          onFaixa={lista.verFaixa}
          pagination={lista.pagination}
          rapido={fast}
          fixados={pinnedSet}
          acoes={acoes}
          onNovo={openNew}
          onLimpar={() => {
            setQuery('');
            setStatus('todos');
          }}
        />
      ) : null}
    </div>
  );
}

export default ProdutosPage;
