// Records of the ledger, as stored. Money is plain numbers in reais; a
// movement's direction is given by its kind alone, never by a sign.

export const TIPOS_ENTRADA = ['venda', 'venda_usado', 'servico', 'entrada', 'cobranca', 'encomenda'] as const;
export const TIPOS_SAIDA = ['saida', 'gasto', 'taxa_cartao', 'compra_usado', 'compra_estoque', 'devolucao'] as const;
export const TIPOS_MOVIMENTACAO = [...TIPOS_ENTRADA, ...TIPOS_SAIDA] as const;
export type TipoMovimentacao = (typeof TIPOS_MOVIMENTACAO)[number];

export const ORIGENS_MOVIMENTACAO = [
  'venda',
  'ordem_servico',
  'manual',
  'compra_usado',
  'venda_usado',
  'produto',
  'encomenda',
  'cobranca',
  'devolucao',
  'estorno',
] as const;
export type OrigemMovimentacao = (typeof ORIGENS_MOVIMENTACAO)[number];

export const FORMAS_PAGAMENTO_MOVIMENTACAO = ['dinheiro', 'cartao', 'pix', 'credito', 'debito', 'boleto', 'outro'] as const;
export type FormaPagamentoMovimentacao = (typeof FORMAS_PAGAMENTO_MOVIMENTACAO)[number];

export interface Movimentacao {
  id: string;
  tipo: TipoMovimentacao;
  valor: number;
  responsavel: string;
  descricao?: string;
  data: string;
  origem_tipo?: OrigemMovimentacao;
  origem_id?: string;
  categoria?: string;
  forma_pagamento?: FormaPagamentoMovimentacao;
  storeId?: string;
  [field: string]: unknown;
}

export interface MovimentacaoOpcoes {
  origem_tipo?: OrigemMovimentacao | null;
  origem_id?: string | null;
  categoria?: string | null;
  forma_pagamento?: FormaPagamentoMovimentacao | string | null;
}

// The per-document reversal counts.
export interface EstornosResultado {
  created: number;
  skipped: number;
  failed: number;
  sourceCount: number;
}
