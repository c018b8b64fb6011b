// Records of customers, used devices and the people of used-device deals,
// as stored.

export interface Cliente {
  id: string;
  nome: string;
  email?: string;
  telefone?: string;
  cpf?: string;
  // older rows and imports may carry the document under this name
  cpfCnpj?: string;
  endereco?: string;
  cidade?: string;
  estado?: string;
  cep?: string;
  observacoes?: string;
  created_at?: string;
  updated_at?: string;
  storeId?: string;
  [field: string]: unknown;
}

export type ClienteResult = { ok: true; cliente: Cliente } | { ok: false; motivo: string };

export interface Pessoa {
  id: string;
  nome: string;
  telefone?: string;
  cpfCnpj?: string;
  email?: string;
  endereco?: string;
  created_at?: string;
  updated_at?: string;
  storeId?: string;
  [field: string]: unknown;
}

export type PessoaResult = { ok: true; pessoa: Pessoa } | { ok: false; motivo: string };

export const STATUS_USADO = ['em_estoque', 'vendido', 'cancelado'] as const;
type StatusUsado = (typeof STATUS_USADO)[number];

export interface Usado {
  id: string;
  titulo: string;
  descricao?: string;
  imei?: string;
  valorCompra: number;
  formaPagamento?: string;
  status: StatusUsado;
  is_avulso?: boolean;
  vendedorId?: string;
  termos_compra_snapshot?: string;
  created_at?: string;
  updated_at?: string;
  storeId?: string;
  [field: string]: unknown;
}

export type UsadoResult = { ok: true; usado: Usado } | { ok: false; motivo: string };

export interface VendaUsado {
  id: string;
  usadoId: string;
  compradorId?: string;
  valorVenda: number;
  formaPagamento?: string;
  dataVenda: string;
  observacoes?: string;
  warranty_months?: number;
  warranty_terms?: string;
  created_at?: string;
  updated_at?: string;
  storeId?: string;
  [field: string]: unknown;
}

export type StatusEncomenda = 'solicitada' | 'em_transito' | 'recebida' | 'cancelada' | 'pago' | 'entregue';

// A product a customer asked the shop to obtain. The page never sets the
// three money fields; they belong to the update service's postings.
export interface Encomenda {
  id: string;
  clienteId?: string;
  clienteNome: string;
  produto: string;
  quantidade?: number;
  fornecedor?: string;
  valor?: number;
  status?: StatusEncomenda | string;
  dataSolicitacao?: string;
  dataPrevisao?: string;
  dataRecebimento?: string;
  observacoes?: string;
  valorSinal?: number;
  valorTotal?: number;
  valorCompra?: number;
  storeId?: string;
  [field: string]: unknown;
}

export type EncomendaResult = { ok: true; encomenda: Encomenda } | { ok: false; motivo: string };
