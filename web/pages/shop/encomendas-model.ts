// The customer-orders page's texts, form and list logic, free of React so the
// bench and the tests reach them without a DOM.
import type { PrintData } from '../../printing/types';
import { ENCOMENDA_EVENTS, ENCOMENDA_STATUS_LABELS, isEncomendaAtrasada } from '../../shop/encomendas';
import type { Cliente, Encomenda, StatusEncomenda } from '../../shop/types';
import { normalizeSearch } from '../../format';
import { REPO_EVENTS, STORE_CHANGED_EVENT } from '../../data';

export const ENCOMENDAS_PAGE_TEXTS = {
  titulo: 'Encomendas',
  subtitulo: 'Acompanhe solicitações, trânsito e recebimento com mais clareza.',
  nova: '+ Nova Encomenda',
  semPermissao: 'Sem permissão para criar',
  erroCarregar: 'Erro ao carregar encomendas.',
  campoValor: 'Valor',
  selecioneCliente: 'Selecione um cliente.',
  quantidadeInvalida: 'Informe uma quantidade válida maior que zero.',
  falhaAtualizar: 'Falha ao salvar encomenda. O financeiro local foi preservado sem divergência.',
  falhaCriar: 'Falha ao criar encomenda.',
  erroSalvar: 'Erro ao salvar encomenda.',
  confirmarExclusao: 'Tem certeza que deseja excluir esta encomenda?',
  erroExcluir: 'Erro ao excluir encomenda.',
  tituloNova: 'Nova Encomenda',
  tituloEditar: 'Editar Encomenda',
  buscarCliente: 'Buscar cliente por nome, telefone ou CPF...',
  buscar: 'Buscar encomendas...',
  buscaAtiva: (q: string) => `Busca ativa para "${q}"`,
  semBusca: 'Sem busca ativa',
  exibindo: (n: number, total: string) => `Exibindo ${n} de ${total}`,
  limparBusca: 'Limpar busca',
  vazioBusca: 'Nenhuma encomenda corresponde à busca atual.',
  vazioTodos: 'Nenhuma encomenda encontrada.',
  vazioFiltro: (rotulo: string) => `Nenhuma encomenda em ${rotulo}.`,
  dicaBusca: 'Refine o termo digitado ou limpe a busca para visualizar mais resultados.',
  dicaTodos: 'Cadastre uma encomenda para começar a acompanhar esse fluxo.',
  dicaFiltro: 'Altere o filtro para revisar outros status.',
  pdfDisponivel: 'PDF 80mm disponível',
  editar: 'Editar encomenda',
  excluir: 'Excluir encomenda',
} as const;

export const FORM_STATUSES: StatusEncomenda[] = ['solicitada', 'em_transito', 'recebida', 'cancelada'];
export type Filtro = 'todos' | 'solicitada' | 'em_transito' | 'recebida';
export const FILTROS: Array<[Filtro, string]> = [
  ['todos', 'Todos'],
  ['solicitada', 'Solicitadas'],
  ['em_transito', 'Em Trânsito'],
  ['recebida', 'Recebidas'],
];

export const ENCOMENDAS_RELOAD_EVENTS = [
  'storage',
  ENCOMENDA_EVENTS.criada,
  ENCOMENDA_EVENTS.atualizada,
  REPO_EVENTS.sqliteReady,
  STORE_CHANGED_EVENT,
];

export interface EncomendaForm {
  clienteId: string;
  produto: string;
  quantidade: string;
  fornecedor: string;
  valor: string;
  status: StatusEncomenda;
  dataPrevisao: string;
  observacoes: string;
}

export const ENCOMENDA_FORM_VAZIO: EncomendaForm = {
  clienteId: '',
  produto: '',
  quantidade: '1',
  fornecedor: '',
  valor: '',
  status: 'solicitada',
  dataPrevisao: '',
  observacoes: '',
};

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
export const text = (v: unknown) => (typeof v === 'string' ? v : '');
export const valorDe = (e: Encomenda) => (typeof e.valorTotal === 'number' ? num(e.valorTotal) : num(e.valor));
export const labelDe = (status: unknown) => ENCOMENDA_STATUS_LABELS[status as StatusEncomenda] ?? String(status ?? '');

// "YYYY-MM-DD" as 10/05/2026 whatever the time zone: never through Date.
export function dataBr(ymd: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(ymd);
  return m ? `${m[3]}/${m[2]}/${m[1]}` : ymd;
}

export function resumoEncomendas(encomendas: readonly Encomenda[], now: Date) {
  const r = { valor: 0, total: encomendas.length, solicitadas: 0, transito: 0, recebidas: 0, atrasadas: 0 };
  for (const e of encomendas) {
    r.valor += valorDe(e);
    if (e.status === 'solicitada') r.solicitadas += 1;
    else if (e.status === 'em_transito') r.transito += 1;
    else if (e.status === 'recebida') r.recebidas += 1;
    if (isEncomendaAtrasada(e, now)) r.atrasadas += 1;
  }
  return r;
}

// The status filter and the normalised query, newest request first.
export function filtrarEncomendas(encomendas: readonly Encomenda[], filtro: string, q: string): Encomenda[] {
  const list = encomendas.filter(
    (e) =>
      (filtro === 'todos' || e.status === filtro) &&
      (!q || [e.clienteNome, e.produto, e.fornecedor].some((f) => typeof f === 'string' && normalizeSearch(f).includes(q))),
  );
  return list.sort((a, b) => text(b.dataSolicitacao).localeCompare(text(a.dataSolicitacao)));
}

export function printDataEncomenda(e: Encomenda): PrintData {
  const linhas = [`Produto: ${text(e.produto)}`, `Quantidade: ${e.quantidade ?? ''}`, `Status: ${labelDe(e.status)}`];
  if (text(e.dataPrevisao)) linhas.push(`Previsão: ${e.dataPrevisao}`);
  return {
    tipo: 'comprovante',
    numero: e.id.slice(0, 8).toUpperCase(),
    clienteNome: text(e.clienteNome),
    data: text(e.dataSolicitacao),
    descricao: linhas.join('\n'),
    valorTotal: valorDe(e),
    observacoes: text(e.observacoes) || undefined,
  };
}

export function formDaEncomenda(e: Encomenda): EncomendaForm {
  return {
    clienteId: text(e.clienteId),
    produto: text(e.produto),
    quantidade: e.quantidade === undefined ? '' : String(e.quantidade),
    fornecedor: text(e.fornecedor),
    valor: e.valor === undefined ? '' : String(e.valor),
    status: (FORM_STATUSES.includes(e.status as StatusEncomenda) ? e.status : 'solicitada') as StatusEncomenda,
    dataPrevisao: text(e.dataPrevisao),
    observacoes: text(e.observacoes),
  };
}

// The record a save writes. Cleared fields are sent present without a value:
// the update removes them.
export function registroDaEncomenda(
  form: EncomendaForm,
  cliente: Cliente,
  quantidade: number,
  editing: Encomenda | null,
  valor: number | undefined,
): Partial<Encomenda> {
  const record: Record<string, unknown> = {
    clienteId: cliente.id,
    clienteNome: cliente.nome,
    produto: form.produto,
    quantidade,
    fornecedor: form.fornecedor || undefined,
    valor,
    status: form.status,
    dataSolicitacao: editing ? editing.dataSolicitacao : new Date().toISOString(),
    dataPrevisao: form.dataPrevisao || undefined,
    dataRecebimento: form.status === 'recebida' ? new Date().toISOString() : undefined,
    observacoes: form.observacoes || undefined,
  };
  return record as Partial<Encomenda>;
}
