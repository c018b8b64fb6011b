// Records of sales and stock, as stored (field names as older versions wrote
// them: a mix of camelCase and snake_case that stored rows rely on). Money is
// plain numbers in reais.

export const FORMAS_PAGAMENTO_VENDA = ['dinheiro', 'cartao', 'pix', 'credito', 'debito', 'boleto', 'outro'] as const;
export type FormaPagamentoVenda = (typeof FORMAS_PAGAMENTO_VENDA)[number];

export type DescontoTipo = 'valor' | 'percentual';

export interface Produto {
  id: string;
  nome: string;
  descricao?: string;
  marca?: string;
  modelo?: string;
  preco: number;
  custo?: number | null;
  estoque: number;
  codigoBarras?: string;
  categoria?: string;
  fotoDataUrl?: string;
  ativo: boolean;
  created_at?: string;
  updated_at?: string;
  storeId?: string;
  // older rows may carry this cost name; the service never writes it
  custo_unitario?: number;
  [field: string]: unknown;
}

// What criarProduto takes: everything but the id and the timestamps.
export interface ProdutoInput {
  nome: string;
  descricao?: string;
  marca?: string;
  modelo?: string;
  preco?: number;
  custo?: number | null;
  estoque?: number;
  codigoBarras?: string;
  categoria?: string;
  fotoDataUrl?: string;
  ativo?: boolean;
  [field: string]: unknown;
}

export type ProdutoPatch = Partial<Produto>;

export interface ItemVenda {
  produtoId?: string;
  produtoNome: string;
  produtoMarca?: string;
  produtoModelo?: string;
  quantidade: number;
  precoUnitario: number;
  subtotal: number;
  custoUnitario?: number;
  custoTotal?: number;
  isManual?: boolean;
  manual_modelo?: string;
  manual_cor?: string;
  manual_imei?: string;
  manual_descricao?: string;
  [field: string]: unknown;
}

type NumberStatus = 'final' | 'pending';

export interface Venda {
  id: string;
  data: string;
  vendedor: string;
  clienteId?: string;
  clienteNome?: string;
  clienteTelefone?: string;
  clienteEndereco?: string;
  clienteCidade?: string;
  clienteEstado?: string;
  itens: ItemVenda[];
  total: number;
  total_bruto?: number;
  desconto?: number;
  desconto_tipo?: DescontoTipo;
  total_final?: number;
  taxa_cartao_percentual?: number;
  taxa_cartao_valor?: number;
  total_liquido?: number;
  // read by the printed documents under this name too
  totalLiquido?: number;
  custo_total?: number;
  lucro_bruto?: number;
  lucro_liquido?: number;
  formaPagamento: FormaPagamentoVenda;
  parcelas?: number;
  warranty_months?: number;
  warranty_terms?: string;
  observacoes?: string;
  numero_venda?: string;
  numero_venda_num?: number;
  number_status?: NumberStatus;
  number_assigned_at?: string;
  status_pagamento?: string;
  data_pagamento?: string;
  storeId?: string;
  sync_status?: string;
  sync_attempts?: number;
  [field: string]: unknown;
}

// What the point-of-sale page hands criarVenda.
export interface VendaInput {
  id?: string;
  vendedor: string;
  clienteId?: string;
  clienteNome?: string;
  clienteTelefone?: string;
  clienteEndereco?: string;
  clienteCidade?: string;
  clienteEstado?: string;
  itens: ItemVenda[];
  total?: number;
  desconto?: number;
  desconto_tipo?: DescontoTipo;
  taxa_cartao_percentual?: number;
  taxa_cartao_valor?: number;
  custo_total?: number;
  lucro_bruto?: number;
  lucro_liquido?: number;
  formaPagamento: FormaPagamentoVenda;
  parcelas?: number;
  warranty_months?: number;
  warranty_terms?: string;
  observacoes?: string;
  status_pagamento?: string;
  data_pagamento?: string;
  [field: string]: unknown;
}

// What criarVenda answers: the saved sale, or why it was refused (a
// sentence for the page).
export type ProdutoResult = { ok: true; produto: Produto } | { ok: false; motivo: string };
export type DevolucaoResult = { ok: true; devolucao: Devolucao } | { ok: false; motivo: string };
export type CriarVendaResult = { ok: true; venda: Venda } | { ok: false; motivo: string };

export interface TotaisVenda {
  totalBruto: number;
  descontoValor: number;
  totalFinal: number;
  taxaValor: number;
  totalLiquido: number;
  custoTotal: number;
  lucroBruto: number;
  lucroLiquido: number;
}

// A return against a sale; only the fields its ledger posting reads so far.
export interface Devolucao {
  id: string;
  vendaId?: string;
  clienteNome?: string;
  motivo?: string;
  valorDevolvido?: number;
  data?: string;
  storeId?: string;
  [field: string]: unknown;
}

interface ReservaEstoque {
  quantidade: number;
  timestamp: number;
}

export type ReservasEstoque = Record<string, ReservaEstoque>;

export interface PinToggleResult {
  pinned: boolean;
  ids: string[];
}
