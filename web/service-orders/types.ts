// The service-order record as stored. Names are those older versions wrote
// (camelCase and snake_case mixed); stored rows rely on them.

export const STATUS_ORDEM = ['aberta', 'em_andamento', 'aguardando_peca', 'concluida', 'cancelada'] as const;
export type StatusOrdem = (typeof STATUS_ORDEM)[number];

export interface OrdemServico {
  id: string;
  // "OS-" followed by `numero_os`
  numero: string;
  // four digits, or "PEND-" and four characters while pending
  numero_os?: string;
  numero_os_num?: number;
  number_status?: 'final' | 'pending';
  number_assigned_at?: string;
  clienteId: string;
  clienteNome: string;
  clienteTelefone?: string;
  equipamento: string;
  marca?: string;
  modelo?: string;
  cor?: string;
  // the reported defects, several joined by " • "
  defeito: string;
  defeito_tipo?: string;
  defeito_descricao?: string;
  acessorios?: string[];
  situacao?: string;
  observacoes?: string;
  status: StatusOrdem;
  valorServico?: number;
  valorPecas?: number;
  valorTotal?: number;
  total_bruto?: number;
  desconto?: number;
  formaPagamento?: string;
  parcelas?: number;
  taxa_cartao_percentual?: number;
  taxa_cartao_valor?: number;
  total_liquido?: number;
  custo_interno?: number;
  status_pagamento?: 'pago' | 'pendente';
  data_pagamento?: string;
  tecnico?: string;
  dataAbertura: string;
  dataPrevisao?: string;
  dataConclusao?: string;
  senhaCliente?: string;
  // the unlock pattern: dot indices 0 to 8 in drawing order joined by "-"
  senhaPadrao?: string;
  laudoTecnico?: string;
  warranty_terms_snapshot?: string;
  warranty_terms_enabled?: boolean;
  warranty_months?: number;
  finance_rev?: number;
  storeId?: string;
  [field: string]: unknown;
}

// What creating or editing an order answers: the saved order, or why not (a
// sentence for the page).
export type OrdemResult = { ok: true; ordem: OrdemServico } | { ok: false; motivo: string };
