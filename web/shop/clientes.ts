// Reading the customer register: rows that fail the record check are left out.
import { clientesRepo, filterValid } from '../data';
import type { Cliente } from './types';

const OPTIONAL_TEXTS = [
  'created_at',
  'updated_at',
  'email',
  'telefone',
  'cpf',
  'endereco',
  'cidade',
  'estado',
  'cep',
  'observacoes',
] as const;

export function isValidCliente(value: unknown): value is Cliente {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
  const c = value as Record<string, unknown>;
  if (typeof c.id !== 'string') return false;
  if (typeof c.nome !== 'string' || c.nome.trim() === '') return false;
  return OPTIONAL_TEXTS.every((key) => c[key] === undefined || typeof c[key] === 'string');
}

// Synchronous: empty until the collection's first load has ended (the
// first call starts it).
export function listarClientes(): Cliente[] {
  return filterValid(clientesRepo.list(), isValidCliente) as Cliente[];
}

export async function listarClientesAsync(): Promise<Cliente[]> {
  try {
    return filterValid(await clientesRepo.listAsync(), isValidCliente) as Cliente[];
  } catch {
    return listarClientes();
  }
}
