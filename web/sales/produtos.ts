// The product catalogue: validation, create, update and delete through
// `produtosRepo`, the product change events, and the short list of pinned
// products of the point of sale. Stock moves by a quantity against the
// stored product inside a transaction (`moverEstoque`, a sale's batch with
// `moverEstoqueDe`); the service neither floors nor rounds it.
//
// Easy to get wrong: no write here loads the catalogue. `atualizarProduto`
// and `deletarProduto` ask whether the product is stored (the loaded list, or
// its row on disk) and change it from its row as stored; the list functions
// still load the whole catalogue for a reader that asks for it, so a page or
// a check of a few products reads them by id or as a window
// (janela-produtos.ts) instead. Never write a stock read earlier back as an
// absolute value: a sale may have moved it meanwhile.
import {
  AdjustRefused,
  createWriteBatch,
  filterValid,
  generateId,
  produtosRepo,
  readScopedJson,
  requireStoreId,
  storageFaultText,
  writeScopedJson,
} from '../data';
import { logger } from '../diagnostics';
import { EVENTS, emitEvent } from '../events';
import { emitChangeEvent } from '../events';
import type { PinToggleResult, Produto, ProdutoInput, ProdutoPatch, ProdutoResult } from './types';

const PINNED_PRODUCTS_KEY = 'kestrova-pinned-products:v1';
const PINNED_PRODUCTS_LIMIT = 24;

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
  criarFalhou: 'Erro ao criar produto. Verifique os dados e tente novamente.',
  atualizarFalhou: 'Erro ao atualizar produto. Verifique os dados e tente novamente.',
  estoqueFalhou: 'Não foi possível salvar o estoque. Nada foi alterado.',
  estoqueCurto: (nome: string, disponivel: number) =>
    `Estoque insuficiente para "${nome}". Disponivel: ${Math.max(0, disponivel)}. Ajuste a quantidade ou reponha o estoque.`,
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

function listarProdutos(): Produto[] {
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

// A refusal logged as the rule's own text and answered as the reason.
function recusa(motivo: string, nivel: 'error' | 'warn' = 'error'): { ok: false; motivo: string } {
  logger[nivel](motivo);
  return { ok: false, motivo };
}

export async function criarProduto(dados: ProdutoInput): Promise<ProdutoResult> {
  if (isBlank(dados?.nome)) return recusa(PRODUTO_TEXTS.nomeObrigatorio);
  const custoGiven = dados.custo !== undefined && dados.custo !== null;
  if ((typeof dados.preco === 'number' && dados.preco < 0) || (custoGiven && typeof dados.custo === 'number' && dados.custo < 0)) {
    return recusa(PRODUTO_TEXTS.negativos);
  }
  const storeId = requireStoreId('Produtos');
  if (!storeId) return { ok: false, motivo: PRODUTO_TEXTS.criarFalhou };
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
  if (!isValidProduto(produto)) return recusa(PRODUTO_TEXTS.criadoInvalido);
  const saved = (await produtosRepo.upsert(produto)) as Produto | null;
  if (!saved) return { ok: false, motivo: PRODUTO_TEXTS.criarFalhou };
  emitChangeEvent(PRODUTO_EVENTS.criado, { id: saved.id }, PRODUTO_EVENTS.storage);
  return { ok: true, produto: saved };
}

/**
 * Edits a product: the patch is laid over the product as stored, inside the
 * edit's own transaction, so a sale committed meanwhile keeps its stock move
 * (a field the patch does not carry keeps its stored value). `lido`: the
 * product as the form was filled from; a stock equal to what it showed is
 * not a change of stock, and stays what the sales left on disk.
 */
export async function atualizarProduto(id: string, patch: ProdutoPatch, lido?: Pick<Produto, 'estoque'>): Promise<ProdutoResult> {
  if (!(await produtosRepo.has(id))) return recusa(PRODUTO_TEXTS.naoEncontrado(id), 'warn');
  const recusado = motivoDoPatch(patch);
  if (recusado) return recusa(recusado);
  const efetivo: ProdutoPatch = { ...patch };
  if (lido && typeof lido.estoque === 'number' && efetivo.estoque === lido.estoque) delete efetivo.estoque;
  const salvo: { produto?: Produto } = {};
  const lote = createWriteBatch();
  lote.adjust(produtosRepo, id, (atual) => {
    const merged = mesclarProduto(atual as Produto, efetivo);
    if (!merged) throw new AdjustRefused(PRODUTO_TEXTS.atualizadoInvalido);
    salvo.produto = merged;
    return merged;
  });
  const r = await lote.commit();
  if (!r.ok) return r.refused ? recusa(r.refused) : { ok: false, motivo: PRODUTO_TEXTS.atualizarFalhou };
  anunciarAtualizacaoProduto(id);
  return salvo.produto ? { ok: true, produto: salvo.produto } : { ok: false, motivo: PRODUTO_TEXTS.atualizarFalhou };
}

/**
 * Moves a product's stock by `delta` units against its stored value, in a
 * transaction of its own; `minimo` refuses a move that would leave less.
 * Answers the product as committed, or null.
 */
// A refusal (stock short of `minimo`) answers the reason; a storage failure
// its fault's text when one is known.
export async function moverEstoque(id: string, delta: number, minimo?: number): Promise<ProdutoResult> {
  let salvo: Produto | null = null;
  const lote = createWriteBatch();
  lote.adjust(produtosRepo, id, (atual) => {
    const movido = moverEstoqueDe(atual as Produto, delta, minimo);
    salvo = movido;
    return movido;
  });
  const r = await lote.commit();
  if (!r.ok) return { ok: false, motivo: r.refused ?? storageFaultText(PRODUTO_TEXTS.estoqueFalhou) };
  if (!salvo) return { ok: false, motivo: storageFaultText(PRODUTO_TEXTS.estoqueFalhou) };
  anunciarAtualizacaoProduto(id);
  return { ok: true, produto: salvo };
}

/**
 * The stored product with its stock moved by `delta` (dated); refuses with
 * `AdjustRefused` when the stock would fall below `minimo`, and fails (a
 * storage fault, not an answer) when the stored product is not valid. For a
 * write batch's `adjust`.
 */
export function moverEstoqueDe(atual: Produto, delta: number, minimo?: number): Produto {
  if (!isValidProduto(atual)) throw new Error(PRODUTO_TEXTS.atualizadoInvalido);
  const estoque = atual.estoque + delta;
  if (minimo !== undefined && estoque < minimo) throw new AdjustRefused(PRODUTO_TEXTS.estoqueCurto(atual.nome, atual.estoque));
  return { ...atual, estoque, updated_at: new Date().toISOString() };
}

// The reason a patch is refused before it is laid over the stored product.
function motivoDoPatch(patch: ProdutoPatch): string | null {
  const has = (key: string) => Object.prototype.hasOwnProperty.call(patch, key);
  if (has('nome') && isBlank(patch.nome)) return PRODUTO_TEXTS.nomeVazio;
  if (typeof patch.preco === 'number' && patch.preco < 0) return PRODUTO_TEXTS.precoNegativo;
  if (typeof patch.custo === 'number' && patch.custo < 0) return PRODUTO_TEXTS.custoNegativo;
  return null;
}

// The patch over the current product (trimmed, dated), or null when the
// result is not a valid product.
function mesclarProduto(current: Produto, patch: ProdutoPatch): Produto | null {
  const has = (key: string) => Object.prototype.hasOwnProperty.call(patch, key);
  const merged: Record<string, unknown> = { ...current, ...patch };
  merged.nome = typeof patch.nome === 'string' ? patch.nome.trim() : current.nome;
  for (const field of TRIMMED_FIELDS) {
    if (has(field)) merged[field] = typeof patch[field] === 'string' ? (patch[field] as string).trim() : patch[field];
    else merged[field] = current[field];
    if (merged[field] === undefined) delete merged[field];
  }
  merged.updated_at = new Date().toISOString();
  return isValidProduto(merged) ? merged : null;
}

// Both events on every update: listeners treat them alike as "reload".
export function anunciarAtualizacaoProduto(id: string): void {
  emitChangeEvent(PRODUTO_EVENTS.criado, { id }, PRODUTO_EVENTS.storage);
  emitChangeEvent(PRODUTO_EVENTS.atualizado, { id }, PRODUTO_EVENTS.storage);
}

export async function deletarProduto(id: string): Promise<boolean> {
  if (!(await produtosRepo.has(id))) {
    logger.warn(PRODUTO_TEXTS.naoEncontradoDeletar(id));
    return false;
  }
  const removed = await produtosRepo.removeStored(id);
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
