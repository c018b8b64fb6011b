// The customer register: search, cards in pages of 8, the form with its
// draft and checks, and the phone lookup that fills a new form from an
// existing customer.
import { startTransition, useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { useLocation } from 'react-router';
import { Guard } from '../../access/Guard';
import { canCreate, canDelete, canEdit } from '../../access/permissions';
import { markPerfOnce, measurePerf } from '../../diagnostics/perf';
import {
  atualizarCliente,
  criarCliente,
  deletarCliente,
  findClienteByPhone,
  formatCep,
  formatCpf,
  formatPhone,
  listarClientesAsync,
} from '../../shop/clientes';
import type { Cliente } from '../../shop/types';
import { EmptyState } from '../../ui/EmptyState';
import { MaskedInput } from '../../ui/MaskedInput';
import { Modal } from '../../ui/Modal';
import { PageHeader } from '../../ui/PageHeader';
import { PageToolbar } from '../../ui/PageToolbar';
import { Pagination } from '../../ui/Pagination';
import { showToast } from '../../ui/toast';
import { useDebounce } from '../../ui/useDebounce';
import { useFormDraft } from '../../ui/useFormDraft';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { usePagination } from '../../ui/usePagination';
import { WhatsAppIcon } from '../../ui/WhatsAppIcon';
import { publishListDiagnostics, searchSummary } from '../../diagnostics/list-diagnostics';
import { contactError, DOCUMENT_TEXTS, normalizeSearch, pluralCount } from '../../format';

export const CLIENTES_PAGE_TEXTS = {
  nomeObrigatorio: 'Nome é obrigatório',
  emailInvalido: DOCUMENT_TEXTS.emailInvalido,
  telefoneInvalido: DOCUMENT_TEXTS.telefoneInvalido,
  cpfInvalido: DOCUMENT_TEXTS.cpfInvalido,
  cepInvalido: DOCUMENT_TEXTS.cepInvalido,
  atualizado: 'Cliente atualizado com sucesso!',
  erroAtualizar: 'Erro ao atualizar cliente. Verifique os dados e tente novamente.',
  criado: 'Cliente criado com sucesso!',
  erroCriar: 'Erro ao criar cliente. Verifique os dados e tente novamente.',
  confirmarExclusao: 'Tem certeza que deseja excluir este cliente?',
  excluido: 'Cliente excluído com sucesso!',
  erroExcluir: 'Erro ao excluir cliente.',
  encontrado: 'Cliente encontrado! Dados preenchidos automaticamente.',
  rascunhoLimpo: 'Rascunho limpo.',
  naoSalvo: 'O cadastro de cliente tem dados não salvos. Deseja sair mesmo assim?',
} as const;

export interface ClienteForm {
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

const EMPTY_FORM: ClienteForm = {
  nome: '',
  email: '',
  telefone: '',
  cpf: '',
  endereco: '',
  cidade: '',
  estado: '',
  cep: '',
  observacoes: '',
};

const RELOAD_EVENTS = [
  'storage',
  'kestrova-cliente-criado',
  'kestrova-cliente-atualizado',
  'kestrova:sqlite-ready',
  'kestrova:repo-changed',
  'kestrova:store-changed',
  'kestrova:persistence-write-verified',
] as const;

export interface ClienteIndexado {
  cliente: Cliente;
  key: string;
}
type Indexed = ClienteIndexado;

function searchKey(c: Cliente): string {
  return normalizeSearch([c.nome, c.email, c.telefone, c.cpf].map((v) => (typeof v === 'string' ? v : '')).join(' '));
}

// Newest first (a missing date last), each with its lower-case search key
// built once per load, so that a keystroke is a substring test per customer.
export function indexarClientes(list: Cliente[]): ClienteIndexado[] {
  const sorted = [...list].sort((a, b) => {
    const x = a.created_at ?? '';
    const y = b.created_at ?? '';
    if (x === y) return 0;
    if (!x) return 1;
    if (!y) return -1;
    return x < y ? 1 : -1;
  });
  return sorted.map((cliente) => ({ cliente, key: searchKey(cliente) }));
}

export function filtrarClientes(items: ClienteIndexado[], query: string): Cliente[] {
  const q = normalizeSearch(query.trim());
  return (q ? items.filter((i) => i.key.includes(q)) : items).map((i) => i.cliente);
}

// The first failing check's message, or null: the order is the form's.
export function validarClienteForm(form: ClienteForm): string | null {
  if (!form.nome.trim()) return CLIENTES_PAGE_TEXTS.nomeObrigatorio;
  return contactError({ email: form.email, telefone: form.telefone, cpf: form.cpf, cep: form.cep });
}

function toForm(c: Cliente): ClienteForm {
  const out = { ...EMPTY_FORM };
  for (const key of Object.keys(EMPTY_FORM) as Array<keyof ClienteForm>) {
    out[key] = typeof c[key] === 'string' ? (c[key] as string) : '';
  }
  return out;
}

function formatDate(iso?: string): string {
  const d = iso ? new Date(iso) : new Date();
  return (Number.isNaN(d.getTime()) ? new Date() : d).toLocaleDateString('pt-BR');
}

export function ClientesPage() {
  const { pathname } = useLocation();
  const [items, setItems] = useState<Indexed[]>([]);
  const [query, setQuery] = useState('');
  const debounced = useDebounce(query, 300);
  const [open, setOpen] = useState(false);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const draft = useFormDraft<ClienteForm>({ formKey: 'clientes', initialValues: EMPTY_FORM, sealed: true });
  const { formData, setFormData, clearDraft, hasDraft } = draft;
  const itemsRef = useRef(items);
  itemsRef.current = items;

  const load = useLatestLoad(
    async () => indexarClientes(await listarClientesAsync()),
    (indexed) => {
      if (indexed) startTransition(() => setItems(indexed));
    },
    RELOAD_EVENTS,
    { debounceMs: 120, visibility: false },
  );

  useEffect(() => {
    try {
      markPerfOnce('screen_mounted:clientes');
      const raf = typeof requestAnimationFrame === 'function' ? requestAnimationFrame : (f: () => void) => setTimeout(f, 0);
      raf(() => {
        try {
          markPerfOnce('screen_ready:clientes');
          measurePerf('private_shell→clientes', 'private_shell', 'screen_ready:clientes');
        } catch {
          // bookkeeping only
        }
      });
    } catch {
      // bookkeeping only
    }
  }, []);

  const q = debounced.trim().toLowerCase();
  const filtered = useMemo(() => filtrarClientes(items, q), [items, q]);
  const pagination = usePagination(filtered, { itemsPerPage: 8, resetKeys: [q] });

  useEffect(() => {
    publishListDiagnostics({
      key: 'clientes',
      route: pathname,
      totalCount: items.length,
      visibleCount: filtered.length,
      hasActiveFilter: q !== '',
      filterSummary: searchSummary(debounced),
    });
  }, [items, filtered, debounced, q, pathname]);

  // A new customer's form, name still blank: the phone fills it from the
  // first customer with that number.
  useEffect(() => {
    if (!open || editingId !== null || formData.nome.trim() !== '') return undefined;
    const typed = formData.telefone;
    if (typed.replace(/\D/g, '').length < 10) return undefined;
    const id = setTimeout(() => {
      const found = findClienteByPhone(
        itemsRef.current.map((i) => i.cliente),
        typed,
      );
      if (!found) return;
      setFormData((prev) => ({
        ...prev,
        nome: found.nome,
        cpf: found.cpf ?? '',
        email: found.email ?? '',
        endereco: found.endereco ?? '',
        cidade: found.cidade ?? '',
        estado: found.estado ?? '',
        cep: found.cep ?? '',
      }));
      showToast(CLIENTES_PAGE_TEXTS.encontrado, 'info');
    }, 300);
    return () => clearTimeout(id);
  }, [open, editingId, formData.telefone, formData.nome, setFormData]);

  const isDirty = Object.values(formData).some((v) => typeof v === 'string' && v.trim() !== '');

  const openNew = (empty: boolean) => {
    if (empty) setFormData({ ...EMPTY_FORM });
    setEditingId(null);
    setOpen(true);
  };

  const openEdit = (c: Cliente) => {
    setFormData(toForm(c));
    setEditingId(c.id);
    setOpen(true);
  };

  const close = () => {
    setOpen(false);
    setEditingId(null);
  };

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    if (saving) return;
    const problem = validarClienteForm(formData);
    if (problem) {
      showToast(problem, 'error');
      return;
    }
    const dados = {
      nome: formData.nome,
      email: formData.email.trim(),
      telefone: formData.telefone.trim() ? formatPhone(formData.telefone) : '',
      cpf: formData.cpf.trim() ? formatCpf(formData.cpf) : '',
      endereco: formData.endereco,
      cidade: formData.cidade,
      estado: formData.estado,
      cep: formData.cep.trim() ? formatCep(formData.cep) : '',
      observacoes: formData.observacoes,
    };
    setSaving(true);
    try {
      const saved = editingId ? await atualizarCliente(editingId, dados) : await criarCliente(dados);
      if (!saved) {
        showToast(editingId ? CLIENTES_PAGE_TEXTS.erroAtualizar : CLIENTES_PAGE_TEXTS.erroCriar, 'error');
        return;
      }
      showToast(editingId ? CLIENTES_PAGE_TEXTS.atualizado : CLIENTES_PAGE_TEXTS.criado, 'success');
      await load();
      setFormData({ ...EMPTY_FORM });
      clearDraft();
      close();
    } finally {
      setSaving(false);
    }
  };

  const remove = async (c: Cliente) => {
    if (!globalThis.confirm?.(CLIENTES_PAGE_TEXTS.confirmarExclusao)) return;
    if (await deletarCliente(c.id)) {
      showToast(CLIENTES_PAGE_TEXTS.excluido, 'success');
      await load();
    } else {
      showToast(CLIENTES_PAGE_TEXTS.erroExcluir, 'error');
    }
  };

  const field = (key: keyof ClienteForm) => ({
    value: formData[key],
    onChange: (e: { target: { value: string } }) => setFormData({ [key]: e.target.value } as Partial<ClienteForm>),
  });

  const count = filtered.length;
  return (
    <div className="clientes-page page-container">
      <PageHeader
        kicker="Cadastros"
        title="Clientes"
        subtitle="Cadastro, busca e contato rápido de clientes."
        actions={
          <div className="clientes-header-actions">
            <Guard allowed={canCreate()} mode="disable" reason="Sem permissão para criar">
              <button type="button" className="btn-primary" onClick={() => openNew(false)}>
                Novo cliente
              </button>
            </Guard>
          </div>
        }
      />
      <PageToolbar
        sticky={false}
        left={
          <div className="search-bar clientes-search">
            <input
              type="text"
              className="search-input"
              placeholder="Buscar clientes..."
              value={query}
              onChange={(e) => setQuery(e.target.value)}
            />
          </div>
        }
        right={<span className="clientes-toolbar-meta">{pluralCount(count, 'cliente', 'clientes')}</span>}
      />

      <Modal
        isOpen={open}
        onClose={close}
        title={editingId ? 'Editar Cliente' : 'Novo Cliente'}
        size="md"
        isDirty={isDirty}
        closeConfirmMessage={CLIENTES_PAGE_TEXTS.naoSalvo}
        footer={
          <>
            <span className="form-shortcut-hint">Ctrl+Enter salva</span>
            {!editingId && hasDraft && (
              <button
                type="button"
                className="btn-secondary"
                onClick={() => {
                  clearDraft();
                  setFormData({ ...EMPTY_FORM });
                  showToast(CLIENTES_PAGE_TEXTS.rascunhoLimpo, 'success');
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
              <button type="submit" form="cliente-form" className="btn-primary" disabled={saving}>
                {editingId ? 'Salvar' : 'Criar'}
              </button>
            </Guard>
          </>
        }
      >
        <form id="cliente-form" className="standard-form" onSubmit={submit} noValidate>
          <p className="form-validation-hint">Corrija os campos destacados antes de salvar.</p>
          <div className="form-grid">
            <label>
              Nome
              <input className="form-input" required autoFocus {...field('nome')} />
            </label>
            <label>
              Email
              <input className="form-input" type="email" placeholder="cliente@email.com" {...field('email')} />
            </label>
            <label>
              Telefone
              <span className="input-with-action">
                <MaskedInput
                  className="form-input"
                  mask="phone"
                  placeholder="(11) 98765-4321"
                  value={formData.telefone}
                  onChange={(v) => setFormData({ telefone: v })}
                />
                {formData.telefone.trim() !== '' && <WhatsAppIcon telefone={formData.telefone} className="inline" />}
              </span>
            </label>
            <label>
              CPF
              <MaskedInput
                className="form-input"
                mask="cpf"
                placeholder="123.456.789-09"
                value={formData.cpf}
                onChange={(v) => setFormData({ cpf: v })}
              />
            </label>
            <label>
              Endereço
              <input className="form-input" {...field('endereco')} />
            </label>
            <label>
              Cidade
              <input className="form-input" {...field('cidade')} />
            </label>
            <label>
              Estado
              <input className="form-input" {...field('estado')} />
            </label>
            <label>
              CEP
              <MaskedInput
                className="form-input"
                mask="cep"
                placeholder="01310-100"
                value={formData.cep}
                onChange={(v) => setFormData({ cep: v })}
              />
            </label>
            <label className="form-grid-full">
              Observações
              <textarea className="form-textarea" rows={3} {...field('observacoes')} />
            </label>
          </div>
        </form>
      </Modal>

      {count === 0 ? (
        <EmptyState
          className="clientes-empty-state"
          icon="👤"
          title="Nenhum cliente ainda"
          message="Cadastre um cliente para agilizar vendas, ordens de serviço e buscas futuras."
          actionsSlot={
            <div className="empty-state-actions">
              <Guard allowed={canCreate()} mode="disable" reason="Sem permissão para criar">
                <button type="button" className="btn-primary" onClick={() => openNew(true)}>
                  + Novo cliente
                </button>
              </Guard>
              <button type="button" className="btn-secondary" onClick={() => setQuery('')}>
                Limpar busca
              </button>
            </div>
          }
        />
      ) : (
        <div className="clientes-grid">
          {pagination.paginatedItems.map((c) => (
            <div key={c.id} className="cliente-card">
              <div className="cliente-header">
                <h3>{c.nome}</h3>
                <div className="cliente-actions">
                  <Guard allowed={canEdit()}>
                    <button type="button" className="btn-icon" title="Editar cliente" onClick={() => openEdit(c)}>
                      ✏️
                    </button>
                  </Guard>
                  <Guard allowed={canDelete()}>
                    <button type="button" className="btn-icon" title="Excluir cliente" onClick={() => void remove(c)}>
                      🗑️
                    </button>
                  </Guard>
                </div>
              </div>
              <div className="cliente-info">
                {c.email && (
                  <p>
                    <strong>Email:</strong> {c.email}
                  </p>
                )}
                {c.telefone && (
                  <p className="telefone-info">
                    <strong>Telefone:</strong> {c.telefone} <WhatsAppIcon telefone={c.telefone} />
                  </p>
                )}
                {c.cpf && (
                  <p>
                    <strong>CPF:</strong> {c.cpf}
                  </p>
                )}
                {c.cidade && (
                  <p>
                    <strong>Localização:</strong> {c.cidade}
                    {c.estado ? `, ${c.estado}` : ''}
                  </p>
                )}
                <p className="cliente-data">
                  <strong>Cadastrado em:</strong> {formatDate(c.created_at)}
                </p>
              </div>
            </div>
          ))}
        </div>
      )}
      {count > 0 && (
        <Pagination pager={pagination} itemLabelPlural="clientes" />
      )}
    </div>
  );
}

export default ClientesPage;
