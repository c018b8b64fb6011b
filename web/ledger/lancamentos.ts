// The posting core: what every automatic posting shares, whichever domain
// builds it. A domain (web/sales, web/service-orders, web/shop, and the
// receivables of web/finance) turns its document into movements here: it
// reads the document's live postings (`lerLedgerDoDocumento`, `findLive`) and
// writes through `criarMovimentacao`, or hands one movement to `postSingle`.
// Each posting service writes a movement only when no live posting of that
// kind exists for the document, so calling it twice changes nothing; none
// raises: true when the postings are in place or nothing was due, false when
// a due movement could not be stored.
//
// Easy to get wrong:
// - the live-posting check reads the loaded ledger once per call, in one
//   pass that keeps the document's valid movements and the ids reversals
//   name (a sale runs it against 10⁵ movements);
// - the descriptions and log lines are the ledger's texts (LANCAMENTO_TEXTS,
//   one home for all of them): reversals and the reconciliation read markers
//   such as "Ref:osrev:" back out of them.
import { logger } from '../diagnostics';
import { financeiroRepo, readWindow } from '../data';
import { coletarRefsEstorno, isMovimentacaoEstorno } from './estornos';
import { criarMovimentacao, isValidMovimentacao } from './movimentacoes';
import type { Movimentacao, OrigemMovimentacao, TipoMovimentacao } from './types';
import { formatMoneyAscii } from '../format';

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
    resultado >= 0 ? `(Lucro: ${formatMoneyAscii(resultado)})` : `(Prejuízo: ${formatMoneyAscii(Math.abs(resultado))})`,
  descVendaUsado: (titulo: string, imei: string, resultado: number) =>
    `Venda Usado - ${titulo}${imei ? ` (IMEI: ${imei})` : ''} ${LANCAMENTO_TEXTS.resultadoUsado(resultado)}`,
  descSinalEncomenda: (produto: string, cliente: string) => `Sinal de encomenda - ${produto} (Cliente: ${cliente})`,
  descCompraEncomenda: (produto: string) => `Compra para encomenda - ${produto}`,
  descEntregaEncomenda: (produto: string, cliente: string) => `Entrega de encomenda - ${produto} (Cliente: ${cliente})`,
  descCobranca: (descricao: string, cliente: string) => `Recebimento de cobrança - ${descricao} (Cliente: ${cliente})`,
  descDevolucao: (cliente: string, motivo: string) => `Devolução - ${cliente} - ${motivo}`,

  okVenda: (id: string, valor: number) => `[Financeiro] ✅ Lançamento de venda criado: ${id} (${formatMoneyAscii(valor)})`,
  okTaxaVenda: (id: string, valor: number) => `[Financeiro] ✅ Taxa de cartão registrada para venda ${id} (${formatMoneyAscii(valor)})`,
  okOrdem: (id: string, valor: number) => `[Financeiro] ✅ Lançamento de OS criado: ${id} (${formatMoneyAscii(valor)})`,
  okCompraUsado: (valor: number, id: string) => `[Financeiro] Saída criada: ${formatMoneyAscii(valor)} - Compra Usado ${id}`,
  okVendaUsado: (valor: number, resultado: number, id: string) =>
    `[Financeiro] Entrada criada: ${formatMoneyAscii(valor)} (Lucro: ${formatMoneyAscii(resultado)}) - Venda Usado ${id}`,
  okOutro: (kind: string, valor: number) => `[Financeiro] ✅ Lançamento de ${kind} criado: ${formatMoneyAscii(valor)}`,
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

// A stored number, else 0 (NaN counts as missing).
export function numberOrZero(value: unknown): number {
  return typeof value === 'number' && !Number.isNaN(value) ? value : 0;
}

// A field as text: missing is the empty text.
export function fieldText(value: unknown): string {
  return typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value);
}

// Present and not null: a stored 0 counts as stored.
export function isStored(value: unknown): boolean {
  return value !== undefined && value !== null;
}

interface LiveQuery {
  origemId: string;
  origemTipo: OrigemMovimentacao;
  categoria: string;
  tipo?: TipoMovimentacao;
  marker?: string;
}

// What the live-posting check needs of the ledger, read from the loaded
// rows without a copy: the document's valid movements and, when it has any,
// the ids that valid reversals name (only its movements are ever looked up
// there, so a new document, the usual case, skips the text search). Same
// answer as filtering the whole ledger first.
interface LedgerDoDocumento {
  movimentos: Movimentacao[];
  estornados: Set<string>;
  lidos: number;
}

// A document with no posting yet (a new sale, the usual case) is known from
// the host's index without reading the whole ledger; one that has postings,
// a ledger this run wrote to for it, or an index still being built, reads
// the loaded ledger as before.
async function semLancamentosNoHost(origemId: string): Promise<boolean> {
  if (financeiroRepo.isLoaded() || financeiroRepo.held().some((row) => row.origem_id === origemId)) return false;
  try {
    const janela = await readWindow<Movimentacao>('finance', { where: { ref: origemId }, limit: 1 });
    return janela.complete && janela.total === 0;
  } catch {
    return false;
  }
}

export async function lerLedgerDoDocumento(origemId: string): Promise<LedgerDoDocumento> {
  if (await semLancamentosNoHost(origemId)) return { movimentos: [], estornados: new Set(), lidos: 0 };
  try {
    await financeiroRepo.preloadLocal();
  } catch {
    // a failed load answers the records at hand
  }
  const rows = financeiroRepo.items();
  const movimentos: Movimentacao[] = [];
  const estornados = new Set<string>();
  for (const row of rows) {
    if (row.origem_id === origemId && isValidMovimentacao(row)) movimentos.push(row);
  }
  if (movimentos.length > 0) {
    for (const row of rows) {
      if (typeof row.descricao === 'string' && row.descricao.includes('Ref:mov:') && isValidMovimentacao(row)) coletarRefsEstorno(row, estornados);
    }
  }
  return { movimentos, estornados, lidos: rows.length };
}

// A live posting: not a reversal, not reversed, and of this document, kind
// and category (and revision marker, when one is asked for).
export function findLive(ledger: LedgerDoDocumento, q: LiveQuery): Movimentacao | undefined {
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

// One movement for one document (used devices, customer orders,
// receivables, returns): skipped when a live posting of its category exists.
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

export async function postSingle(p: SinglePosting): Promise<boolean> {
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
