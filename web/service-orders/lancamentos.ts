// The service order's own postings: a paid order becomes its service
// movement and, for a card with a fee, its fee movement, per revision.
// Built through the ledger's posting core (web/ledger). `normalizarOrdem`
// fills the derived money the postings, the reconciliation and the audit
// read; the stored order is not changed.
//
// Easy to get wrong: postings are per revision: a corrected order (revision
// 2 and above) is posted again once its earlier postings were mirrored, and
// only a posting carrying that revision's marker counts as live for it.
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
  type MovimentacaoOpcoes,
} from '../ledger';
import type { OrdemServico } from './types';

type OrdemNormalizada = OrdemServico & {
  total_bruto: number;
  valorTotal: number;
  desconto: number;
  taxa_cartao_valor: number;
  taxa_cartao_percentual: number;
  total_liquido: number;
  status_pagamento: NonNullable<OrdemServico['status_pagamento']>;
};

export function normalizarOrdem(ordem: OrdemServico): OrdemNormalizada {
  const bruto = stored(ordem.total_bruto)
    ? num(ordem.total_bruto)
    : stored(ordem.valorTotal)
      ? num(ordem.valorTotal)
      : num(ordem.valorServico) + num(ordem.valorPecas);
  const desconto = stored(ordem.desconto) ? num(ordem.desconto) : 0;
  const percentual = stored(ordem.taxa_cartao_percentual) ? num(ordem.taxa_cartao_percentual) : 0;
  let taxa: number;
  if (typeof ordem.taxa_cartao_valor === 'number') taxa = ordem.taxa_cartao_valor;
  else if (isCardMethod(ordem.formaPagamento) && percentual > 0) taxa = (Math.max(0, bruto - desconto) * percentual) / 100;
  else taxa = 0;
  return {
    ...ordem,
    total_bruto: bruto,
    valorTotal: bruto,
    desconto,
    taxa_cartao_valor: taxa,
    taxa_cartao_percentual: percentual,
    total_liquido: stored(ordem.total_liquido) ? num(ordem.total_liquido) : Math.max(0, bruto - desconto - taxa),
    // an unknown stored status is kept as stored: it is simply not paid
    status_pagamento: (stored(ordem.status_pagamento) ? String(ordem.status_pagamento) : 'pendente') as OrdemNormalizada['status_pagamento'],
  };
}

interface OpcoesLancamentoOrdem {
  revision?: number;
  motivo?: string;
}

export async function criarLancamentosOrdem(ordem: OrdemServico, opcoes: OpcoesLancamentoOrdem = {}): Promise<boolean> {
  try {
    const n = normalizarOrdem(ordem);
    const asked = stored(opcoes.revision) ? opcoes.revision : stored(ordem.finance_rev) ? ordem.finance_rev : 1;
    const rev = typeof asked === 'number' && asked > 0 ? asked : 1;
    const marker = LANCAMENTO_TEXTS.refOsRev(ordem.id, rev);
    const amount = Math.max(0, n.total_bruto - n.desconto);
    const paid = n.status_pagamento === 'pago';
    const fee = num(n.taxa_cartao_valor);
    const ledger = await lerLedgerDoDocumento(ordem.id);
    logger.diagnostic(LANCAMENTO_TEXTS.diagOrdem, {
      ordemId: ordem.id,
      revision: rev,
      valor: amount,
      status: n.status_pagamento,
      formaPagamento: ordem.formaPagamento ?? null,
      movimentacoes: ledger.lidos,
    });
    if (!paid) return true;
    const revMarker = rev === 1 ? undefined : marker;
    const liveServico = findLive(ledger, {
      origemId: ordem.id,
      origemTipo: 'ordem_servico',
      categoria: 'ordem_servico',
      tipo: 'servico',
      marker: revMarker,
    });
    const liveTaxa = findLive(ledger, {
      origemId: ordem.id,
      origemTipo: 'ordem_servico',
      categoria: 'taxa_cartao',
      tipo: 'taxa_cartao',
      marker: revMarker,
    });
    const responsavel = text(ordem.tecnico).trim() || 'Sistema';
    const numero = text(ordem.numero);
    const opts = (categoria: string): MovimentacaoOpcoes => ({
      origem_tipo: 'ordem_servico',
      origem_id: ordem.id,
      categoria,
      forma_pagamento: ordem.formaPagamento,
    });
    if (amount > 0 && !liveServico) {
      const motivo = text(opcoes.motivo).trim();
      const descricao = LANCAMENTO_TEXTS.descOrdem(
        numero,
        text(ordem.clienteNome),
        text(ordem.equipamento),
        text(ordem.defeito),
        rev,
        motivo,
        ordem.id,
      );
      const mov = await criarMovimentacao('servico', amount, responsavel, descricao, opts('ordem_servico'));
      logger.info(LANCAMENTO_TEXTS.diagOrdemLancada, { ordemId: ordem.id, movimentacaoId: mov?.id ?? null, valor: amount, revision: rev });
      if (!mov) return false;
      logger.info(LANCAMENTO_TEXTS.okOrdem(ordem.id, amount));
    }
    if (isCardMethod(ordem.formaPagamento) && fee > 0 && !liveTaxa) {
      const mov = await criarMovimentacao(
        'taxa_cartao',
        fee,
        responsavel,
        LANCAMENTO_TEXTS.descTaxaOrdem(numero, rev, ordem.id),
        opts('taxa_cartao'),
      );
      if (!mov) return false;
    }
    return true;
  } catch (err) {
    logger.error(LANCAMENTO_TEXTS.erroOrdem, err);
    return false;
  }
}
