// The people of used-device deals (sellers and buyers), read by id.
import { filterValid, pessoasRepo } from '../data';
import type { Pessoa } from './types';

export function isValidPessoa(value: unknown): value is Pessoa {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
  const p = value as Record<string, unknown>;
  return typeof p.id === 'string' && typeof p.nome === 'string' && p.nome.trim() !== '';
}

// Synchronous, as far as the collection is loaded.
export function listarPessoas(): Pessoa[] {
  return filterValid(pessoasRepo.list(), isValidPessoa) as Pessoa[];
}
