// The product catalogue: validation, create, update and delete through
// `produtosRepo`, the product change events, and the short list of pinned
// products of the point of sale. Every change of stock in the system is an
// `atualizarProduto` of `estoque`; the service neither floors nor rounds it.
//
// Easy to get wrong: `atualizarProduto` and `deletarProduto` look the product
// up in the repository's cache; callers that may run before the products
// have loaded call `listarProdutosAsync()` first.
import { filterValid, generateId, produtosRepo, readScopedJson, requireStoreId, writeScopedJson } from '../data';
import { logger } from '../diagnostics';
import { EVENTS, emitEvent } from '../events';
import { emitChangeEvent } from '../events';
import type { PinToggleResult, Produto, ProdutoInput, ProdutoPatch } from './types';

export const PINNED_PRODUCTS_KEY = 'kestrova-pinned-products:v1';
export const PINNED_PRODUCTS_LIMIT = 24;

export const PRODUTO_EVENTS = {
  criado: 'kestrova-produto-criado',
  atualizado: 'kestrova-produto-atualizado',
  storage: 'kestrova-produtos-updated',
} as const;

export const PRODUTO_TEXTS = {
  nomeObrigatorio: 'Nome do produto é obrigatório',
  negativos: 'Preço e custo não podem ser negativos',
  criadoInvalido: 'Produto criado é inválido',
  naoEncontrado: (id: string) => `Produto com id ${id} não encontrado`,
  nomeVazio: 'Nome do produto não pode ser vazio',
  precoNegativo: 'Preço não pode ser negativo',
  custoNegativo: 'Custo não pode ser negativo',
  atualizadoInvalido: 'Produto atualizado é inválido',
  naoEncontradoDeletar: (id: string) => `Produto com id ${id} não encontrado para deletar`,
} as const;

const TRIMMED_FIELDS = ['descricao', 'marca', 'modelo', 'codigoBarras', 'categoria'] as const;
const OPTIONAL_TEXT_FIELDS = ['created_at', 'updated_at', ...TRIMMED_FIELDS, 'fotoDataUrl'] as const;

// Finite only: JSON would store NaN or Infinity as null, and the row would
// fail this rule at the next load and vanish from every list.
function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

export function isValidProduto(value: unknown): value is Produto {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
  const p = value as Record<string, unknown>;
  if (typeof p.id !== 'string') return false;
  if (typeof p.nome !== 'string' || p.nome.trim() === '') return false;
  if (!isFiniteNumber(p.preco) || p.preco < 0) return false;
  if (!isFiniteNumber(p.estoque)) return false;
  if (typeof p.ativo !== 'boolean') return false;
  for (const field of OPTIONAL_TEXT_FIELDS) {
    const v = p[field];
    if (v !== undefined && v !== null && typeof v !== 'string') return false;
  }
  if (p.custo !== undefined && p.custo !== null && !isFiniteNumber(p.custo)) return false;
  return true;
}

export function listarProdutos(): Produto[] {
  return filterValid(produtosRepo.list(), isValidProduto) as Produto[];
}

export async function listarProdutosAsync(): Promise<Produto[]> {
  return filterValid(await produtosRepo.listAsync(), isValidProduto) as Produto[];
}

export function listarProdutosAtivos(): Produto[] {
  return listarProdutos().filter((p) => p.ativo === true);
}

export async function listarProdutosAtivosAsync(): Promise<Produto[]> {
  return (await listarProdutosAsync()).filter((p) => p.ativo === true);
}

function isBlank(value: unknown): boolean {
  return typeof value !== 'string' || value.trim() === '';
}

export async function criarProduto(dados: ProdutoInput): Promise<Produto | null> {
  if (isBlank(dados?.nome)) {
    logger.error(PRODUTO_TEXTS.nomeObrigatorio);
    return null;
  }
  const custoGiven = dados.custo !== undefined && dados.custo !== null;
  if ((typeof dados.preco === 'number' && dados.preco < 0) || (custoGiven && typeof dados.custo === 'number' && dados.custo < 0)) {
    logger.error(PRODUTO_TEXTS.negativos);
    return null;
  }
  const storeId = requireStoreId('Produtos');
  if (!storeId) return null;
  const now = new Date().toISOString();
  const produto: Record<string, unknown> = { ...dados, nome: dados.nome.trim() };
  for (const field of TRIMMED_FIELDS) {
    if (typeof produto[field] === 'string') produto[field] = (produto[field] as string).trim();
  }
  Object.assign(produto, {
    id: generateId(),
    created_at: now,
    updated_at: now,
    ativo: dados.ativo ?? true,
    preco: dados.preco,
    estoque: dados.estoque === undefined || dados.estoque === null || dados.estoque === 0 ? 0 : dados.estoque,
    storeId,
  });
  if (!isValidProduto(produto)) {
    logger.error(PRODUTO_TEXTS.criadoInvalido);
    return null;
  }
  const saved = (await produtosRepo.upsert(produto)) as Produto | null;
  if (saved) emitChangeEvent(PRODUTO_EVENTS.criado, { id: saved.id }, PRODUTO_EVENTS.storage);
  return saved;
}

export async function atualizarProduto(id: string, patch: ProdutoPatch): Promise<Produto | null> {
  const merged = prepararAtualizacaoProduto(id, patch);
  if (!merged) return null;
  const saved = (await produtosRepo.upsert(merged)) as Produto | null;
  if (saved) anunciarAtualizacaoProduto(id);
  return saved;
}

/**
 * The product as `atualizarProduto` would write it (checked, merged, dated),
 * or null with the same log line; for a caller that writes it in a batch
 * and calls `anunciarAtualizacaoProduto` once the batch is committed.
 */
export function prepararAtualizacaoProduto(id: string, patch: ProdutoPatch): Produto | null {
  const current = produtosRepo.getById(id) as Produto | null;
  if (!current) {
    logger.warn(PRODUTO_TEXTS.naoEncontrado(id));
    return null;
  }
  const has = (key: string) => Object.prototype.hasOwnProperty.call(patch, key);
  if (has('nome') && isBlank(patch.nome)) {
    logger.error(PRODUTO_TEXTS.nomeVazio);
    return null;
  }
  if (typeof patch.preco === 'number' && patch.preco < 0) {
    logger.error(PRODUTO_TEXTS.precoNegativo);
    return null;
  }
  if (typeof patch.custo === 'number' && patch.custo < 0) {
    logger.error(PRODUTO_TEXTS.custoNegativo);
    return null;
  }
  const merged: Record<string, unknown> = { ...current, ...patch };
  merged.nome = typeof patch.nome === 'string' ? patch.nome.trim() : current.nome;
  for (const field of TRIMMED_FIELDS) {
    if (has(field)) merged[field] = typeof patch[field] === 'string' ? (patch[field] as string).trim() : patch[field];
    else merged[field] = current[field];
    if (merged[field] === undefined) delete merged[field];
  }
  merged.updated_at = new Date().toISOString();
  if (!isValidProduto(merged)) {
    logger.error(PRODUTO_TEXTS.atualizadoInvalido);
    return null;
  }
  return merged;
}

// Both events on every update: listeners treat them alike as "reload".
export function anunciarAtualizacaoProduto(id: string): void {
  emitChangeEvent(PRODUTO_EVENTS.criado, { id }, PRODUTO_EVENTS.storage);
  emitChangeEvent(PRODUTO_EVENTS.atualizado, { id }, PRODUTO_EVENTS.storage);
}

export async function deletarProduto(id: string): Promise<boolean> {
  if (!produtosRepo.getById(id)) {
    logger.warn(PRODUTO_TEXTS.naoEncontradoDeletar(id));
    return false;
  }
  const removed = await produtosRepo.remove(id);
  if (removed) emitChangeEvent(PRODUTO_EVENTS.atualizado, { id }, PRODUTO_EVENTS.storage);
  return removed;
}

function cleanIds(ids: unknown[]): string[] {
  const out: string[] = [];
  for (const id of ids) {
    if (typeof id !== 'string' || id === '' || out.includes(id)) continue;
    out.push(id);
  }
  return out.slice(0, PINNED_PRODUCTS_LIMIT);
}

export function getPinnedProductIds(): string[] {
  const read = readScopedJson<unknown>(PINNED_PRODUCTS_KEY, []);
  return Array.isArray(read.data) ? (read.data as unknown[]).filter((id): id is string => typeof id === 'string') : [];
}

export function togglePinnedProduct(produtoId: string): PinToggleResult {
  const current = getPinnedProductIds();
  const pinned = !current.includes(produtoId);
  const next = pinned ? [produtoId, ...current].slice(0, PINNED_PRODUCTS_LIMIT) : current.filter((id) => id !== produtoId);
  const ids = cleanIds(next);
  writeScopedJson(PINNED_PRODUCTS_KEY, ids);
  emitEvent(EVENTS.PINNED_PRODUCTS_CHANGED, { ids });
  return { pinned, ids };
}
