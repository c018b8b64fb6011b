// The suppliers register: contacts and sites of the shop's suppliers, read
// and written straight through their repository.
import { errorText } from '../../platform';
import { useCallback, useEffect, useMemo, useState, type FormEvent } from 'react';
import { Guard } from '../../access/Guard';
import { canCreate, canDelete, canEdit } from '../../access/permissions';
import { fornecedoresRepo, generateId } from '../../data';
import { EmptyState } from '../../ui/EmptyState';
import { Modal } from '../../ui/Modal';
import { openExternalUrl } from '../../ui/openExternalUrl';
import { PageHeader } from '../../ui/PageHeader';
import { Pagination } from '../../ui/Pagination';
import { showToast } from '../../ui/toast';
import { usePagination } from '../../ui/usePagination';
import { WhatsAppIcon } from '../../ui/WhatsAppIcon';
import { contactError, normalizeSearch } from '../../format';

export interface Fornecedor {
  id: string;
  nome: string;
  site?: string;
  telefone?: string;
  ativo: boolean;
  created_at: string;
  updated_at: string;
}

export const FORNECEDORES_TEXTS = {
  nomeObrigatorio: 'Nome é obrigatório',
  atualizado: 'Fornecedor atualizado.',
  cadastrado: 'Fornecedor cadastrado.',
  erroSalvar: 'Erro ao salvar fornecedor',
  confirmar: (nome: string) => `Excluir o fornecedor "${nome}"?`,
  excluido: 'Fornecedor excluído.',
  erroExcluir: 'Erro ao excluir',
  erroCarregar: 'Erro ao carregar fornecedores',
  mensagemWhatsApp: 'Olá, estou entrando em contato pelo sistema Kestrova',
} as const;

// The address to open: as stored when it already names a web scheme (in any
// case), else with the secure scheme in front.
export function siteUrl(site: string): string {
  const s = site.trim();
  return /^https?:\/\//i.test(s) ? s : `https://${s}`;
}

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
  const [saving, setSaving] = useState(false);

  const load = useCallback(async () => {
    try {
      await fornecedoresRepo.preloadLocal();
      setList(fornecedoresRepo.list() as unknown as Fornecedor[]);
    } catch (err) {
      showToast(errorText(err, FORNECEDORES_TEXTS.erroCarregar), 'error');
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
    const late = setTimeout(() => void load(), 280);
    const onEvent = () => void load();
    const onVisible = () => {
      if (document.visibilityState === 'visible') void load();
    };
    const names = ['storage', 'kestrova:sqlite-ready', 'kestrova:store-changed'];
    for (const n of names) window.addEventListener(n, onEvent);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      clearTimeout(late);
      for (const n of names) window.removeEventListener(n, onEvent);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [load]);

  const contagem = useMemo(() => contarFornecedores(list), [list]);
  const q = normalizeSearch(busca.trim());
  const filtrados = useMemo(() => {
    const found = q
      ? list.filter((f) => [f.nome, f.site, f.telefone].some((v) => typeof v === 'string' && normalizeSearch(v).includes(q)))
      : list;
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
    if (saving) return;
    const nome = form.nome.trim();
    if (!nome) {
      showToast(FORNECEDORES_TEXTS.nomeObrigatorio, 'error');
      return;
    }
    const invalido = contactError({ telefone: form.telefone });
    if (invalido) {
      showToast(invalido, 'error');
      return;
    }
    const now = new Date().toISOString();
    const base: Fornecedor = editing
      ? { ...editing, nome, ativo: form.ativo, updated_at: now }
      : { id: generateId(), nome, ativo: form.ativo, created_at: now, updated_at: now };
    const site = form.site.trim();
    const telefone = form.telefone.trim();
    if (site) base.site = site;
    else delete base.site;
    if (telefone) base.telefone = telefone;
    else delete base.telefone;
    setSaving(true);
    try {
      const saved = await fornecedoresRepo.upsert(base as unknown as { id: string });
      if (!saved) {
        showToast(FORNECEDORES_TEXTS.erroSalvar, 'error');
        return;
      }
      showToast(editing ? FORNECEDORES_TEXTS.atualizado : FORNECEDORES_TEXTS.cadastrado, 'success');
      setOpen(false);
      setEditing(null);
      await load();
    } catch (err) {
      showToast(errorText(err, FORNECEDORES_TEXTS.erroSalvar), 'error');
    } finally {
      setSaving(false);
    }
  };

  const excluir = async (f: Fornecedor) => {
    if (!globalThis.confirm?.(FORNECEDORES_TEXTS.confirmar(f.nome))) return;
    try {
      if (await fornecedoresRepo.remove(f.id)) {
        showToast(FORNECEDORES_TEXTS.excluido, 'success');
        await load();
      } else {
        showToast(FORNECEDORES_TEXTS.erroExcluir, 'error');
      }
    } catch (err) {
      showToast(errorText(err, FORNECEDORES_TEXTS.erroExcluir), 'error');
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
            <div key={f.id} className={`fornecedor-card${f.ativo === false ? ' inativo' : ''}`}>
              <h3>
                {f.nome}
                {f.ativo === false && <span className="fornecedor-inativo"> Inativo</span>}
              </h3>
              <div className="fornecedor-badges">
                <span className="fornecedor-badge">{f.ativo === false ? 'Inativo' : 'Ativo'}</span>
                {f.telefone && <span className="fornecedor-badge">WhatsApp</span>}
                {f.site && <span className="fornecedor-badge">Site</span>}
              </div>
              {f.site && (
                <a
                  className="fornecedor-site"
                  href={siteUrl(f.site)}
                  target="_blank"
                  rel="noopener noreferrer"
                  onClick={(e) => {
                    e.preventDefault();
                    void openExternalUrl(siteUrl(f.site!));
                  }}
                >
                  Acessar site
                </a>
              )}
              {f.telefone && (
                <p className="fornecedor-telefone">
                  {f.telefone} <WhatsAppIcon telefone={f.telefone} mensagem={FORNECEDORES_TEXTS.mensagemWhatsApp} />
                </p>
              )}
              <div className="fornecedor-actions">
                <Guard allowed={canEdit()}>
                  <button type="button" className="btn-secondary" onClick={() => abrir(f)}>
                    Editar
                  </button>
                </Guard>
                <Guard allowed={canDelete()}>
                  <button type="button" className="btn-secondary" onClick={() => void excluir(f)}>
                    Excluir
                  </button>
                </Guard>
              </div>
            </div>
          ))}
        </div>
      )}
      {!loading && filtrados.length > 0 && (
        <Pagination pager={pagination} itemLabelPlural="fornecedores" />
      )}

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
            <input className="form-input" placeholder="Nome do fornecedor" value={form.nome} onChange={(e) => setForm((p) => ({ ...p, nome: e.target.value }))} />
          </label>
          <label>
            Site
            <input className="form-input" type="url" placeholder="https://..." value={form.site} onChange={(e) => setForm((p) => ({ ...p, site: e.target.value }))} />
          </label>
          <label>
            Telefone
            <input className="form-input" placeholder="(11) 99999-9999" value={form.telefone} onChange={(e) => setForm((p) => ({ ...p, telefone: e.target.value }))} />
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
