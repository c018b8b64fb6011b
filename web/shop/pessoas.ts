// The people of used-device deals (sellers and buyers), read by id.
import { filterValid, generateId, pessoasRepo, requireStoreId } from '../data';
import { logger } from '../diagnostics';
import type { Pessoa, PessoaResult } from './types';

export function isValidPessoa(value: unknown): value is Pessoa {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
  const p = value as Record<string, unknown>;
  return typeof p.id === 'string' && typeof p.nome === 'string' && p.nome.trim() !== '';
}

// Synchronous, as far as the collection is loaded.
export function listarPessoas(): Pessoa[] {
  return filterValid(pessoasRepo.list(), isValidPessoa) as Pessoa[];
}

// After the collection has loaded; a failed load answers the records at hand.
export async function listarPessoasAsync(): Promise<Pessoa[]> {
  try {
    await pessoasRepo.preloadLocal();
  } catch {
    // the records at hand
  }
  return listarPessoas();
}

const PESSOA_TEXTS = {
  nomeObrigatorio: 'Nome é obrigatório',
  invalida: 'Pessoa criada é inválida',
  // Only the purchase page shows this (its seller); the sale page goes on
  // without a buyer that could not be stored.
  salvarFalhou: 'Erro ao salvar vendedor.',
} as const;

function recusa(motivo: string): { ok: false; motivo: string } {
  logger.error(`[Pessoas] ${motivo}`);
  return { ok: false, motivo };
}

interface PessoaInput {
  nome: string;
  telefone?: string;
  cpfCnpj?: string;
  email?: string;
  endereco?: string;
  [field: string]: unknown;
}

const TRIMMED = ['nome', 'telefone', 'cpfCnpj', 'email', 'endereco'] as const;

// Nothing is unique: the same person typed twice is two records. The log
// lines name no field of the person (names, phones and CPF are personal).
export async function criarPessoa(input: PessoaInput): Promise<PessoaResult> {
  if (!input || typeof input.nome !== 'string' || input.nome.trim() === '') return recusa(PESSOA_TEXTS.nomeObrigatorio);
  const storeId = requireStoreId('Pessoas.criarPessoa');
  if (!storeId) return { ok: false, motivo: PESSOA_TEXTS.salvarFalhou };
  const now = new Date().toISOString();
  const record: Record<string, unknown> = { ...input, id: generateId() };
  for (const field of TRIMMED) {
    if (typeof record[field] === 'string') record[field] = (record[field] as string).trim();
  }
  Object.assign(record, { created_at: now, updated_at: now, storeId });
  if (!isValidPessoa(record)) return recusa(PESSOA_TEXTS.invalida);
  const saved = (await pessoasRepo.upsert(record)) as Pessoa | null;
  return saved ? { ok: true, pessoa: saved } : { ok: false, motivo: PESSOA_TEXTS.salvarFalhou };
}
