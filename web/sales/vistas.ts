// The sales as a reader of the whole history still reads them, kept for the
// run and patched per changed record (web/data/derived.ts): the valid sales
// in display order with their search text and the count of those with a
// pending matter; the valid sales by time, for figures over a period. The
// pages read windows from the host instead (janela-vendas.ts), and the
// catalogue is read the same way (janela-produtos.ts).
//
// Easy to get wrong: a view holds what the list function answers
// (`listarVendas`): change a validity rule there and the view follows, since
// it uses the same one.
import { countFold, createCollectionView, repositorySource, vendasRepo } from '../data';
import { instanteDe } from '../ledger/vistas';
import { chaveOrdemVenda } from './sequence';
import type { Venda } from './types';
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
