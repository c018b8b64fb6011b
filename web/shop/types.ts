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

export const STATUS_USADO = ['em_estoque', 'vendido', 'cancelado'] as const;
export type StatusUsado = (typeof STATUS_USADO)[number];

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

// A customer order; so far only the fields its ledger postings read.
export interface Encomenda {
  id: string;
  produto: string;
  clienteNome: string;
  storeId?: string;
  [field: string]: unknown;
}
