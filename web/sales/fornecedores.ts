// Suppliers: the shop's register of contacts and sites. The rules of a
// supplier (a name, a phone that reads as one) live here; the page shows
// the answer's `motivo`.
//
// Easy to get wrong: the collection is empty until loaded, so the list and
// the delete await the load first; an edit keeps the stored fields the form
// does not show (`created_at`).
import { fornecedoresRepo, generateId } from '../data';
import { contactError } from '../format';

export interface Fornecedor {
  id: string;
  nome: string;
  site?: string;
  telefone?: string;
  ativo: boolean;
  created_at: string;
  updated_at: string;
}

interface FornecedorInput {
  nome: string;
  site?: string;
  telefone?: string;
  ativo: boolean;
}

type FornecedorResult = { ok: true; fornecedor: Fornecedor } | { ok: false; motivo: string };
type ExclusaoFornecedorResult = { ok: true } | { ok: false; motivo: string };

export const FORNECEDOR_TEXTS = {
  nomeObrigatorio: 'Nome é obrigatório',
  erroSalvar: 'Erro ao salvar fornecedor',
  erroExcluir: 'Erro ao excluir',
} as const;

async function carregado(): Promise<void> {
  try {
    await fornecedoresRepo.preloadLocal();
  } catch {
    // a failed load answers the records at hand
  }
}

export async function listarFornecedoresAsync(): Promise<Fornecedor[]> {
  await fornecedoresRepo.preloadLocal();
  return fornecedoresRepo.list() as unknown as Fornecedor[];
}

/** Creates a supplier, or edits `editando` (the record the form was filled from). */
export async function salvarFornecedor(dados: FornecedorInput, editando: Fornecedor | null = null): Promise<FornecedorResult> {
  const nome = typeof dados.nome === 'string' ? dados.nome.trim() : '';
  if (!nome) return { ok: false, motivo: FORNECEDOR_TEXTS.nomeObrigatorio };
  const telefone = typeof dados.telefone === 'string' ? dados.telefone.trim() : '';
  const invalido = contactError({ telefone });
  if (invalido) return { ok: false, motivo: invalido };
  const now = new Date().toISOString();
  const registro: Fornecedor = editando
    ? { ...editando, nome, ativo: dados.ativo !== false, updated_at: now }
    : { id: generateId(), nome, ativo: dados.ativo !== false, created_at: now, updated_at: now };
  const site = typeof dados.site === 'string' ? dados.site.trim() : '';
  if (site) registro.site = site;
  else delete registro.site;
  if (telefone) registro.telefone = telefone;
  else delete registro.telefone;
  await carregado();
  const salvo = await fornecedoresRepo.upsert(registro as unknown as { id: string });
  return salvo ? { ok: true, fornecedor: registro } : { ok: false, motivo: FORNECEDOR_TEXTS.erroSalvar };
}

export async function excluirFornecedor(id: string): Promise<ExclusaoFornecedorResult> {
  await carregado();
  return (await fornecedoresRepo.remove(id)) ? { ok: true } : { ok: false, motivo: FORNECEDOR_TEXTS.erroExcluir };
}
