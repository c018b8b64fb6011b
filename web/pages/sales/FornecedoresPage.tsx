// The suppliers register: contacts and sites of the shop's suppliers, read
// and written through their service (web/sales/fornecedores.ts), which
// holds the rules; cards in `FornecedorCard`.
import { errorText } from '../../platform';
import { useMemo, useState, type FormEvent } from 'react';
import { Guard } from '../../access/Guard';
import { canCreate } from '../../access/permissions';
import { excluirFornecedor, listarFornecedoresAsync, salvarFornecedor, FORNECEDOR_TEXTS } from '../../sales/fornecedores';
import { EmptyState } from '../../ui/EmptyState';
import { Modal } from '../../ui/Modal';
import { PageHeader } from '../../ui/PageHeader';
import { Pagination } from '../../ui/Pagination';
import { showToast } from '../../ui/toast';
import { usePagination } from '../../ui/usePagination';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { normalizeSearch } from '../../format';
import { FornecedorCard, type Fornecedor } from './FornecedorCard';
import { REPO_EVENTS } from '../../data';
import { useSubmitOnce } from '../../ui/useSubmitOnce';

export { siteUrl, type Fornecedor } from './FornecedorCard';

const FORNECEDORES_TEXTS = {
  atualizado: 'Fornecedor atualizado.',
  cadastrado: 'Fornecedor cadastrado.',
  confirmar: (nome: string) => `Excluir o fornecedor "${nome}"?`,
  excluido: 'Fornecedor excluído.',
  erroCarregar: 'Erro ao carregar fornecedores',
} as const;

export function contarFornecedores(list: Fornecedor[]) {
  return {
    total: list.length,
    ativos: list.filter((f) => f.ativo !== false).length,
    inativos: list.filter((f) => f.ativo === false).length,
    comContato: list.filter((f) => !!(f.telefone && f.telefone.trim()) || !!(f.site && f.site.trim())).length,
  };
}

interface FormState {
  nome: string;
  site: string;
  telefone: string;
  ativo: boolean;
}

const EMPTY: FormState = { nome: '', site: '', telefone: '', ativo: true };

export function FornecedoresPage() {
  const [list, setList] = useState<Fornecedor[]>([]);
  const [loading, setLoading] = useState(true);
  const [busca, setBusca] = useState('');
  const [open, setOpen] = useState(false);
  const [editing, setEditing] = useState<Fornecedor | null>(null);
  const [form, setForm] = useState<FormState>(EMPTY);
  const { busy: saving, run } = useSubmitOnce();

  // Read again once shortly after opening: the first read may come before
  // the collection has loaded.
  const load = useLatestLoad(
    () => listarFornecedoresAsync(),
    (lidos, err) => {
      if (lidos) setList(lidos);
      else showToast(errorText(err, FORNECEDORES_TEXTS.erroCarregar), 'error');
      setLoading(false);
    },
    [REPO_EVENTS.sqliteReady],
    { storeChange: true, settleMs: 280 },
  );

  const contagem = useMemo(() => contarFornecedores(list), [list]);
  const q = normalizeSearch(busca.trim());
  const filtrados = useMemo(() => {
    const found = q ? list.filter((f) => [f.nome, f.site, f.telefone].some((v) => typeof v === 'string' && normalizeSearch(v).includes(q))) : list;
    return [...found].sort((a, b) => String(a.nome).localeCompare(String(b.nome)));
  }, [list, q]);
  const pagination = usePagination(filtrados, { itemsPerPage: 8, resetKeys: [q] });

  const abrir = (f: Fornecedor | null) => {
    setEditing(f);
    setForm(f ? { nome: f.nome, site: f.site ?? '', telefone: f.telefone ?? '', ativo: f.ativo !== false } : EMPTY);
    setOpen(true);
  };

  const salvar = async (e?: FormEvent) => {
    e?.preventDefault();
    await run(async () => {
      try {
        const resposta = await salvarFornecedor(form, editing);
        if (!resposta.ok) {
          showToast(resposta.motivo, 'error');
          return;
        }
        showToast(editing ? FORNECEDORES_TEXTS.atualizado : FORNECEDORES_TEXTS.cadastrado, 'success');
        setOpen(false);
        setEditing(null);
        await load();
      } catch (err) {
        showToast(errorText(err, FORNECEDOR_TEXTS.erroSalvar), 'error');
      }
    });
  };

  const excluir = async (f: Fornecedor) => {
    if (!globalThis.confirm?.(FORNECEDORES_TEXTS.confirmar(f.nome))) return;
    try {
      const resposta = await excluirFornecedor(f.id);
      if (resposta.ok) {
        showToast(FORNECEDORES_TEXTS.excluido, 'success');
        await load();
      } else {
        showToast(resposta.motivo, 'error');
      }
    } catch (err) {
      showToast(errorText(err, FORNECEDOR_TEXTS.erroExcluir), 'error');
    }
  };

  return (
    <div className="fornecedores-page page-container">
      <PageHeader
        kicker="Cadastros"
        title="Fornecedores"
        subtitle="Centralize contatos, sites e disponibilidade dos parceiros em uma visão mais organizada."
        actions={
          <Guard allowed={canCreate()} mode="disable" reason="Sem permissão para criar">
            <button type="button" className="btn-primary" onClick={() => abrir(null)}>
              Novo fornecedor
            </button>
          </Guard>
        }
      />
      <div className="fornecedores-stats">
        {(
          [
            ['Total', contagem.total],
            ['Ativos', contagem.ativos],
            ['Inativos', contagem.inativos],
            ['Com contato', contagem.comContato],
          ] as const
        ).map(([label, n]) => (
          <div key={label} className="fornecedores-stat">
            <span>{label}</span>
            <strong>{n}</strong>
          </div>
        ))}
      </div>
      <div className="fornecedores-toolbar">
        <input className="search-input" placeholder="Buscar fornecedor..." value={busca} onChange={(e) => setBusca(e.target.value)} />
        <span className="fornecedores-toolbar-meta">{q ? `Busca ativa para "${busca.trim()}"` : 'Sem busca ativa'}</span>
      </div>

      {loading ? (
        <p className="fornecedores-loading">Carregando fornecedores...</p>
      ) : filtrados.length === 0 ? (
        q ? (
          <EmptyState
            icon="🏭"
            title="Nenhum fornecedor corresponde à busca atual."
            message="Refine o termo digitado ou limpe a busca para ver todos os fornecedores."
          />
        ) : (
          <EmptyState
            icon="🏭"
            title="Nenhum fornecedor cadastrado."
            message="Cadastre o primeiro fornecedor para centralizar contatos e sites úteis."
            actionsSlot={
              <Guard allowed={canCreate()} mode="disable" reason="Sem permissão para criar">
                <button type="button" className="btn-primary" onClick={() => abrir(null)}>
                  Cadastrar primeiro fornecedor
                </button>
              </Guard>
            }
          />
        )
      ) : (
        <div className="fornecedores-grid">
          {pagination.paginatedItems.map((f) => (
            <FornecedorCard key={f.id} fornecedor={f} onEditar={abrir} onExcluir={(x) => void excluir(x)} />
          ))}
        </div>
      )}
      {!loading && filtrados.length > 0 && <Pagination pager={pagination} itemLabelPlural="fornecedores" />}

      <Modal
        isOpen={open}
        onClose={() => setOpen(false)}
        title={editing ? 'Editar fornecedor' : 'Novo fornecedor'}
        size="md"
        footer={
          <>
            <button type="button" className="btn-secondary" onClick={() => setOpen(false)}>
              Cancelar
            </button>
            <button type="submit" form="fornecedor-form" className="btn-primary" disabled={saving}>
              {saving ? 'Salvando...' : editing ? 'Salvar' : 'Cadastrar'}
            </button>
          </>
        }
      >
        <form id="fornecedor-form" className="standard-form" onSubmit={salvar} noValidate>
          <label>
            Nome *
            <input
              className="form-input"
              placeholder="Nome do fornecedor"
              value={form.nome}
              onChange={(e) => setForm((p) => ({ ...p, nome: e.target.value }))}
            />
          </label>
          <label>
            Site
            <input
              className="form-input"
              type="url"
              placeholder="https://..."
              value={form.site}
              onChange={(e) => setForm((p) => ({ ...p, site: e.target.value }))}
            />
          </label>
          <label>
            Telefone
            <input
              className="form-input"
              placeholder="(11) 99999-9999"
              value={form.telefone}
              onChange={(e) => setForm((p) => ({ ...p, telefone: e.target.value }))}
            />
          </label>
          <label className="inline">
            <input type="checkbox" checked={form.ativo} onChange={(e) => setForm((p) => ({ ...p, ativo: e.target.checked }))} /> Ativo
          </label>
        </form>
      </Modal>
    </div>
  );
}

export default FornecedoresPage;
