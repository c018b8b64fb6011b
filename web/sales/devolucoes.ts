// Returns: money of a sale handed back to a customer. Saving one posts its
// exit in the ledger; deleting it mirrors that exit. A return moves no stock.
//
// Easy to get wrong: a return without its exit would leave the cash book
// wrong with nothing to notice it (the ledger reconciliation does not cover
// returns), so a failed posting takes the return back out and refuses.
import { devolucoesRepo, generateId, requireStoreId, vendasRepo } from '../data';
import { formatMoney } from '../format';
import { logger } from '../diagnostics';
import { criarEstornoFallback, criarEstornosEspelhoPorOrigem } from '../ledger/estornos';
import { criarLancamentoDevolucao } from './lancamentos';
import { emitChangeEvent } from '../events';
import type { Devolucao, DevolucaoResult } from './types';
import { quemAge } from '../access/acting';

export const DEVOLUCAO_EVENTS = {
  criada: 'kestrova-devolucao-criada',
  deletada: 'kestrova-devolucao-deletada',
  storage: 'kestrova-devolucoes-updated',
} as const;

export const DEVOLUCAO_TEXTS = {
  semStore: 'store_id não configurado',
  valorInvalido: '⚠️ Informe um valor devolvido válido.',
  acimaDoLimite: (valor: number, limite: number) =>
    `⚠️ Valor devolvido (${formatMoney(valor)}) não pode ser maior que o total da venda (${formatMoney(limite)}).`,
  salvarFalhou: '❌ Erro ao registrar devolução.',
  lancamentoCriado: (id: string) => `[Devolucoes] ✅ Lançamento financeiro criado para devolução ${id}`,
  lancamentoFalhou: (id: string) => `[Devolucoes] Lançamento financeiro falhou; devolução ${id} desfeita`,
  erroLancamento: '[Devolucoes] Erro ao criar lançamento financeiro (devolução foi salva):',
  escritaFalhou: '[Devolucoes] Falha ao salvar devolução',
  naoEncontrada: (id: string) => `Devolução com id ${id} não encontrada para deletar`,
  estornoMotivo: (label: string) => `Devolução ${label} deletada`,
  estornoFallback: (label: string) => `🔄 Estorno - Devolução ${label} (fallback)`,
  estornosResumo: (id: string, fontes: number, criados: number) =>
    `[Devoluções] Estornos criados para devolução ${id} (fontes=${fontes}, criados=${criados})`,
  erroEstorno: '[Devoluções] Erro ao criar estorno espelho:',
} as const;

type DevolucaoInput = Omit<Devolucao, 'id' | 'data' | 'storeId'>;

export function listarDevolucoes(): Devolucao[] {
  return (devolucoesRepo.list() as unknown[]).filter((r): r is Devolucao => !!r && typeof r === 'object' && typeof (r as Devolucao).id === 'string');
}

export async function listarDevolucoesAsync(): Promise<Devolucao[]> {
  await devolucoesRepo.listAsync();
  return listarDevolucoes();
}

// Answers the saved return, or the reason it was not kept: a return is kept
// only together with its ledger exit.
// A refund is an amount above zero, no larger than what the sale took in
// (judged when the sale is at hand).
async function motivoDoValor(dados: DevolucaoInput): Promise<string | null> {
  const valor = dados?.valorDevolvido;
  if (typeof valor !== 'number' || !Number.isFinite(valor) || valor <= 0) return DEVOLUCAO_TEXTS.valorInvalido;
  await vendasRepo.listAsync();
  const venda = typeof dados.vendaId === 'string' ? (vendasRepo.getById(dados.vendaId) as Record<string, unknown> | null) : null;
  if (!venda) return null;
  const limite = limiteDevolucao(venda);
  return excedeLimite(valor, limite) ? DEVOLUCAO_TEXTS.acimaDoLimite(valor, limite) : null;
}

export async function criarDevolucao(dados: DevolucaoInput): Promise<DevolucaoResult> {
  const storeId = requireStoreId('Devolucoes');
  if (!storeId) return { ok: false, motivo: DEVOLUCAO_TEXTS.semStore };
  const motivo = await motivoDoValor(dados);
  if (motivo) return { ok: false, motivo };
  const record = { ...dados, id: generateId(), data: new Date().toISOString(), storeId } as Devolucao;
  const saved = (await devolucoesRepo.upsert(record)) as Devolucao | null;
  if (!saved) {
    logger.error(DEVOLUCAO_TEXTS.escritaFalhou, record.id);
    return { ok: false, motivo: DEVOLUCAO_TEXTS.salvarFalhou };
  }
  let posted = false;
  try {
    posted = await criarLancamentoDevolucao(saved);
  } catch (err) {
    logger.error(DEVOLUCAO_TEXTS.erroLancamento, err);
  }
  if (!posted) {
    await devolucoesRepo.remove(saved.id);
    logger.error(DEVOLUCAO_TEXTS.lancamentoFalhou(saved.id));
    return { ok: false, motivo: DEVOLUCAO_TEXTS.salvarFalhou };
  }
  logger.info(DEVOLUCAO_TEXTS.lancamentoCriado(saved.id));
  emitChangeEvent(DEVOLUCAO_EVENTS.criada, { devolucaoId: saved.id }, DEVOLUCAO_EVENTS.storage);
  return { ok: true, devolucao: saved };
}

export async function deletarDevolucao(id: string): Promise<boolean> {
  const current = devolucoesRepo.getById(id) as Devolucao | null;
  if (!current) {
    logger.warn(DEVOLUCAO_TEXTS.naoEncontrada(id));
    return false;
  }
  try {
    const pessoa = quemAge();
    const label = id.slice(-6);
    const result = await criarEstornosEspelhoPorOrigem('devolucao', id, pessoa, DEVOLUCAO_TEXTS.estornoMotivo(label));
    if (result.sourceCount === 0) {
      const valor = typeof current.valorDevolvido === 'number' ? current.valorDevolvido : 0;
      await criarEstornoFallback(id, pessoa, 'entrada', valor, 'CANCELA_DEVOLUCAO', DEVOLUCAO_TEXTS.estornoFallback(label));
    }
    logger.info(DEVOLUCAO_TEXTS.estornosResumo(id, result.sourceCount, result.created));
  } catch (err) {
    logger.error(DEVOLUCAO_TEXTS.erroEstorno, err);
  }
  const removed = await devolucoesRepo.remove(id);
  if (removed) emitChangeEvent(DEVOLUCAO_EVENTS.deletada, { devolucaoId: id }, DEVOLUCAO_EVENTS.storage);
  return removed;
}

// The most a single return of this sale may refund.
export function limiteDevolucao(venda: Record<string, unknown> | null | undefined): number {
  if (!venda) return 0;
  for (const key of ['total_liquido', 'total_final', 'total']) {
    const v = venda[key];
    if (typeof v === 'number' && Number.isFinite(v)) return v;
  }
  return 0;
}

export function excedeLimite(valor: number, limite: number): boolean {
  return valor > limite + 0.01;
}
