// Used devices bought into the shop's own stock and their sales. The
// lookups by id answer the cached row as it is (no record check), as far as
// the collection is loaded.
import { filterValid, usadosRepo, usadosVendasRepo } from '../data';
import { STATUS_USADO, type Usado, type VendaUsado } from './types';

export function isValidUsado(value: unknown): value is Usado {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
  const u = value as Record<string, unknown>;
  return (
    typeof u.id === 'string' &&
    typeof u.titulo === 'string' &&
    u.titulo.trim() !== '' &&
    typeof u.valorCompra === 'number' &&
    (STATUS_USADO as readonly unknown[]).includes(u.status)
  );
}

export function isValidVendaUsado(value: unknown): value is VendaUsado {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v.id === 'string' &&
    typeof v.usadoId === 'string' &&
    typeof v.valorVenda === 'number' &&
    typeof v.dataVenda === 'string'
  );
}

export function listarUsados(): Usado[] {
  return filterValid(usadosRepo.list(), isValidUsado) as Usado[];
}

export function getUsado(id: string): Usado | null {
  return (usadosRepo.getById(id) as Usado | null) ?? null;
}

export function listarVendasUsados(): VendaUsado[] {
  return filterValid(usadosVendasRepo.list(), isValidVendaUsado) as VendaUsado[];
}

export function getVendaUsado(id: string): VendaUsado | null {
  return (usadosVendasRepo.getById(id) as VendaUsado | null) ?? null;
}
