// Automatic postings: a business document becomes ledger movements when
// money changes hands. Each service writes a movement only when no live
// posting of that kind exists for the document, so calling it twice changes
// nothing; none raises: true when the postings are in place or nothing was
// due, false when a due movement could not be stored.
//
// Easy to get wrong:
// - a sale's paid status is its raw `status_pagamento` (missing means paid),
//   not the normalized one, which reads a missing status as "pendente";
// - the live-posting check reads the loaded ledger once per call, in one
//   pass that keeps the document's valid movements and the ids reversals
//   name (a sale runs it against 10⁵ movements);
// - a service order's postings are per revision: a corrected order (revision
//   2 and above) is posted again once its earlier postings were mirrored.
import { logger } from '../diagnostics';
import { isCardMethod, normalizarVenda } from '../sales/money';
import type { Devolucao, Venda } from '../sales/types';
import type { OrdemServico } from '../service-orders/types';
import type { Encomenda, Usado, VendaUsado } from '../shop/types';
import type { Cobranca } from './cobrancas';
import { financeiroRepo } from '../data';
import { coletarRefsEstorno, isMovimentacaoEstorno } from './estornos';
import { criarMovimentacao, isValidMovimentacao, type GravarMovimentacao } from './movimentacoes';
import type { Movimentacao, MovimentacaoOpcoes, OrigemMovimentacao, TipoMovimentacao } from './types';

const money = (valor: number) => valor.toFixed(2);

export const LANCAMENTO_TEXTS = {
  descVenda: (n: string, cliente: string) => (cliente ? `Venda #${n} - ${cliente}` : `Venda #${n}`),
  descTaxaVenda: (n: string) => `Taxa cartão - Venda #${n}`,
  descOrdem: (numero: string, cliente: string, equipamento: string, defeito: string, rev: number, motivo: string, id: string) =>
    `OS ${numero} - ${cliente}\n${equipamento} - ${defeito}\n` +
    (rev >= 2 ? `🔁 Correção #${rev}${motivo ? ` - ${motivo}` : ''} ` : '') +
    `(${LANCAMENTO_TEXTS.refOsRev(id, rev)})`,
  descTaxaOrdem: (numero: string, rev: number, id: string) =>
    `Taxa cartão - OS ${numero}${rev >= 2 ? ` (Correção #${rev})` : ''} (${LANCAMENTO_TEXTS.refOsRev(id, rev)})`,
  refOsRev: (id: string, rev: number) => `Ref:osrev:${id}:${rev}`,
  descCompraUsado: (titulo: string, imei: string) => `Compra Usado - ${titulo}${imei ? ` (IMEI: ${imei})` : ''}`,
  resultadoUsado: (resultado: number) =>
    resultado >= 0 ? `(Lucro: R$ ${money(resultado)})` : `(Prejuízo: R$ ${money(Math.abs(resultado))})`,
  descVendaUsado: (titulo: string, imei: string, resultado: number) =>
    `Venda Usado - ${titulo}${imei ? ` (IMEI: ${imei})` : ''} ${LANCAMENTO_TEXTS.resultadoUsado(resultado)}`,
  descSinalEncomenda: (produto: string, cliente: string) => `Sinal de encomenda - ${produto} (Cliente: ${cliente})`,
  descCompraEncomenda: (produto: string) => `Compra para encomenda - ${produto}`,
  descEntregaEncomenda: (produto: string, cliente: string) => `Entrega de encomenda - ${produto} (Cliente: ${cliente})`,
  descCobranca: (descricao: string, cliente: string) => `Recebimento de cobrança - ${descricao} (Cliente: ${cliente})`,
  descDevolucao: (cliente: string, motivo: string) => `Devolução - ${cliente} - ${motivo}`,

  okVenda: (id: string, valor: number) => `[Financeiro] ✅ Lançamento de venda criado: ${id} (R$ ${money(valor)})`,
  okTaxaVenda: (id: string, valor: number) => `[Financeiro] ✅ Taxa de cartão registrada para venda ${id} (R$ ${money(valor)})`,
  okOrdem: (id: string, valor: number) => `[Financeiro] ✅ Lançamento de OS criado: ${id} (R$ ${money(valor)})`,
  okCompraUsado: (valor: number, id: string) => `[Financeiro] Saída criada: R$ ${money(valor)} - Compra Usado ${id}`,
  okVendaUsado: (valor: number, resultado: number, id: string) =>
    `[Financeiro] Entrada criada: R$ ${money(valor)} (Lucro: R$ ${money(resultado)}) - Venda Usado ${id}`,
  okOutro: (kind: string, valor: number) => `[Financeiro] ✅ Lançamento de ${kind} criado: R$ ${money(valor)}`,
  jaExiste: (kind: string, id: string) => `[Financeiro] Lançamento já existe para ${kind} ${id}`,
  jaExisteEncomenda: (etapa: string, id: string) => `[Financeiro] Lançamento de ${etapa} já existe para encomenda ${id}`,

  erroVenda: '[Financeiro] Erro ao criar lançamentos para venda:',
  erroOrdem: '[Financeiro] Erro ao criar lançamentos para OS:',
  erroCompraUsado: '[Financeiro] Erro ao criar lançamentos para compra de usado:',
  erroVendaUsado: '[Financeiro] Erro ao criar lançamentos para venda de usado:',
  erroSinal: '[Financeiro] Erro ao criar lançamento de sinal de encomenda:',
  erroCompraEncomenda: '[Financeiro] Erro ao criar lançamento de compra de encomenda:',
  erroEntrega: '[Financeiro] Erro ao criar lançamento de entrega de encomenda:',
  erroCobranca: '[Financeiro] Erro ao criar lançamento de recebimento de cobrança:',
  erroDevolucao: '[Financeiro] Erro ao criar lançamento de devolução:',

  diagVenda: '[P0-10][FinanceiroWrite] venda',
  diagVendaLancada: '[P0-10][FinanceiroWrite] venda_lancada',
  diagOrdem: '[P0-10][FinanceiroWrite] ordem_servico',
  diagOrdemLancada: '[P0-10][FinanceiroWrite] ordem_lancada',
} as const;

function num(value: unknown): number {
  return typeof value === 'number' && !Number.isNaN(value) ? value : 0;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value);
}

function stored(value: unknown): boolean {
  return value !== undefined && value !== null;
}

interface LiveQuery {
  origemId: string;
  origemTipo: OrigemMovimentacao;
  categoria: string;
  tipo?: TipoMovimentacao;
  marker?: string;
}

// What the live-posting check needs of the ledger, from one pass over the
// loaded rows: the document's valid movements and the ids that valid
// reversals name. Same answer as filtering the whole ledger first.
interface LedgerDoDocumento {
  movimentos: Movimentacao[];
  estornados: Set<string>;
  lidos: number;
}

async function lerLedgerDoDocumento(origemId: string): Promise<LedgerDoDocumento> {
  const rows = await financeiroRepo.listAsync();
  const movimentos: Movimentacao[] = [];
  const estornados = new Set<string>();
  for (const row of rows) {
    const doDocumento = row.origem_id === origemId;
    const citaOutro = typeof row.descricao === 'string' && row.descricao.includes('Ref:mov:');
    if ((!doDocumento && !citaOutro) || !isValidMovimentacao(row)) continue;
    if (doDocumento) movimentos.push(row);
    if (citaOutro) coletarRefsEstorno(row, estornados);
  }
  return { movimentos, estornados, lidos: rows.length };
}

// A live posting: not a reversal, not reversed, and of this document, kind
// and category (and revision marker, when one is asked for).
function findLive(ledger: LedgerDoDocumento, q: LiveQuery): Movimentacao | undefined {
  return ledger.movimentos.find(
    (m) =>
      m.origem_id === q.origemId &&
      m.origem_tipo === q.origemTipo &&
      m.categoria === q.categoria &&
      (q.tipo === undefined || m.tipo === q.tipo) &&
      (q.marker === undefined || (typeof m.descricao === 'string' && m.descricao.includes(q.marker))) &&
      !isMovimentacaoEstorno(m) &&
      !ledger.estornados.has(m.id),
  );
}

// ---------------------------------------------------------------------------
// Sales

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

// ---------------------------------------------------------------------------
// Service orders

export type OrdemNormalizada = OrdemServico & {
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

export interface OpcoesLancamentoOrdem {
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
    const liveServico = findLive(ledger, { origemId: ordem.id, origemTipo: 'ordem_servico', categoria: 'ordem_servico', tipo: 'servico', marker: revMarker });
    const liveTaxa = findLive(ledger, { origemId: ordem.id, origemTipo: 'ordem_servico', categoria: 'taxa_cartao', tipo: 'taxa_cartao', marker: revMarker });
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
      const descricao = LANCAMENTO_TEXTS.descOrdem(numero, text(ordem.clienteNome), text(ordem.equipamento), text(ordem.defeito), rev, motivo, ordem.id);
      const mov = await criarMovimentacao('servico', amount, responsavel, descricao, opts('ordem_servico'));
      logger.info(LANCAMENTO_TEXTS.diagOrdemLancada, { ordemId: ordem.id, movimentacaoId: mov?.id ?? null, valor: amount, revision: rev });
      if (!mov) return false;
      logger.info(LANCAMENTO_TEXTS.okOrdem(ordem.id, amount));
    }
    if (isCardMethod(ordem.formaPagamento) && fee > 0 && !liveTaxa) {
      const mov = await criarMovimentacao('taxa_cartao', fee, responsavel, LANCAMENTO_TEXTS.descTaxaOrdem(numero, rev, ordem.id), opts('taxa_cartao'));
      if (!mov) return false;
    }
    return true;
  } catch (err) {
    logger.error(LANCAMENTO_TEXTS.erroOrdem, err);
    return false;
  }
}

// ---------------------------------------------------------------------------
// Single postings: used devices, customer orders, receivables, returns

interface SinglePosting {
  origemId: string;
  origemTipo: OrigemMovimentacao;
  categoria: string;
  tipo: TipoMovimentacao;
  valor: number;
  responsavel: string;
  descricao: () => string;
  formaPagamento?: string;
  jaExiste: string;
  ok: () => string;
  erro: string;
  // the live-posting check comes before the amount test (used devices)
  checkFirst?: boolean;
}

async function postSingle(p: SinglePosting): Promise<boolean> {
  try {
    if (!p.checkFirst && !(p.valor > 0)) return true;
    const ledger = await lerLedgerDoDocumento(p.origemId);
    if (findLive(ledger, { origemId: p.origemId, origemTipo: p.origemTipo, categoria: p.categoria })) {
      logger.info(p.jaExiste);
      return true;
    }
    if (!(p.valor > 0)) return true;
    const mov = await criarMovimentacao(p.tipo, p.valor, p.responsavel || 'Sistema', p.descricao(), {
      origem_tipo: p.origemTipo,
      origem_id: p.origemId,
      categoria: p.categoria,
      forma_pagamento: p.formaPagamento,
    });
    if (!mov) return false;
    logger.info(p.ok());
    return true;
  } catch (err) {
    logger.error(p.erro, err);
    return false;
  }
}

export function criarLancamentoCompraUsado(usado: Usado, responsavel = 'Sistema'): Promise<boolean> {
  return (async () => {
    try {
      const valor = num(usado.valorCompra);
      return await postSingle({
        origemId: usado.id,
        origemTipo: 'compra_usado',
        categoria: 'compra_usado',
        tipo: 'compra_usado',
        valor,
        responsavel,
        descricao: () => LANCAMENTO_TEXTS.descCompraUsado(text(usado.titulo), text(usado.imei)),
        formaPagamento: 'dinheiro',
        jaExiste: LANCAMENTO_TEXTS.jaExiste('compra_usado', usado.id),
        ok: () => LANCAMENTO_TEXTS.okCompraUsado(valor, usado.id),
        erro: LANCAMENTO_TEXTS.erroCompraUsado,
        checkFirst: true,
      });
    } catch (err) {
      logger.error(LANCAMENTO_TEXTS.erroCompraUsado, err);
      return false;
    }
  })();
}

export function criarLancamentoVendaUsado(venda: VendaUsado, usado: Usado, responsavel = 'Sistema'): Promise<boolean> {
  return (async () => {
    try {
      const valor = num(venda.valorVenda);
      const resultado = valor - num(usado?.valorCompra);
      return await postSingle({
        origemId: venda.id,
        origemTipo: 'venda_usado',
        categoria: 'venda_usado',
        tipo: 'venda_usado',
        valor,
        responsavel,
        descricao: () => LANCAMENTO_TEXTS.descVendaUsado(text(usado?.titulo), text(usado?.imei), resultado),
        formaPagamento: 'dinheiro',
        jaExiste: LANCAMENTO_TEXTS.jaExiste('venda_usado', venda.id),
        ok: () => LANCAMENTO_TEXTS.okVendaUsado(valor, resultado, venda.id),
        erro: LANCAMENTO_TEXTS.erroVendaUsado,
        checkFirst: true,
      });
    } catch (err) {
      logger.error(LANCAMENTO_TEXTS.erroVendaUsado, err);
      return false;
    }
  })();
}

type EtapaEncomenda = 'sinal' | 'compra' | 'entrega';

const ENCOMENDA: Record<EtapaEncomenda, { categoria: string; tipo: TipoMovimentacao; erro: string }> = {
  sinal: { categoria: 'encomenda_sinal', tipo: 'entrada', erro: LANCAMENTO_TEXTS.erroSinal },
  compra: { categoria: 'encomenda_compra', tipo: 'saida', erro: LANCAMENTO_TEXTS.erroCompraEncomenda },
  entrega: { categoria: 'encomenda_entrega', tipo: 'entrada', erro: LANCAMENTO_TEXTS.erroEntrega },
};

function lancamentoEncomenda(etapa: EtapaEncomenda, encomenda: Encomenda, valor: number, responsavel: string): Promise<boolean> {
  const spec = ENCOMENDA[etapa];
  return (async () => {
    try {
      const produto = text(encomenda.produto);
      const cliente = text(encomenda.clienteNome);
      return await postSingle({
        origemId: encomenda.id,
        origemTipo: 'encomenda',
        categoria: spec.categoria,
        tipo: spec.tipo,
        valor,
        responsavel,
        descricao: () =>
          etapa === 'sinal'
            ? LANCAMENTO_TEXTS.descSinalEncomenda(produto, cliente)
            : etapa === 'compra'
              ? LANCAMENTO_TEXTS.descCompraEncomenda(produto)
              : LANCAMENTO_TEXTS.descEntregaEncomenda(produto, cliente),
        jaExiste: LANCAMENTO_TEXTS.jaExisteEncomenda(etapa, encomenda.id),
        ok: () => LANCAMENTO_TEXTS.okOutro(spec.categoria, valor),
        erro: spec.erro,
      });
    } catch (err) {
      logger.error(spec.erro, err);
      return false;
    }
  })();
}

export function criarLancamentoSinalEncomenda(encomenda: Encomenda, valor: number, responsavel = 'Sistema'): Promise<boolean> {
  return lancamentoEncomenda('sinal', encomenda, valor, responsavel);
}

export function criarLancamentoCompraEncomenda(encomenda: Encomenda, valor: number, responsavel = 'Sistema'): Promise<boolean> {
  return lancamentoEncomenda('compra', encomenda, valor, responsavel);
}

export function criarLancamentoEntregaEncomenda(encomenda: Encomenda, valor: number, responsavel = 'Sistema'): Promise<boolean> {
  return lancamentoEncomenda('entrega', encomenda, valor, responsavel);
}

export function criarLancamentoCobranca(cobranca: Cobranca, responsavel = 'Sistema'): Promise<boolean> {
  return (async () => {
    try {
      const valor = num(cobranca.valor);
      return await postSingle({
        origemId: cobranca.id,
        origemTipo: 'cobranca',
        categoria: 'recebimento_cobranca',
        tipo: 'entrada',
        valor,
        responsavel,
        descricao: () => LANCAMENTO_TEXTS.descCobranca(text(cobranca.descricao), text(cobranca.clienteNome)),
        formaPagamento: cobranca.formaPagamento,
        jaExiste: LANCAMENTO_TEXTS.jaExiste('cobranca', cobranca.id),
        ok: () => LANCAMENTO_TEXTS.okOutro('cobrança', valor),
        erro: LANCAMENTO_TEXTS.erroCobranca,
      });
    } catch (err) {
      logger.error(LANCAMENTO_TEXTS.erroCobranca, err);
      return false;
    }
  })();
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
