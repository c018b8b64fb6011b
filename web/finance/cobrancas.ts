// Receivables: amounts a customer owes the store. Entering `paga` posts one
// receipt entry; leaving it mirrors that entry; deleting a paid receivable
// mirrors it first. Any status may follow any other, set by hand only.
//
// Easy to get wrong:
// - a service answers a refusal/false and leaves the stored row as it was
//   whenever the ledger could not follow (posting or reversal not written);
// - the patch is laid over the stored row: a key sent without a value
//   (`formaPagamento`, `dataPagamento`, `observacoes` when leaving `paga`)
//   removes that field.
import { cobrancasRepo, generateId, moveStoreIndex, readRecord, readWindow, requireStoreId, sumWindow } from '../data';
import { errorText, NO_MESSAGE } from '../platform';
import { logger } from '../diagnostics';
import { emitChangeEvent } from '../events';
import { LANCAMENTO_TEXTS, fieldText as text, numberOrZero as num, postSingle } from '../ledger';
import { criarEstornoFallback, criarEstornosEspelhoPorOrigem } from '../ledger/estornos';
import { quemAge } from '../access/acting';

type StatusCobranca = 'pendente' | 'paga' | 'vencida' | 'cancelada';

export interface Cobranca {
  id: string;
  clienteId: string;
  clienteNome: string;
  descricao: string;
  valor: number;
  // year-month-day as entered
  vencimento: string;
  status: StatusCobranca | string;
  // present only while paid
  formaPagamento?: string;
  dataPagamento?: string;
  observacoes?: string;
  dataCriacao: string;
  storeId?: string;
  [field: string]: unknown;
}

type CobrancaInput = Omit<Cobranca, 'id' | 'dataCriacao' | 'storeId'>;

export type CobrancaResult = { ok: true; cobranca: Cobranca } | { ok: false; motivo: string };

export const STATUS_COBRANCA_LABELS: Record<StatusCobranca, string> = {
  pendente: 'Pendente',
  paga: 'Paga',
  vencida: 'Vencida',
  cancelada: 'Cancelada',
};

export const COBRANCA_EVENTS = {
  criada: 'kestrova-cobranca-criada',
  atualizada: 'kestrova-cobranca-atualizada',
  deletada: 'kestrova-cobranca-deletada',
  storage: 'kestrova-cobrancas-updated',
} as const;

export const COBRANCA_TEXTS = {
  semLoja: 'store_id não configurado',
  valorInvalido: '⚠️ O valor da cobrança deve ser maior que R$ 0,00.',
  falhaCriar: 'Falha ao criar cobrança. O registro não foi persistido no banco local.',
  falhaSalvar: 'Falha ao salvar cobrança. Nenhuma alteração foi confirmada no financeiro local.',
  falhaPersistir: '[Cobrancas] Falha ao persistir cobrança no repositório local.',
  falhaLancamentoCriacao: (id: string) => `[Cobrancas] Falha ao criar lançamento financeiro da cobrança ${id}. Registro removido.`,
  falhaLancamento: (id: string) => `[Cobrancas] Falha ao criar lançamento financeiro da cobrança ${id}. Rollback aplicado.`,
  falhaEstorno: (id: string) => `[Cobrancas] Estorno da cobrança ${id} não confirmado. Rollback aplicado.`,
  erroFinanceiro: '[Cobrancas] Erro ao criar lançamento/estorno financeiro. Aplicando rollback da cobrança:',
  falhaRollback: '[Cobrancas] Falha ao fazer rollback da cobrança após erro financeiro:',
  naoEncontrada: (id: string) => `Cobrança com id ${id} não encontrada para deletar`,
  estornoIncompleto: (r: { sourceCount: number; created: number; skipped: number; failed: number }) =>
    `Estorno incompleto da cobrança: fontes=${r.sourceCount}, criados=${r.created}, pulados=${r.skipped}, falhas=${r.failed}`,
  fallbackFalhou: 'Falha ao criar estorno fallback da cobrança',
  exclusaoCancelada: '[Cobrancas] Erro ao criar estorno espelho. Exclusão cancelada para evitar divergência:',
  motivoVoltou: 'Cobrança voltou de PAGA',
  motivoDeletada: 'Cobrança deletada',
  descFallback: '🔄 Estorno - Cobrança (fallback)',
} as const;

// Synchronous and unchecked: every cached row; empty until the collection
// has loaded (the first call starts the load).
// The receivable's posting: a receivable received becomes one entry,
// written once, through the ledger's posting core (web/ledger).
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

export function listarCobrancas(): Cobranca[] {
  return cobrancasRepo.list() as Cobranca[];
}

// ---- host windows
//
// The list, its counts and sums are asked of the host's record index: `at`
// is when a receivable was made (the list's order), `num` its due date and
// `qty` its payment time, both in ms (a due date "YYYY-MM-DD" counts from
// that day's 00:00 UTC), `status`, `amount` and `ref` (the customer) as named.
// Its search finds words of the customer's name and of the description by
// their beginning, accents and case aside.

interface PaginaCobrancas {
  itens: Cobranca[];
  /** Receivables the filter finds. */
  total: number;
  /** False while the store's index is still being built: the list is partial. */
  completo: boolean;
}

const isCobranca = (v: unknown): v is Cobranca => !!v && typeof v === 'object' && !Array.isArray(v) && typeof (v as { id?: unknown }).id === 'string';

/** One page of the receivables, newest first, filtered by status (`todos`: any) and search. */
export async function paginaCobrancas(f: { busca: string; status: string; offset: number; limit: number }): Promise<PaginaCobrancas> {
  const search = f.busca.trim() || undefined;
  const where = f.status && f.status !== 'todos' ? { status: f.status } : undefined;
  const page = await readWindow<Cobranca>('cobrancas', { search, where, order: 'at', desc: true, offset: f.offset, limit: f.limit });
  if (!page.complete) void moveStoreIndex();
  return { itens: page.rows.filter(isCobranca), total: page.total, completo: page.complete };
}

/** One receivable by id from the host (no collection load); the loaded collection's when the host cannot answer. */
export async function lerCobrancaPorId(id: string): Promise<Cobranca | null> {
  try {
    const c = await readRecord<Cobranca>('cobrancas', id);
    return isCobranca(c) ? c : null;
  } catch {
    return lerCobranca(id);
  }
}

/**
 * The receivables received within `de`..`ate` (both included): the paid ones
 * by their payment time, or by when they were made where that is missing.
 */
export async function somarCobrancasPagas(de: number, ate: number): Promise<{ soma: number; quantidade: number; completo: boolean }> {
  const [pagas, semData, indice] = await Promise.all([
    sumWindow('cobrancas', { where: { status: 'paga' }, range: { field: 'qty', from: de, to: ate + 1 } }),
    sumWindow('cobrancas', { where: { status: 'paga', qty: null }, range: { field: 'at', from: de, to: ate + 1 } }),
    readWindow('cobrancas', { limit: 0 }),
  ]);
  const todas = [...pagas, ...semData];
  return { soma: todas.reduce((s, g) => s + g.amount, 0), quantidade: todas.reduce((n, g) => n + g.count, 0), completo: indice.complete };
}

/**
 * The receivables still to receive on `agora`'s day: overdue (marked so, or
 * pending with a due day before today) and pending (the rest); null while the
 * store's index is still being built.
 */
export async function contarCobrancasEmAberto(agora: Date): Promise<{ vencidas: number; pendentes: number } | null> {
  const hoje = Date.UTC(agora.getFullYear(), agora.getMonth(), agora.getDate());
  const [porStatus, atrasadas, indice] = await Promise.all([
    sumWindow('cobrancas', { where: { status: ['vencida', 'pendente'] }, groupBy: 'status' }),
    sumWindow('cobrancas', { where: { status: 'pendente' }, range: { field: 'num', to: hoje } }),
    readWindow('cobrancas', { limit: 0 }),
  ]);
  if (!indice.complete) return null;
  const de = (status: string) => porStatus.find((g) => g.key === status)?.count ?? 0;
  const pendentesVencidas = atrasadas[0]?.count ?? 0;
  return { vencidas: de('vencida') + pendentesVencidas, pendentes: de('pendente') - pendentesVencidas };
}

async function lerCobranca(id: string): Promise<Cobranca | null> {
  return ((await cobrancasRepo.listAsync()) as Cobranca[]).find((c) => c?.id === id) ?? null;
}

function valorDe(c: Cobranca): number {
  return typeof c.valor === 'number' && Number.isFinite(c.valor) ? c.valor : 0;
}

// Mirrors the receivable's live postings, or writes the fallback when it
// has none; answers whether the ledger is now clear of it.
async function estornar(c: Cobranca, motivo: string): Promise<string | null> {
  const quem = quemAge();
  const r = await criarEstornosEspelhoPorOrigem('cobranca', c.id, quem, motivo);
  if (r.failed > 0 || r.created + r.skipped < r.sourceCount) return COBRANCA_TEXTS.estornoIncompleto(r);
  if (r.sourceCount === 0) {
    const ok = await criarEstornoFallback(c.id, quem, 'saida', valorDe(c), 'ESTORNO_COBRANCA', COBRANCA_TEXTS.descFallback);
    if (!ok) return COBRANCA_TEXTS.fallbackFalhou;
  }
  return null;
}

const NAO_CRIADA = { ok: false, motivo: COBRANCA_TEXTS.falhaCriar } as const;
const NAO_SALVA = { ok: false, motivo: COBRANCA_TEXTS.falhaSalvar } as const;

// An amount owed is a finite number of reais above zero.
function valorValido(valor: unknown): boolean {
  return typeof valor === 'number' && Number.isFinite(valor) && valor > 0;
}

export async function criarCobranca(dados: CobrancaInput): Promise<CobrancaResult> {
  if (!valorValido(dados?.valor)) return { ok: false, motivo: COBRANCA_TEXTS.valorInvalido };
  const storeId = requireStoreId('Cobrancas');
  if (!storeId) return { ok: false, motivo: COBRANCA_TEXTS.semLoja };
  const record: Cobranca = { ...(dados as Cobranca), id: generateId(), dataCriacao: new Date().toISOString(), storeId };
  let saved: Cobranca | null = null;
  try {
    saved = (await cobrancasRepo.upsert(record)) as Cobranca | null;
  } catch {
    saved = null;
  }
  if (!saved) {
    logger.error(COBRANCA_TEXTS.falhaPersistir);
    return NAO_CRIADA;
  }
  if (saved.status === 'paga' && !(await criarLancamentoCobranca(saved))) {
    logger.error(COBRANCA_TEXTS.falhaLancamentoCriacao(saved.id));
    try {
      await cobrancasRepo.remove(saved.id);
    } catch {
      // the reconciliation of receivables is by hand: logged above
    }
    return NAO_CRIADA;
  }
  emitChangeEvent(COBRANCA_EVENTS.criada, { cobrancaId: saved.id }, COBRANCA_EVENTS.storage);
  return { ok: true, cobranca: saved };
}

async function restaurar(stored: Cobranca): Promise<void> {
  try {
    const back = await cobrancasRepo.upsert(stored);
    if (!back) logger.error(COBRANCA_TEXTS.falhaRollback, stored.id);
  } catch (err) {
    logger.error(COBRANCA_TEXTS.falhaRollback, err);
  }
}

export async function atualizarCobranca(id: string, patch: Partial<Cobranca>): Promise<CobrancaResult> {
  if (patch && 'valor' in patch && !valorValido(patch.valor)) return { ok: false, motivo: COBRANCA_TEXTS.valorInvalido };
  const stored = await lerCobranca(id);
  if (!stored) return NAO_SALVA;
  const merged: Cobranca = { ...stored };
  for (const [key, value] of Object.entries(patch ?? {})) {
    if (value === undefined) delete merged[key];
    else merged[key] = value;
  }
  merged.id = stored.id;
  let saved: Cobranca | null = null;
  try {
    saved = (await cobrancasRepo.upsert(merged)) as Cobranca | null;
  } catch {
    saved = null;
  }
  if (!saved) return NAO_SALVA;
  const eraPaga = stored.status === 'paga';
  const novoStatus = patch && 'status' in patch ? patch.status : undefined;
  try {
    if (novoStatus === 'paga' && !eraPaga) {
      if (!(await criarLancamentoCobranca(saved))) {
        await restaurar(stored);
        logger.error(COBRANCA_TEXTS.falhaLancamento(id));
        return NAO_SALVA;
      }
    } else if (novoStatus !== undefined && novoStatus !== 'paga' && eraPaga) {
      // A reversal that was not written leaves the entry live: the status
      // must not say otherwise.
      const falha = await estornar(stored, COBRANCA_TEXTS.motivoVoltou);
      if (falha) {
        await restaurar(stored);
        logger.error(COBRANCA_TEXTS.falhaEstorno(id), falha);
        return NAO_SALVA;
      }
    }
  } catch (err) {
    logger.error(COBRANCA_TEXTS.erroFinanceiro, err);
    await restaurar(stored);
    return NAO_SALVA;
  }
  emitChangeEvent(COBRANCA_EVENTS.atualizada, { cobrancaId: id }, COBRANCA_EVENTS.storage);
  return { ok: true, cobranca: saved };
}

export async function deletarCobranca(id: string): Promise<boolean> {
  const stored = await lerCobranca(id);
  if (!stored) {
    logger.warn(COBRANCA_TEXTS.naoEncontrada(id));
    return false;
  }
  if (stored.status === 'paga') {
    let falha: string | null;
    try {
      falha = await estornar(stored, COBRANCA_TEXTS.motivoDeletada);
    } catch (err) {
      falha = errorText(err, NO_MESSAGE);
    }
    if (falha) {
      logger.error(COBRANCA_TEXTS.exclusaoCancelada, falha);
      return false;
    }
  }
  const removed = await cobrancasRepo.remove(id);
  if (removed) emitChangeEvent(COBRANCA_EVENTS.deletada, { cobrancaId: id }, COBRANCA_EVENTS.storage);
  return removed;
}
