// The customers page's texts, form, search index and checks, free of React
// so the bench and the search tests reach them without a DOM.
import { CLIENTE_EVENTS, formatCep, formatCpf, formatPhone } from '../../shop/clientes';
import type { Cliente } from '../../shop/types';
import type { RegisterPageTexts } from '../../ui/RegisterPage';
import { contactError, DOCUMENT_TEXTS, normalizeSearch } from '../../format';
import { REPO_EVENTS, STORE_CHANGED_EVENT } from '../../data';

export const CLIENTES_PAGE_TEXTS = {
  nomeObrigatorio: 'Nome é obrigatório',
  emailInvalido: DOCUMENT_TEXTS.emailInvalido,
  telefoneInvalido: DOCUMENT_TEXTS.telefoneInvalido,
  cpfInvalido: DOCUMENT_TEXTS.cpfInvalido,
  cepInvalido: DOCUMENT_TEXTS.cepInvalido,
  atualizado: 'Cliente atualizado com sucesso!',
  criado: 'Cliente criado com sucesso!',
  confirmarExclusao: 'Tem certeza que deseja excluir este cliente?',
  excluido: 'Cliente excluído com sucesso!',
  erroExcluir: 'Erro ao excluir cliente.',
  encontrado: 'Cliente encontrado! Dados preenchidos automaticamente.',
  logFalhaCarregar: '[ClientesPage] Falha ao carregar clientes:',
  naoSalvo: 'O cadastro de cliente tem dados não salvos. Deseja sair mesmo assim?',
  corrijaCampos: 'Corrija os campos destacados antes de salvar.',
  vazioTitulo: 'Nenhum cliente ainda',
  vazioMensagem: 'Cadastre um cliente para agilizar vendas, ordens de serviço e buscas futuras.',
  novoVazio: '+ Novo cliente',
  limparBusca: 'Limpar busca',
  editar: 'Editar cliente',
  excluir: 'Excluir cliente',
} as const;

export const CLIENTES_REGISTER_TEXTS: RegisterPageTexts = {
  kicker: 'Cadastros',
  title: 'Clientes',
  subtitle: 'Cadastro, busca e contato rápido de clientes.',
  novo: 'Novo cliente',
  buscar: 'Buscar clientes...',
  tituloNovo: 'Novo Cliente',
  tituloEditar: 'Editar Cliente',
  naoSalvo: CLIENTES_PAGE_TEXTS.naoSalvo,
  criar: 'Criar',
  salvar: 'Salvar',
  limparRascunho: 'Limpar rascunho',
  cancelar: 'Cancelar',
  semPermissaoCriar: 'Sem permissão para criar',
  semPermissaoEditar: 'Sem permissão para editar',
  atalho: 'Ctrl+Enter salva',
};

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

export const CLIENTE_FORM_VAZIO: ClienteForm = {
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

export const CLIENTES_RELOAD_EVENTS = [
  'storage',
  CLIENTE_EVENTS.criado,
  CLIENTE_EVENTS.atualizado,
  REPO_EVENTS.sqliteReady,
  REPO_EVENTS.repoChanged,
  STORE_CHANGED_EVENT,
  REPO_EVENTS.writeVerified,
] as const;

interface ClienteIndexado {
  cliente: Cliente;
  key: string;
}

function searchKey(c: Cliente): string {
  return normalizeSearch([c.nome, c.email, c.telefone, c.cpf].map((v) => (typeof v === 'string' ? v : '')).join(' '));
}

// Newest first (a missing date last), each with its search key (lower case,
// no accents) built once per load, so that a keystroke is a substring test
// per customer.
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

export function filtrarClientes(items: readonly ClienteIndexado[], query: string): Cliente[] {
  const q = normalizeSearch(query.trim());
  return (q ? items.filter((i) => i.key.includes(q)) : items).map((i) => i.cliente);
}

// The first failing check's message, or null: the order is the form's.
export function validarClienteForm(form: ClienteForm): string | null {
  if (!form.nome.trim()) return CLIENTES_PAGE_TEXTS.nomeObrigatorio;
  return contactError({ email: form.email, telefone: form.telefone, cpf: form.cpf, cep: form.cep });
}

export function formDoCliente(c: Cliente): ClienteForm {
  const out = { ...CLIENTE_FORM_VAZIO };
  for (const key of Object.keys(CLIENTE_FORM_VAZIO) as Array<keyof ClienteForm>) {
    out[key] = typeof c[key] === 'string' ? (c[key] as string) : '';
  }
  return out;
}

// What a save writes: phone, CPF and CEP in their stored form when given.
export function dadosDoCliente(form: ClienteForm) {
  return {
    nome: form.nome,
    email: form.email.trim(),
    telefone: form.telefone.trim() ? formatPhone(form.telefone) : '',
    cpf: form.cpf.trim() ? formatCpf(form.cpf) : '',
    endereco: form.endereco,
    cidade: form.cidade,
    estado: form.estado,
    cep: form.cep.trim() ? formatCep(form.cep) : '',
    observacoes: form.observacoes,
  };
}

export function dataCadastro(iso?: string): string {
  const d = iso ? new Date(iso) : new Date();
  return (Number.isNaN(d.getTime()) ? new Date() : d).toLocaleDateString('pt-BR');
}
