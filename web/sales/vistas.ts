// The sales and products as the pages read them, kept for the run and
// patched per changed record (web/data/derived.ts): the valid sales in
// display order with their search text and the count of those with a
// pending matter; the valid sales by time, for figures over a period; the
// active products in catalogue order with the count of those out of stock;
// every valid product (active or not) in catalogue order with its search
// text, as the catalogue page lists them.
//
// Easy to get wrong: a view holds what the list functions answer
// (`listarVendas`, `listarProdutosAtivos`, `listarProdutos`): change a
// validity rule there and the view follows, since it uses the same one. The
// catalogue order is the collection's own (a new product goes last, an edit
// keeps its place), which a view without an order keeps.
import { countFold, createCollectionView, onRecordsChanged, produtosRepo, repositorySource, runWhenIdle, vendasRepo } from '../data';
import { instanteDe } from '../ledger/vistas';
import { textoBuscaProduto } from './catalogo';
import { isValidProduto } from './produtos';
import { chaveOrdemVenda } from './sequence';
import type { Produto, Venda } from './types';
import { isValidVenda } from './vendas';

const texto = (v: unknown): string => (typeof v === 'string' ? v : '');

/** What a sales search looks in: number, customer, seller, the lines' product, brand and model, the total. */
function textoBuscaVenda(venda: Venda): string {
  const partes = [texto(venda.numero_venda), texto(venda.clienteNome), texto(venda.vendedor)];
  if (Array.isArray(venda.itens)) {
    for (const i of venda.itens) partes.push(texto(i?.produtoNome), texto(i?.produtoMarca), texto(i?.produtoModelo));
  }
  partes.push(venda.total === undefined || venda.total === null ? '' : String(venda.total));
  return partes.join('\u0001');
}

/** Unpaid, or numbered "PEND-" (any case) or pending: a sale the attention centre lists. */
export function vendaComPendencia(v: Venda): boolean {
  return (
    v.status_pagamento === 'pendente' ||
    v.number_status === 'pending' ||
    (typeof v.numero_venda === 'string' && v.numero_venda.toUpperCase().startsWith('PEND-'))
  );
}

const isVenda = (v: unknown): v is Venda => isValidVenda(v);

export const vendasPorNumero = createCollectionView<Venda, { pendentes: { n: number } }>({
  source: repositorySource<Venda>(vendasRepo),
  accept: isVenda,
  order: chaveOrdemVenda,
  text: textoBuscaVenda,
  folds: { pendentes: countFold(vendaComPendencia) },
});

/** A sale's time in ms for the periods: its date, else when it was made (unreadable: before every period). */
function instanteVenda(v: Venda): number {
  const r = v as unknown as Record<string, unknown>;
  return instanteDe(r.data || r.created_at);
}

export const vendasPorData = createCollectionView<Venda>({
  source: repositorySource<Venda>(vendasRepo),
  accept: isVenda,
  order: (v) => [instanteVenda(v)],
});

export const produtosAtivos = createCollectionView<Produto, { semEstoque: { n: number } }>({
  source: repositorySource<Produto>(produtosRepo),
  accept: (p) => isValidProduto(p) && p.ativo === true,
  folds: { semEstoque: countFold((p) => Number(p.estoque ?? 0) <= 0) },
});

const isProduto = (p: unknown): p is Produto => isValidProduto(p);

export const produtosCatalogo = createCollectionView<Produto>({
  source: repositorySource<Produto>(produtosRepo),
  accept: isProduto,
  text: textoBuscaProduto,
});

/** Resolves once the products are loaded and the catalogue view is built (never rejects). */
export async function carregarCatalogo(): Promise<void> {
  try {
    await produtosRepo.preloadLocal();
  } catch {
    // a failed load answers the records at hand, as the list services do
  }
  produtosCatalogo.warm();
}

let mantido = false;

/**
 * Builds the catalogue view on idle time once the products are loaded, and
 * again after each reload of them (a store change, a restore), so that the
 * catalogue page finds it ready: over a large catalogue the build is most of
 * an opening. Starts no load of its own. Once per run; the catalogue page's
 * module calls it (the shell warms that module after sign-in).
 */
export function manterCatalogoPronto(): void {
  if (mantido) return;
  mantido = true;
  const aquecer = () =>
    runWhenIdle(() => {
      if (produtosRepo.isLoaded()) produtosCatalogo.warm();
    });
  onRecordsChanged((change) => {
    if (change.tableKey === produtosRepo.tableKey && change.kind === 'reload') aquecer();
  });
  aquecer();
}
