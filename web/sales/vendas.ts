// The sale service: checks a sale, holds and takes its stock, numbers it,
// saves it and has the ledger post it, compensating every failure after the
// stock was taken; deletes a sale by returning its stock and mirroring its
// postings. Also the validity rule of a stored sale.
import { filterValid, vendasRepo } from '../data';
import { FORMAS_PAGAMENTO_VENDA, type Venda } from './types';

// Finite only: JSON stores NaN and Infinity as null, so such a row would
// vanish from every list at the next load.
function isNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

function optionalString(value: unknown): boolean {
  return value === undefined || typeof value === 'string';
}

function isValidItem(item: unknown): boolean {
  if (!item || typeof item !== 'object' || Array.isArray(item)) return false;
  const line = item as Record<string, unknown>;
  if (line.isManual !== true && typeof line.produtoId !== 'string') return false;
  return (
    typeof line.produtoNome === 'string' &&
    isNumber(line.quantidade) &&
    line.quantidade > 0 &&
    isNumber(line.precoUnitario) &&
    line.precoUnitario >= 0 &&
    isNumber(line.subtotal) &&
    line.subtotal >= 0
  );
}

export function isValidVenda(value: unknown): value is Venda {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
  const v = value as Record<string, unknown>;
  if (typeof v.id !== 'string') return false;
  if (!isNumber(v.total) || v.total < 0) return false;
  if (!Array.isArray(v.itens) || !v.itens.every(isValidItem)) return false;
  if (!(FORMAS_PAGAMENTO_VENDA as readonly unknown[]).includes(v.formaPagamento)) return false;
  if (typeof v.vendedor !== 'string' || typeof v.data !== 'string') return false;
  if (!optionalString(v.clienteId) || !optionalString(v.clienteNome) || !optionalString(v.observacoes)) return false;
  if (v.desconto !== undefined && (!isNumber(v.desconto) || v.desconto < 0)) return false;
  return true;
}

export function listarVendas(): Venda[] {
  return filterValid(vendasRepo.list(), isValidVenda) as Venda[];
}

// Never rejects: a failed load answers the records at hand.
export async function listarVendasAsync(): Promise<Venda[]> {
  try {
    return filterValid(await vendasRepo.listAsync(), isValidVenda) as Venda[];
  } catch {
    return listarVendas();
  }
}
