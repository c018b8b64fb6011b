// The customer register: the record check, create/update/delete through
// `clientesRepo` with their change events, and the form checks and formats
// the customers page applies before it saves.
//
// Easy to get wrong: update and delete look the customer up in the
// repository's cache; a caller that may run before the first load awaits
// `listarClientesAsync()` first.
import { onlyDigits as digits } from '../format';
import { clientesRepo, filterValid, generateId, requireStoreId } from '../data';
import { logger } from '../diagnostics';
import { emitChangeEvent } from '../events';
import type { Cliente } from './types';

export const CLIENTE_EVENTS = {
  criado: 'kestrova-cliente-criado',
  atualizado: 'kestrova-cliente-atualizado',
  storage: 'kestrova-clientes-updated',
} as const;

export const CLIENTE_TEXTS = {
  nomeObrigatorio: 'Nome do cliente é obrigatório',
  criadoInvalido: 'Cliente criado é inválido',
  naoEncontrado: (id: string) => `Cliente com id ${id} não encontrado`,
  nomeVazio: 'Nome do cliente não pode ser vazio',
  atualizadoInvalido: 'Cliente atualizado é inválido',
  naoEncontradoDeletar: (id: string) => `Cliente com id ${id} não encontrado para deletar`,
} as const;

const TRIMMED_FIELDS = ['nome', 'email', 'telefone', 'cpf', 'endereco', 'cidade', 'estado', 'cep', 'observacoes'] as const;

const OPTIONAL_TEXTS = ['created_at', 'updated_at', 'email', 'telefone', 'cpf', 'endereco', 'cidade', 'estado', 'cep', 'observacoes'] as const;

export type ClienteInput = Partial<Omit<Cliente, 'id'>> & { nome: string };
export type ClientePatch = Partial<Cliente>;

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

function isBlank(value: unknown): boolean {
  return typeof value !== 'string' || value.trim() === '';
}

export async function criarCliente(input: ClienteInput): Promise<Cliente | null> {
  if (!input || isBlank(input.nome)) {
    logger.error(CLIENTE_TEXTS.nomeObrigatorio);
    return null;
  }
  const storeId = requireStoreId('Clientes');
  if (!storeId) return null;
  const now = new Date().toISOString();
  const record: Record<string, unknown> = { ...input };
  for (const field of TRIMMED_FIELDS) {
    if (typeof record[field] === 'string') record[field] = (record[field] as string).trim();
  }
  Object.assign(record, { id: generateId(), created_at: now, updated_at: now, storeId });
  if (!isValidCliente(record)) {
    logger.error(CLIENTE_TEXTS.criadoInvalido);
    return null;
  }
  const saved = (await clientesRepo.upsert(record)) as Cliente | null;
  if (saved) emitChangeEvent(CLIENTE_EVENTS.criado, { id: saved.id }, CLIENTE_EVENTS.storage);
  return saved;
}

export async function atualizarCliente(id: string, patch: ClientePatch): Promise<Cliente | null> {
  const current = clientesRepo.getById(id) as Cliente | null;
  if (!current) {
    logger.warn(CLIENTE_TEXTS.naoEncontrado(id));
    return null;
  }
  const has = (key: string) => Object.prototype.hasOwnProperty.call(patch, key);
  if (has('nome') && isBlank(patch.nome)) {
    logger.error(CLIENTE_TEXTS.nomeVazio);
    return null;
  }
  const merged: Record<string, unknown> = { ...current, ...patch };
  for (const field of TRIMMED_FIELDS) {
    if (has(field) && typeof patch[field] === 'string') merged[field] = (patch[field] as string).trim();
  }
  merged.updated_at = new Date().toISOString();
  if (!isValidCliente(merged)) {
    logger.error(CLIENTE_TEXTS.atualizadoInvalido);
    return null;
  }
  const saved = (await clientesRepo.upsert(merged)) as Cliente | null;
  if (saved) emitChangeEvent(CLIENTE_EVENTS.atualizado, { id }, CLIENTE_EVENTS.storage);
  return saved;
}

export async function deletarCliente(id: string): Promise<boolean> {
  if (!clientesRepo.getById(id)) {
    logger.warn(CLIENTE_TEXTS.naoEncontradoDeletar(id));
    return false;
  }
  const removed = await clientesRepo.remove(id);
  // There is no deletion event: pages reload on "updated".
  if (removed) emitChangeEvent(CLIENTE_EVENTS.atualizado, { id }, CLIENTE_EVENTS.storage);
  return removed;
}

// ---------------------------------------------------------------- form checks

// The checks live with every other form's in web/format; re-exported for the
// callers that take them from the customer register.
export { isValidEmail, isValidPhone, isValidCpf, isValidCep, formatPhone, formatCpf, formatCep } from '../format';

// The first customer (in list order) whose telephone is the typed one, or
// ends with its last 8 digits; needs at least 10 typed digits.
export function findClienteByPhone(clientes: Cliente[], telefone: string): Cliente | null {
  const typed = digits(telefone);
  if (typed.length < 10) return null;
  const tail = typed.slice(-8);
  for (const c of clientes) {
    const own = digits(typeof c.telefone === 'string' ? c.telefone : '');
    if (own === '') continue;
    if (own === typed || own.endsWith(tail)) return c;
  }
  return null;
}
