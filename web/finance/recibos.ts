// Receipts: simple numbered vouchers for money received. Read here as far
// as their collection is loaded; the service that generates them comes with
// the receipts page.
import { recibosRepo } from '../data';

export type TipoRecibo = 'venda' | 'servico' | 'cobranca' | 'outro';

export interface Recibo {
  id: string;
  // four digits with leading zeros; longer numbers keep all their digits
  numero: string;
  data: string;
  clienteId?: string;
  clienteNome: string;
  clienteTelefone?: string;
  tipo: TipoRecibo | string;
  valor: number;
  descricao: string;
  formaPagamento: string;
  observacoes?: string;
  storeId?: string;
  [field: string]: unknown;
}

// Synchronous and unchecked: every cached row; empty until the collection
// has loaded (the first call starts the load).
export function listarRecibos(): Recibo[] {
  return recibosRepo.list() as Recibo[];
}
