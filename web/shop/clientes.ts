// The customer register: the record check, create/update/delete through
// `clientesRepo` with their change events, the reads pages and pickers use
// (one customer, a window, the customers of the rows in sight), and the form
// checks and formats the customers page applies before it saves.
//
// Easy to get wrong: update and delete look the customer up in the host's
// index, never in the repository's cache, which holds nothing until a whole
// load that no page should need; `listarClientes*` stay for the callers that
// still want every customer.
import { onlyDigits as digits } from '../format';
import { clientesRepo, filterValid, generateId, readRecord, readWindow, requireStoreId } from '../data';
import { logger } from '../diagnostics';
import { errorText } from '../platform';
import { emitChangeEvent } from '../events';
import type { Cliente, ClienteResult } from './types';

export const CLIENTE_EVENTS = {
  criado: 'kestrova-cliente-criado',
  atualizado: 'kestrova-cliente-atualizado',
  storage: 'kestrova-clientes-updated',
} as const;

const CLIENTE_TEXTS = {
  nomeObrigatorio: 'Nome do cliente é obrigatório',
  criadoInvalido: 'Cliente criado é inválido',
  naoEncontrado: (id: string) => `Cliente com id ${id} não encontrado`,
  criarFalhou: 'Erro ao criar cliente. Verifique os dados e tente novamente.',
  atualizarFalhou: 'Erro ao atualizar cliente. Verifique os dados e tente novamente.',
  nomeVazio: 'Nome do cliente não pode ser vazio',
  atualizadoInvalido: 'Cliente atualizado é inválido',
  naoEncontradoDeletar: (id: string) => `Cliente com id ${id} não encontrado para deletar`,
  leituraFalhou: '[Clientes] Falha ao ler o cliente:',
} as const;

const TRIMMED_FIELDS = ['nome', 'email', 'telefone', 'cpf', 'endereco', 'cidade', 'estado', 'cep', 'observacoes'] as const;

const OPTIONAL_TEXTS = ['created_at', 'updated_at', 'email', 'telefone', 'cpf', 'endereco', 'cidade', 'estado', 'cep', 'observacoes'] as const;

export type ClienteInput = Partial<Omit<Cliente, 'id'>> & { nome: string };
type ClientePatch = Partial<Cliente>;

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

/**
 * One customer by id, read from the host's index rather than the whole
 * collection; null when there is none (or the record is not a customer).
 * Rejects with the host's text when the read fails.
 */
export async function lerCliente(id: string): Promise<Cliente | null> {
  if (!id) return null;
  const c = await readRecord<Cliente>('customers', id);
  return isValidCliente(c) ? c : null;
}

// The host takes at most this many ids in one `id in (...)` filter.
const IDS_POR_LEITURA = 200;

/**
 * The customers with these ids (those that exist and are customers), keyed by
 * id: what a list needs to show the name or phone of the rows in sight.
 * Rejects with the host's text when a read fails.
 */
export async function lerClientes(ids: readonly string[]): Promise<Map<string, Cliente>> {
  const unicos = [...new Set(ids.filter((id) => typeof id === 'string' && id !== ''))];
  const achados = new Map<string, Cliente>();
  for (let i = 0; i < unicos.length; i += IDS_POR_LEITURA) {
    const lote = unicos.slice(i, i + IDS_POR_LEITURA);
    const page = await readWindow<Cliente>('customers', { where: { id: lote }, limit: lote.length });
    for (const c of page.rows) if (isValidCliente(c)) achados.set(c.id, c);
  }
  return achados;
}

export interface JanelaClientes {
  clientes: Cliente[];
  /** Customers the search finds (every customer without one). */
  total: number;
  /** Every customer of the store. */
  totalGeral: number;
  /** False while the store's index is still being built. */
  completo: boolean;
}

/**
 * One page of the customers, newest first, read from the host's index: the
 * search finds words of the name by their beginning, a CPF or phone by its
 * digits (with or without the area code) and an e-mail whole, accents and
 * case aside. Rejects with the host's text when the read fails.
 */
export async function lerJanelaClientes({ busca, offset, limit }: { busca?: string; offset: number; limit: number }): Promise<JanelaClientes> {
  const search = busca?.trim() || undefined;
  const page = await readWindow<Cliente>('customers', { search, order: 'at', desc: true, offset, limit });
  const totalGeral = search ? (await readWindow<Cliente>('customers', { limit: 0 })).total : page.total;
  return { clientes: page.rows.filter(isValidCliente), total: page.total, totalGeral, completo: page.complete };
}

// More than one shop keeps a number for several customers; the first of
// these in list order is the one the lookup gives.
const TELEFONE_CANDIDATOS = 50;

/** The newest customer with the typed phone (at least 10 digits), asked of the host's index. */
export async function buscarClientePorTelefone(telefone: string): Promise<Cliente | null> {
  const typed = digits(telefone);
  if (typed.length < 10) return null;
  // The index finds a phone by the beginning of its digits, with or without
  // the area code; a number that only ends alike is looked for by its last 9
  // (a mobile without area code) and 8 digits (a landline without it).
  for (const busca of new Set([typed, typed.slice(-9), typed.slice(-8)])) {
    const page = await readWindow<Cliente>('customers', { search: busca, order: 'at', desc: true, limit: TELEFONE_CANDIDATOS });
    const found = findClienteByPhone(page.rows.filter(isValidCliente), typed);
    if (found) return found;
  }
  return null;
}

function isBlank(value: unknown): boolean {
  return typeof value !== 'string' || value.trim() === '';
}

// A refusal logged as the rule's own text and answered as the reason.
function recusa(motivo: string, nivel: 'error' | 'warn' = 'error'): { ok: false; motivo: string } {
  logger[nivel](motivo);
  return { ok: false, motivo };
}

export async function criarCliente(input: ClienteInput): Promise<ClienteResult> {
  if (!input || isBlank(input.nome)) return recusa(CLIENTE_TEXTS.nomeObrigatorio);
  const storeId = requireStoreId('Clientes');
  if (!storeId) return { ok: false, motivo: CLIENTE_TEXTS.criarFalhou };
  const now = new Date().toISOString();
  const record: Record<string, unknown> = { ...input };
  for (const field of TRIMMED_FIELDS) {
    if (typeof record[field] === 'string') record[field] = (record[field] as string).trim();
  }
  Object.assign(record, { id: generateId(), created_at: now, updated_at: now, storeId });
  if (!isValidCliente(record)) return recusa(CLIENTE_TEXTS.criadoInvalido);
  const saved = (await clientesRepo.upsert(record)) as Cliente | null;
  if (!saved) return { ok: false, motivo: CLIENTE_TEXTS.criarFalhou };
  emitChangeEvent(CLIENTE_EVENTS.criado, { id: saved.id }, CLIENTE_EVENTS.storage);
  return { ok: true, cliente: saved };
}

// The customer as stored now, from the host; undefined when the read failed
// (logged), which callers answer as a failed save rather than "not found".
async function clienteGravado(id: string): Promise<Cliente | null | undefined> {
  try {
    return await lerCliente(id);
  } catch (err) {
    logger.error(CLIENTE_TEXTS.leituraFalhou, errorText(err));
    return undefined;
  }
}

export async function atualizarCliente(id: string, patch: ClientePatch): Promise<ClienteResult> {
  const current = await clienteGravado(id);
  if (current === undefined) return { ok: false, motivo: CLIENTE_TEXTS.atualizarFalhou };
  if (!current) return recusa(CLIENTE_TEXTS.naoEncontrado(id), 'warn');
  const has = (key: string) => Object.prototype.hasOwnProperty.call(patch, key);
  if (has('nome') && isBlank(patch.nome)) return recusa(CLIENTE_TEXTS.nomeVazio);
  const merged: Record<string, unknown> = { ...current, ...patch };
  for (const field of TRIMMED_FIELDS) {
    if (has(field) && typeof patch[field] === 'string') merged[field] = (patch[field] as string).trim();
  }
  merged.updated_at = new Date().toISOString();
  if (!isValidCliente(merged)) return recusa(CLIENTE_TEXTS.atualizadoInvalido);
  const saved = (await clientesRepo.upsert(merged)) as Cliente | null;
  if (!saved) return { ok: false, motivo: CLIENTE_TEXTS.atualizarFalhou };
  emitChangeEvent(CLIENTE_EVENTS.atualizado, { id }, CLIENTE_EVENTS.storage);
  return { ok: true, cliente: saved };
}

export async function deletarCliente(id: string): Promise<boolean> {
  const current = await clienteGravado(id);
  if (current === undefined) return false;
  if (!current) {
    logger.warn(CLIENTE_TEXTS.naoEncontradoDeletar(id));
    return false;
  }
  const removed = await clientesRepo.removeStored(id);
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
