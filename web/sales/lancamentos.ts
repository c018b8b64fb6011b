// The sale's own postings: a paid sale becomes its sale movement and, for a
// card with a fee, its fee movement; a refunded return becomes one exit.
// Built through the ledger's posting core (web/ledger), which keeps them
// idempotent per document and category and never raising.
//
// Easy to get wrong: a sale's paid status is its raw `status_pagamento`
// (missing means paid), not the normalized one, which reads a missing status
// as "pendente".
import { logger } from '../diagnostics';
import {
  LANCAMENTO_TEXTS,
  criarMovimentacao,
  fieldText as text,
  findLive,
  isCardMethod,
  isStored as stored,
  lerLedgerDoDocumento,
  numberOrZero as num,
  postSingle,
  type GravarMovimentacao,
  type MovimentacaoOpcoes,
} from '../ledger';
import { normalizarVenda } from './money';
import type { Devolucao, Venda } from './types';

// `gravar` writes each movement: `criarMovimentacao`, or the sale's own
// writer, which puts it in the transaction of the sale.
export async function criarLancamentosVenda(venda: Venda, gravar: GravarMovimentacao = criarMovimentacao): Promise<boolean> {
  try {
    const n = normalizarVenda(venda);
    const amount = num(n.total_final);
    const status = stored(venda.status_pagamento) ? String(venda.status_pagamento) : 'pago';
    const paid = status === 'pago';
    const card = isCardMethod(venda.formaPagamento);
    const fee = num(n.taxa_cartao_valor);
    const ledger = await lerLedgerDoDocumento(venda.id);
    logger.diagnostic(LANCAMENTO_TEXTS.diagVenda, {
      vendaId: venda.id,
      totalFinal: amount,
      status,
      formaPagamento: venda.formaPagamento ?? null,
      movimentacoes: ledger.lidos,
    });
    if (!paid) return true;
    const label = text(venda.numero_venda) || venda.id.slice(-6);
    const responsavel = text(venda.vendedor).trim() || 'Sistema';
    const liveVenda = findLive(ledger, { origemId: venda.id, origemTipo: 'venda', categoria: 'venda', tipo: 'venda' });
    const liveTaxa = findLive(ledger, { origemId: venda.id, origemTipo: 'venda', categoria: 'taxa_cartao', tipo: 'taxa_cartao' });
    const opcoes = (categoria: string): MovimentacaoOpcoes => ({
      origem_tipo: 'venda',
      origem_id: venda.id,
      categoria,
      forma_pagamento: venda.formaPagamento,
    });
    if (amount > 0 && !liveVenda) {
      const mov = await gravar('venda', amount, responsavel, LANCAMENTO_TEXTS.descVenda(label, text(venda.clienteNome).trim()), opcoes('venda'));
      logger.diagnostic(LANCAMENTO_TEXTS.diagVendaLancada, { vendaId: venda.id, movimentacaoId: mov?.id ?? null, valor: amount });
      if (!mov) return false;
      logger.info(LANCAMENTO_TEXTS.okVenda(venda.id, amount));
    }
    if (card && fee > 0 && !liveTaxa) {
      const mov = await gravar('taxa_cartao', fee, responsavel, LANCAMENTO_TEXTS.descTaxaVenda(label), opcoes('taxa_cartao'));
      if (!mov) return false;
      logger.info(LANCAMENTO_TEXTS.okTaxaVenda(venda.id, fee));
    }
    return true;
  } catch (err) {
    logger.error(LANCAMENTO_TEXTS.erroVenda, err);
    return false;
  }
}

export function criarLancamentoDevolucao(devolucao: Devolucao, responsavel = 'Sistema'): Promise<boolean> {
  return (async () => {
    try {
      const valor = num(devolucao.valorDevolvido);
      return await postSingle({
        origemId: devolucao.id,
        origemTipo: 'devolucao',
        categoria: 'devolucao',
        tipo: 'saida',
        valor,
        responsavel,
        descricao: () => LANCAMENTO_TEXTS.descDevolucao(text(devolucao.clienteNome), text(devolucao.motivo)),
        jaExiste: LANCAMENTO_TEXTS.jaExiste('devolucao', devolucao.id),
        ok: () => LANCAMENTO_TEXTS.okOutro('devolução', valor),
        erro: LANCAMENTO_TEXTS.erroDevolucao,
      });
    } catch (err) {
      logger.error(LANCAMENTO_TEXTS.erroDevolucao, err);
      return false;
    }
  })();
}
