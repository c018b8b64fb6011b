// Receivables: amounts a customer owes the store. Read here as far as their
// collection is loaded; the service that changes them comes with the
// receivables page.
import { cobrancasRepo } from '../data';

export type StatusCobranca = 'pendente' | 'paga' | 'vencida' | 'cancelada';

export interface Cobranca {
  id: string;
  clienteId: string;
  clienteNome: string;
  descricao: string;
  valor: number;
  // year-month-day as entered
  vencimento: string;
  status: StatusCobranca | string;
  // present only while paid
  formaPagamento?: string;
  dataPagamento?: string;
  observacoes?: string;
  dataCriacao: string;
  storeId?: string;
  [field: string]: unknown;
}

// Synchronous and unchecked: every cached row; empty until the collection
// has loaded (the first call starts the load).
export function listarCobrancas(): Cobranca[] {
  return cobrancasRepo.list() as Cobranca[];
}
