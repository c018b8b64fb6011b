// The catalogue as its pages and the sale form's picker read it: one window
// of the host's record index at a time (web/data/window.ts), never the whole
// catalogue. The catalogue lists in the order its products were made (an
// edit keeps a product's place), as the kept list did.
//
// Easy to get wrong:
// - The search finds words by their beginning in the name, brand, model,
//   bar code and category, and whole words of the description, accents and
//   case aside; a bar code or IMEI is found by its first digits (up to 12,
//   the longest prefix the index keeps).
// - `status` is the index's text of `ativo`: "1" active, "0" inactive.
// - `completo` false: the index of an existing store is still being built;
//   the page says the list may be incomplete.
// - A record the product rules do not accept is not a product the page can
//   show; it is left out of the rows (the count comes from the index).
import { readRecord, readWindow, sumWindow, type WindowQuery } from '../data';
import type { FiltroEstoque, FiltroStatusProduto } from './catalogo';
import { isValidProduto } from './produtos';
import type { Produto } from './types';

const ATIVO = '1';
const INATIVO = '0';

// Above zero: the smallest stock a record can hold that is not zero.
const ACIMA_DE_ZERO = Number.MIN_VALUE;
const ESTOQUE_BAIXO_LIMITE = 10;

function porStatus(status: FiltroStatusProduto): WindowQuery['where'] {
  if (status === 'ativos') return { status: ATIVO };
  if (status === 'inativos') return { status: INATIVO };
  return undefined;
}

const validos = (rows: readonly Produto[]): Produto[] => rows.filter((p) => isValidProduto(p));

export interface JanelaProdutos {
  produtos: Produto[];
  /** Products the search and the filter keep. */
  total: number;
  /** Every product of the catalogue, whatever the search and the filter. */
  totalGeral: number;
  completo: boolean;
}

interface ConsultaProdutos {
  busca?: string;
  status: FiltroStatusProduto;
  offset: number;
  limit: number;
}

export async function lerJanelaProdutos({ busca, status, offset, limit }: ConsultaProdutos): Promise<JanelaProdutos> {
  const search = busca?.trim() || undefined;
  const where = porStatus(status);
  const page = await readWindow<Produto>('products', {
    search,
    where,
    order: 'at',
    offset: Math.max(0, Math.floor(offset)),
    limit: Math.max(0, Math.floor(limit)),
  });
  const totalGeral = search || where ? (await readWindow<Produto>('products', { limit: 0 })).total : page.total;
  return { produtos: validos(page.rows), total: page.total, totalGeral, completo: page.complete };
}

const PRODUTOS_PICKER_LIMITE = 8;

interface SugestoesProduto {
  produtos: Produto[];
  /** Active products the text finds (every active product without one). */
  total: number;
  completo: boolean;
}

/** What the sale form's picker offers for a text: active products only, in catalogue order. */
export async function sugerirProdutosVenda(busca: string, limite = PRODUTOS_PICKER_LIMITE): Promise<SugestoesProduto> {
  const page = await readWindow<Produto>('products', {
    search: busca.trim() || undefined,
    where: { status: ATIVO },
    order: 'at',
    limit: limite,
  });
  return { produtos: validos(page.rows).filter((p) => p.ativo === true), total: page.total, completo: page.complete };
}

/** One product as stored now, or null (gone, or not a valid product). */
export async function lerProduto(id: string): Promise<Produto | null> {
  if (!id) return null;
  const p = await readRecord<Produto>('products', id);
  return isValidProduto(p) ? p : null;
}

/** Products whose bar code has exactly these digits (at most `limite`). */
export async function produtosPorCodigo(digitos: string, limite = 20): Promise<Produto[]> {
  const d = digitos.replace(/\D/g, '');
  if (d === '') return [];
  const page = await readWindow<Produto>('products', { search: d, order: 'at', limit: limite });
  return validos(page.rows).filter((p) => typeof p.codigoBarras === 'string' && p.codigoBarras.replace(/\D/g, '') === d);
}

export interface ContagemEstoqueJanela {
  total: number;
  baixo: number;
  zerado: number;
}

const FAIXA_BAIXO = { field: 'qty', from: ACIMA_DE_ZERO, to: ESTOQUE_BAIXO_LIMITE } as const;

function consultaEstoque(filtro: FiltroEstoque): Pick<WindowQuery, 'where' | 'range'> {
  if (filtro === 'baixo') return { range: FAIXA_BAIXO };
  if (filtro === 'zerado') return { where: { qty: 0 } };
  return {};
}

/** The stock page's counts over every product: all, low (above 0 and below 10) and out of stock. */
export async function contarEstoqueJanela(): Promise<ContagemEstoqueJanela> {
  const [todos, baixo, zerado] = await Promise.all([
    sumWindow('products', {}),
    sumWindow('products', { range: FAIXA_BAIXO }),
    sumWindow('products', { where: { qty: 0 } }),
  ]);
  return { total: todos[0]?.count ?? 0, baixo: baixo[0]?.count ?? 0, zerado: zerado[0]?.count ?? 0 };
}

/**
 * Active products with no stock left (zero or below), counted by the host;
 * null while the catalogue's index is still being built.
 */
export async function contarProdutosSemEstoque(): Promise<number | null> {
  const [indice, semEstoque] = await Promise.all([
    readWindow('products', { limit: 0 }),
    sumWindow('products', { where: { status: ATIVO }, range: { field: 'qty', to: ACIMA_DE_ZERO } }),
  ]);
  return indice.complete ? (semEstoque[0]?.count ?? 0) : null;
}

/** The stock page's list: lowest stock first, one page at a time. */
export async function lerJanelaEstoque({
  busca,
  filtro,
  offset,
  limit,
}: {
  busca?: string;
  filtro: FiltroEstoque;
  offset: number;
  limit: number;
}): Promise<{ produtos: Produto[]; total: number; completo: boolean }> {
  const page = await readWindow<Produto>('products', {
    search: busca?.trim() || undefined,
    ...consultaEstoque(filtro),
    order: 'qty',
    offset: Math.max(0, Math.floor(offset)),
    limit: Math.max(0, Math.floor(limit)),
  });
  return { produtos: validos(page.rows), total: page.total, completo: page.complete };
}

/** The active products among `ids`, in their order, each read as stored now. */
export async function lerProdutosAtivos(ids: readonly string[]): Promise<Produto[]> {
  const lidos = await Promise.all(ids.map((id) => lerProduto(id)));
  return lidos.filter((p): p is Produto => p !== null && p.ativo === true);
}
