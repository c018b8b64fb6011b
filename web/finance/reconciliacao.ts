// Reconciliation and audit of the automatic postings: every paid sale,
// service order and used-device sale has one live posting of the right
// amount (and one live card-fee posting when a fee is due), and nothing
// else of it is live. The reconciliation repairs only by writing mirror
// reversals and new postings; the audit only reports.
//
// Easy to get wrong:
// - "does the document still exist?" is asked of every stored row, not of
//   the list services, which drop rows failing their record check: a stored
//   but malformed sale would lose its real income as an "orphan";
// - every read waits for its collection (`listAsync`): an unloaded one looks
//   empty and would turn every posting into an orphan;
// - the deletion of a used-device sale writes its own reversal naming the
//   sale, not the posting; such a reversal cancels one posting of that sale,
//   which the orphan step must then pass over (else the amount goes out twice);
// - the ledger is indexed once per read (reversed ids, postings by document):
//   a run over 10⁴ documents must not scan the ledger per document.
import { filterValid, financeiroRepo, ordensRepo, usadosRepo, usadosVendasRepo, vendasRepo } from '../data';
import { logger } from '../diagnostics';
import { emitEvent } from '../events';
import { emitStorageEvent } from '../events';
import { isWithinTolerance } from '../ledger/money';
import { criarLancamentosVenda } from '../sales/lancamentos';
import { normalizarVenda } from '../sales/money';
import { isValidVenda } from '../sales/vendas';
import type { Venda } from '../sales/types';
import { criarLancamentosOrdem, normalizarOrdem } from '../service-orders/lancamentos';
import { isValidOrdemServico } from '../service-orders/ordens';
import type { OrdemServico } from '../service-orders/types';
import { criarLancamentoVendaUsado } from '../shop/lancamentos';
import { isValidVendaUsado } from '../shop/usados';
import type { Usado, VendaUsado } from '../shop/types';
import { criarEstornoEspelhoDeMovimentacao, estornoRefs, isMovimentacaoEstorno } from '../ledger/estornos';
import { isValidMovimentacao } from '../ledger/movimentacoes';
import type { Movimentacao } from '../ledger/types';
import { formatMoneyAscii } from '../format';

interface RelatorioReconciliacao {
  checkedVendas: number;
  checkedOrdens: number;
  checkedUsados: number;
  missingVendas: number;
  missingOrdens: number;
  missingUsados: number;
  repairedVendas: number;
  repairedOrdens: number;
  repairedUsados: number;
  duplicateMovements: number;
  repairedDuplicates: number;
  orphanMovements: number;
  repairedOrphans: number;
  staleTaxas: number;
  repairedStaleTaxas: number;
  valueMismatches: number;
  repairedValueMismatches: number;
  skippedUsadosSemCadastro: number;
  changed: boolean;
}

export interface RelatorioIntegridadeFinanceira {
  checkedAt: string;
  paidVendasChecked: number;
  paidOrdensChecked: number;
  usedSalesChecked: number;
  totalRelevantMovements: number;
  missingVendaMirrors: number;
  missingOrdemMirrors: number;
  missingUsadoMirrors: number;
  duplicateAutomaticMovements: number;
  orphanVendaMovements: number;
  orphanOrdemMovements: number;
  orphanUsadoMovements: number;
  staleTaxaMovements: number;
  valueMismatchMovements: number;
  panelFinanceFluxConsistent: boolean;
  ids: {
    missingVendaIds: string[];
    missingOrdemIds: string[];
    missingUsadoIds: string[];
    duplicateMovementIds: string[];
    orphanVendaMovementIds: string[];
    orphanOrdemMovementIds: string[];
    orphanUsadoMovementIds: string[];
    staleTaxaMovementIds: string[];
    valueMismatchMovementIds: string[];
  };
}

const RECONCILIACAO_EVENT = 'kestrova-financeiro-reconciled';

const RECONCILIACAO_TEXTS = {
  orfao: (tipo: string, id: string) => `Lançamento órfão sem documento de origem (${tipo}:${id})`,
  dupVenda: (n: string) => `Duplicidade de venda #${n}`,
  dupTaxaVenda: (n: string) => `Duplicidade de taxa da venda #${n}`,
  vendaNaoPaga: (n: string) => `Venda #${n} não está paga`,
  vendaCorrigida: (n: string, old: number, exp: number) =>
    `Venda #${n} corrigida - valor antigo ${formatMoneyAscii(old)} / correto ${formatMoneyAscii(exp)}`,
  taxaVendaCorrigida: (n: string, old: number, exp: number) =>
    `Taxa da venda #${n} corrigida - valor antigo ${formatMoneyAscii(old)} / correto ${formatMoneyAscii(exp)}`,
  taxaIndevidaVenda: (n: string) => `Taxa indevida de venda sem cartão #${n}`,
  dupOrdem: (n: string) => `Duplicidade de OS ${n}`,
  dupTaxaOrdem: (n: string) => `Duplicidade de taxa da OS ${n}`,
  ordemNaoPaga: (n: string) => `OS ${n} não está paga`,
  ordemCorrigida: (n: string, old: number, exp: number) =>
    `OS ${n} corrigida - valor antigo ${formatMoneyAscii(old)} / correto ${formatMoneyAscii(exp)}`,
  taxaOrdemCorrigida: (n: string, old: number, exp: number) =>
    `Taxa da OS ${n} corrigida - valor antigo ${formatMoneyAscii(old)} / correto ${formatMoneyAscii(exp)}`,
  taxaIndevidaOrdem: (n: string) => `Taxa indevida de OS sem cartão ${n}`,
  dupUsado: (n: string) => `Duplicidade de venda de usado ${n}`,
  usadoCorrigido: (n: string, old: number, exp: number) =>
    `Venda de usado ${n} corrigida - valor antigo ${formatMoneyAscii(old)} / correto ${formatMoneyAscii(exp)}`,
  logVendaOk: '[Financeiro] Espelho financeiro de venda reconciliado',
  logVendaFalha: '[Financeiro] Falha ao reconciliar espelho financeiro de venda',
  logOrdemOk: '[Financeiro] Espelho financeiro de OS reconciliado',
  logOrdemFalha: '[Financeiro] Falha ao reconciliar espelho financeiro de OS',
  logUsadoSemCadastro: '[Financeiro] Venda de usado sem cadastro base para reconciliar',
  logUsadoOk: '[Financeiro] Espelho financeiro de venda de usado reconciliado',
  logUsadoFalha: '[Financeiro] Falha ao reconciliar espelho financeiro de venda de usado',
  logConcluido: '[Financeiro] Reconcile de espelhos concluído',
  logAuditoria: '[Financeiro] Auditoria de integridade concluída',
} as const;

// ---------------------------------------------------------------------------
// Shared rules

type Origem = 'venda' | 'ordem_servico' | 'venda_usado';
const ORIGENS_RECONCILIADAS = new Set<string>(['venda', 'ordem_servico', 'venda_usado']);
const CARD = new Set(['cartao', 'debito', 'credito']);
const RELEVANT_TIPOS = new Set<string>(['venda', 'venda_usado', 'servico', 'taxa_cartao']);

function num(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function stored(value: unknown): boolean {
  return value !== undefined && value !== null;
}

function valoresIguais(a: number, b: number): boolean {
  return isWithinTolerance(a, b, 0.009);
}

function instant(data: unknown): number {
  return typeof data === 'string' ? Date.parse(data) : Number.NaN;
}

// Oldest first: by date as an instant, then (unreadable or equal dates) by id.
function compareOldest(a: Movimentacao, b: Movimentacao): number {
  const ta = instant(a.data);
  const tb = instant(b.data);
  if (!Number.isNaN(ta) && !Number.isNaN(tb) && ta !== tb) return ta - tb;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

// The audit's order: by date, equal (or unreadable) dates keeping ledger order.
function byDateStable(list: readonly Movimentacao[]): Movimentacao[] {
  return list
    .map((m, i) => ({ m, i, t: instant(m.data) }))
    .sort((a, b) => {
      const ta = Number.isNaN(a.t) ? Infinity : a.t;
      const tb = Number.isNaN(b.t) ? Infinity : b.t;
      return ta !== tb ? ta - tb : a.i - b.i;
    })
    .map((x) => x.m);
}

function vendaPaga(venda: Venda): boolean {
  return !stored(venda.status_pagamento) || String(venda.status_pagamento).toLowerCase() === 'pago';
}

function ordemPaga(ordem: OrdemServico): boolean {
  return stored(ordem.status_pagamento) && String(ordem.status_pagamento).toLowerCase() === 'pago';
}

function taxaDevida(doc: { formaPagamento?: unknown; taxa_cartao_valor?: unknown }): boolean {
  const forma = typeof doc.formaPagamento === 'string' ? doc.formaPagamento.trim().toLowerCase() : '';
  return CARD.has(forma) && num(doc.taxa_cartao_valor) > 0;
}

function numeroDoc(numero: unknown, id: string): string {
  return typeof numero === 'string' && numero ? numero : id.slice(-6);
}

interface Kinds {
  origem: Origem;
  categoria: string;
  tipo: string;
}

const K = {
  venda: { origem: 'venda', categoria: 'venda', tipo: 'venda' },
  taxaVenda: { origem: 'venda', categoria: 'taxa_cartao', tipo: 'taxa_cartao' },
  ordem: { origem: 'ordem_servico', categoria: 'ordem_servico', tipo: 'servico' },
  taxaOrdem: { origem: 'ordem_servico', categoria: 'taxa_cartao', tipo: 'taxa_cartao' },
  usado: { origem: 'venda_usado', categoria: 'venda_usado', tipo: 'venda_usado' },
} satisfies Record<string, Kinds>;

// One reading of the ledger, indexed: live postings by document and kind,
// and the used-device sales' own deletion reversals by sale.
class LedgerIndex {
  readonly all: Movimentacao[];
  private readonly live = new Map<string, Movimentacao[]>();
  private readonly liveOrdered: Movimentacao[] = [];
  private readonly reversaisUsado = new Map<string, number>();

  constructor(ledger: Movimentacao[]) {
    this.all = ledger;
    const reversed = estornoRefs(ledger);
    for (const m of ledger) {
      if (isMovimentacaoEstorno(m)) {
        // a reversal naming a used-device sale but no posting: its deletion's
        if (m.origem_tipo === 'venda_usado' && m.origem_id && !(typeof m.descricao === 'string' && m.descricao.includes('Ref:mov:'))) {
          this.reversaisUsado.set(m.origem_id, (this.reversaisUsado.get(m.origem_id) ?? 0) + 1);
        }
        continue;
      }
      if (reversed.has(m.id)) continue;
      if (!m.origem_id || !m.origem_tipo || !ORIGENS_RECONCILIADAS.has(m.origem_tipo)) continue;
      this.liveOrdered.push(m);
      const key = `${m.origem_tipo}\u0000${m.origem_id}\u0000${m.categoria ?? ''}\u0000${m.tipo}`;
      const group = this.live.get(key);
      if (group) group.push(m);
      else this.live.set(key, [m]);
    }
  }

  postings(id: string, k: Kinds): Movimentacao[] {
    return this.live.get(`${k.origem}\u0000${id}\u0000${k.categoria}\u0000${k.tipo}`) ?? [];
  }

  // Live postings whose document is gone; a used-device sale's deletion
  // reversal stands for one of its postings, which is then not an orphan.
  orphans(exists: Record<Origem, Set<string>>): Movimentacao[] {
    const covered = new Map(this.reversaisUsado);
    const out: Movimentacao[] = [];
    for (const m of this.liveOrdered) {
      const origem = m.origem_tipo as Origem;
      const id = m.origem_id as string;
      if (exists[origem].has(id)) continue;
      if (origem === 'venda_usado' && m.categoria === 'venda_usado') {
        const left = covered.get(id) ?? 0;
        if (left > 0) {
          covered.set(id, left - 1);
          continue;
        }
      }
      out.push(m);
    }
    return out;
  }
}

async function lerLedger(): Promise<Movimentacao[]> {
  return filterValid(await financeiroRepo.listAsync(), isValidMovimentacao) as Movimentacao[];
}

interface Documentos {
  vendas: Venda[];
  ordens: OrdemServico[];
  usadosVendas: VendaUsado[];
  usados: Map<string, Usado>;
  exists: Record<Origem, Set<string>>;
}

async function lerDocumentos(): Promise<Documentos> {
  const [vendasRows, ordensRows, usadosVendasRows, usadosRows] = await Promise.all([
    vendasRepo.listAsync(),
    ordensRepo.listAsync(),
    usadosVendasRepo.listAsync(),
    usadosRepo.listAsync(),
  ]);
  const ids = (rows: readonly { id?: unknown }[]) => new Set(rows.map((r) => String(r?.id ?? '')));
  return {
    vendas: filterValid(vendasRows, isValidVenda) as Venda[],
    ordens: filterValid(ordensRows, isValidOrdemServico) as OrdemServico[],
    usadosVendas: filterValid(usadosVendasRows, isValidVendaUsado) as VendaUsado[],
    usados: new Map((usadosRows as Usado[]).filter((u) => u && typeof u.id === 'string').map((u) => [u.id, u])),
    exists: { venda: ids(vendasRows), ordem_servico: ids(ordensRows), venda_usado: ids(usadosVendasRows) },
  };
}

// ---------------------------------------------------------------------------
// Reconciliation

function relatorioVazio(): RelatorioReconciliacao {
  return {
    checkedVendas: 0,
    checkedOrdens: 0,
    checkedUsados: 0,
    missingVendas: 0,
    missingOrdens: 0,
    missingUsados: 0,
    repairedVendas: 0,
    repairedOrdens: 0,
    repairedUsados: 0,
    duplicateMovements: 0,
    repairedDuplicates: 0,
    orphanMovements: 0,
    repairedOrphans: 0,
    staleTaxas: 0,
    repairedStaleTaxas: 0,
    valueMismatches: 0,
    repairedValueMismatches: 0,
    skippedUsadosSemCadastro: 0,
    changed: false,
  };
}

// The ledger is read afresh only after this run wrote something; between
// writes the index of the last read stands (the mirror and posting services
// re-check the ledger themselves before writing).
class Run {
  readonly r = relatorioVazio();
  private index: LedgerIndex | null = null;

  async ledger(): Promise<LedgerIndex> {
    if (!this.index) this.index = new LedgerIndex(await lerLedger());
    return this.index;
  }

  wrote(): void {
    this.r.changed = true;
    this.index = null;
  }

  async mirror(mov: Movimentacao, motivo: string): Promise<boolean> {
    const ok = await criarEstornoEspelhoDeMovimentacao(mov, 'Sistema', motivo);
    // a refused mirror may still have been written half-way elsewhere: read again
    this.index = null;
    if (ok) this.r.changed = true;
    return ok;
  }
}

type Counter = 'repairedDuplicates' | 'repairedOrphans' | 'repairedStaleTaxas' | 'repairedValueMismatches';

async function mirrorAll(run: Run, list: readonly Movimentacao[], motivo: string, repaired: Counter): Promise<void> {
  for (const mov of list) {
    if (await run.mirror(mov, motivo)) run.r[repaired] += 1;
  }
}

// Orders the group oldest first and mirrors all but the first; answers the
// group in that order.
async function deduplicar(run: Run, group: readonly Movimentacao[], motivo: string): Promise<Movimentacao[]> {
  const ordered = group.slice().sort(compareOldest);
  if (ordered.length > 1) {
    run.r.duplicateMovements += ordered.length - 1;
    await mirrorAll(run, ordered.slice(1), motivo, 'repairedDuplicates');
  }
  return ordered;
}

// Mirrors the oldest posting when its amount is wrong; answers whether the
// mirror was written.
async function corrigirValor(
  run: Run,
  oldest: Movimentacao | undefined,
  expected: number,
  motivo: (old: number, exp: number) => string,
): Promise<boolean> {
  if (!oldest || valoresIguais(oldest.valor, expected)) return false;
  run.r.valueMismatches += 1;
  const ok = await run.mirror(oldest, motivo(oldest.valor, expected));
  if (ok) run.r.repairedValueMismatches += 1;
  return ok;
}

interface DocRules {
  id: string;
  numero: string;
  paga: boolean;
  expected: number;
  fee: number;
  feeDue: boolean;
  kMain: Kinds;
  kTaxa: Kinds;
  t: {
    dup: (n: string) => string;
    dupTaxa: (n: string) => string;
    naoPaga: (n: string) => string;
    corrigida: (n: string, old: number, exp: number) => string;
    taxaCorrigida: (n: string, old: number, exp: number) => string;
    taxaIndevida: (n: string) => string;
  };
}

// Steps shared by sales and service orders; answers whether the document
// needs its postings written again.
async function reconciliarDocumento(run: Run, d: DocRules): Promise<boolean> {
  const index = await run.ledger();
  const main = index.postings(d.id, d.kMain);
  const taxas = index.postings(d.id, d.kTaxa);
  const mainOrdered = await deduplicar(run, main, d.t.dup(d.numero));
  const taxasOrdered = await deduplicar(run, taxas, d.t.dupTaxa(d.numero));
  if (!d.paga) {
    const todos = [...mainOrdered, ...taxasOrdered];
    run.r.staleTaxas += todos.length;
    await mirrorAll(run, todos, d.t.naoPaga(d.numero), 'repairedStaleTaxas');
    return false;
  }
  const mainMirrored = await corrigirValor(run, mainOrdered[0], d.expected, (o, e) => d.t.corrigida(d.numero, o, e));
  let taxaMirrored = false;
  if (d.feeDue && taxasOrdered.length > 0) {
    taxaMirrored = await corrigirValor(run, taxasOrdered[0], d.fee, (o, e) => d.t.taxaCorrigida(d.numero, o, e));
  }
  if (!d.feeDue && taxasOrdered.length > 0) {
    run.r.staleTaxas += taxasOrdered.length;
    await mirrorAll(run, taxasOrdered, d.t.taxaIndevida(d.numero), 'repairedStaleTaxas');
  }
  const mainDue = d.expected > 0;
  return (mainDue && (mainOrdered.length === 0 || mainMirrored)) || (d.feeDue && (taxasOrdered.length === 0 || taxaMirrored));
}

const TEXTOS_VENDA: DocRules['t'] = {
  dup: RECONCILIACAO_TEXTS.dupVenda,
  dupTaxa: RECONCILIACAO_TEXTS.dupTaxaVenda,
  naoPaga: RECONCILIACAO_TEXTS.vendaNaoPaga,
  corrigida: RECONCILIACAO_TEXTS.vendaCorrigida,
  taxaCorrigida: RECONCILIACAO_TEXTS.taxaVendaCorrigida,
  taxaIndevida: RECONCILIACAO_TEXTS.taxaIndevidaVenda,
};

const TEXTOS_ORDEM: DocRules['t'] = {
  dup: RECONCILIACAO_TEXTS.dupOrdem,
  dupTaxa: RECONCILIACAO_TEXTS.dupTaxaOrdem,
  naoPaga: RECONCILIACAO_TEXTS.ordemNaoPaga,
  corrigida: RECONCILIACAO_TEXTS.ordemCorrigida,
  taxaCorrigida: RECONCILIACAO_TEXTS.taxaOrdemCorrigida,
  taxaIndevida: RECONCILIACAO_TEXTS.taxaIndevidaOrdem,
};

function regrasVenda(venda: Venda): DocRules {
  return {
    id: venda.id,
    numero: numeroDoc(venda.numero_venda, venda.id),
    paga: vendaPaga(venda),
    expected: num(normalizarVenda(venda).total_final),
    fee: num(venda.taxa_cartao_valor),
    feeDue: taxaDevida(venda),
    kMain: K.venda,
    kTaxa: K.taxaVenda,
    t: TEXTOS_VENDA,
  };
}

function regrasOrdem(ordem: OrdemServico): DocRules {
  const n = normalizarOrdem(ordem);
  return {
    id: ordem.id,
    numero: numeroDoc(ordem.numero, ordem.id),
    paga: ordemPaga(ordem),
    expected: Math.max(0, n.total_bruto - n.desconto),
    fee: num(ordem.taxa_cartao_valor),
    feeDue: taxaDevida(ordem),
    kMain: K.ordem,
    kTaxa: K.taxaOrdem,
    t: TEXTOS_ORDEM,
  };
}

function revisaoOrdem(ordem: OrdemServico): number {
  const rev = ordem.finance_rev;
  return typeof rev === 'number' && Number.isFinite(rev) && rev > 0 ? rev : 1;
}

async function executar(reason: string): Promise<RelatorioReconciliacao> {
  const run = new Run();
  const r = run.r;
  const docs = await lerDocumentos();

  const orphans = (await run.ledger()).orphans(docs.exists);
  r.orphanMovements += orphans.length;
  for (const mov of orphans) {
    if (await run.mirror(mov, RECONCILIACAO_TEXTS.orfao(String(mov.origem_tipo), String(mov.origem_id)))) r.repairedOrphans += 1;
  }

  for (const venda of docs.vendas) {
    r.checkedVendas += 1;
    const rules = regrasVenda(venda);
    if (!(await reconciliarDocumento(run, rules))) continue;
    r.missingVendas += 1;
    if (await criarLancamentosVenda(venda)) {
      r.repairedVendas += 1;
      run.wrote();
      logger.warn(RECONCILIACAO_TEXTS.logVendaOk, { reason, vendaId: venda.id, numero: rules.numero });
    } else {
      logger.error(RECONCILIACAO_TEXTS.logVendaFalha, { reason, vendaId: venda.id });
    }
  }

  for (const ordem of docs.ordens) {
    r.checkedOrdens += 1;
    const rules = regrasOrdem(ordem);
    if (!(await reconciliarDocumento(run, rules))) continue;
    r.missingOrdens += 1;
    if (await criarLancamentosOrdem(ordem, { revision: revisaoOrdem(ordem), motivo: 'Reconciliation' })) {
      r.repairedOrdens += 1;
      run.wrote();
      logger.warn(RECONCILIACAO_TEXTS.logOrdemOk, { reason, ordemId: ordem.id, numero: rules.numero });
    } else {
      logger.error(RECONCILIACAO_TEXTS.logOrdemFalha, { reason, ordemId: ordem.id });
    }
  }

  for (const venda of docs.usadosVendas) {
    r.checkedUsados += 1;
    const numero = venda.id.slice(-6);
    const index = await run.ledger();
    const ordered = await deduplicar(run, index.postings(venda.id, K.usado), RECONCILIACAO_TEXTS.dupUsado(numero));
    const usado = docs.usados.get(venda.usadoId);
    if (!usado) {
      r.skippedUsadosSemCadastro += 1;
      logger.warn(RECONCILIACAO_TEXTS.logUsadoSemCadastro, { reason, vendaId: venda.id, usadoId: venda.usadoId });
      continue;
    }
    const expected = num(venda.valorVenda);
    if (ordered.length > 0) {
      const mirrored = await corrigirValor(run, ordered[0], expected, (o, e) => RECONCILIACAO_TEXTS.usadoCorrigido(numero, o, e));
      if (!mirrored) continue;
    }
    if (!(expected > 0)) continue;
    r.missingUsados += 1;
    const quem = typeof venda.compradorId === 'string' && venda.compradorId ? venda.compradorId : 'Sistema';
    if (await criarLancamentoVendaUsado(venda, usado, quem)) {
      r.repairedUsados += 1;
      run.wrote();
      logger.warn(RECONCILIACAO_TEXTS.logUsadoOk, { reason, vendaId: venda.id, usadoId: venda.usadoId });
    } else {
      logger.error(RECONCILIACAO_TEXTS.logUsadoFalha, { reason, vendaId: venda.id, usadoId: venda.usadoId });
    }
  }

  if (r.changed) {
    try {
      emitStorageEvent(RECONCILIACAO_EVENT);
      emitEvent(RECONCILIACAO_EVENT, r);
    } catch {
      // a listener's fault is not the run's
    }
  }
  logger.info(RECONCILIACAO_TEXTS.logConcluido, { reason, result: r });
  return r;
}

let emCurso: Promise<RelatorioReconciliacao> | null = null;

// One run at a time: a call during a run answers that run's result.
export function reconciliarEspelhosFinanceiros(reason = 'manual'): Promise<RelatorioReconciliacao> {
  if (emCurso) return emCurso;
  const run = executar(reason).finally(() => {
    emCurso = null;
  });
  emCurso = run;
  return run;
}

// ---------------------------------------------------------------------------
// Audit

export async function auditarIntegridadeFinanceira(): Promise<RelatorioIntegridadeFinanceira> {
  const [ledger, docs] = await Promise.all([lerLedger(), lerDocumentos()]);
  const index = new LedgerIndex(ledger);
  const missingVenda: string[] = [];
  const missingOrdem: string[] = [];
  const missingUsado: string[] = [];
  const duplicates: string[] = [];
  const stale: string[] = [];
  const mismatch: string[] = [];
  let paidVendas = 0;
  let paidOrdens = 0;
  let usedSales = 0;

  const listDuplicates = (group: readonly Movimentacao[]) => {
    if (group.length > 1) for (const m of byDateStable(group).slice(1)) duplicates.push(m.id);
  };

  const auditarDoc = (d: DocRules, missing: string[]): boolean => {
    const main = index.postings(d.id, d.kMain);
    const taxas = index.postings(d.id, d.kTaxa);
    listDuplicates(main);
    listDuplicates(taxas);
    if (!d.paga) {
      for (const m of [...main, ...taxas]) stale.push(m.id);
      return false;
    }
    if (main.length === 0) {
      if (d.expected > 0) missing.push(d.id);
    } else if (!valoresIguais(main[0].valor, d.expected)) mismatch.push(main[0].id);
    if (d.feeDue) {
      if (taxas.length === 0) missing.push(d.id);
      else if (!valoresIguais(taxas[0].valor, d.fee)) mismatch.push(taxas[0].id);
    } else {
      for (const m of taxas) stale.push(m.id);
    }
    return true;
  };

  for (const venda of docs.vendas) if (auditarDoc(regrasVenda(venda), missingVenda)) paidVendas += 1;
  for (const ordem of docs.ordens) if (auditarDoc(regrasOrdem(ordem), missingOrdem)) paidOrdens += 1;
  for (const venda of docs.usadosVendas) {
    usedSales += 1;
    const postings = index.postings(venda.id, K.usado);
    listDuplicates(postings);
    if (!docs.usados.has(venda.usadoId)) continue;
    const expected = num(venda.valorVenda);
    if (postings.length === 0) {
      if (expected > 0) missingUsado.push(venda.id);
    } else if (!valoresIguais(postings[0].valor, expected)) mismatch.push(postings[0].id);
  }

  const orphanIds: Record<Origem, string[]> = { venda: [], ordem_servico: [], venda_usado: [] };
  for (const m of index.orphans(docs.exists)) orphanIds[m.origem_tipo as Origem].push(m.id);

  const uniq = (list: string[]) => [...new Set(list)];
  const ids = {
    missingVendaIds: uniq(missingVenda),
    missingOrdemIds: uniq(missingOrdem),
    missingUsadoIds: uniq(missingUsado),
    duplicateMovementIds: uniq(duplicates),
    orphanVendaMovementIds: orphanIds.venda,
    orphanOrdemMovementIds: orphanIds.ordem_servico,
    orphanUsadoMovementIds: orphanIds.venda_usado,
    staleTaxaMovementIds: uniq(stale),
    valueMismatchMovementIds: uniq(mismatch),
  };
  const result: RelatorioIntegridadeFinanceira = {
    checkedAt: new Date().toISOString(),
    paidVendasChecked: paidVendas,
    paidOrdensChecked: paidOrdens,
    usedSalesChecked: usedSales,
    totalRelevantMovements: ledger.filter((m) => RELEVANT_TIPOS.has(m.tipo)).length,
    missingVendaMirrors: ids.missingVendaIds.length,
    missingOrdemMirrors: ids.missingOrdemIds.length,
    missingUsadoMirrors: ids.missingUsadoIds.length,
    duplicateAutomaticMovements: ids.duplicateMovementIds.length,
    orphanVendaMovements: ids.orphanVendaMovementIds.length,
    orphanOrdemMovements: ids.orphanOrdemMovementIds.length,
    orphanUsadoMovements: ids.orphanUsadoMovementIds.length,
    staleTaxaMovements: ids.staleTaxaMovementIds.length,
    valueMismatchMovements: ids.valueMismatchMovementIds.length,
    panelFinanceFluxConsistent: Object.values(ids).every((list) => list.length === 0),
    ids,
  };
  logger.info(RECONCILIACAO_TEXTS.logAuditoria, result);
  return result;
}

export async function conferirFinanceiro(
  reason = 'manual-audit',
): Promise<{ reconcile: RelatorioReconciliacao; report: RelatorioIntegridadeFinanceira }> {
  const reconcile = await reconciliarEspelhosFinanceiros(reason);
  const report = await auditarIntegridadeFinanceira();
  return { reconcile, report };
}
