// Mirror reversals: a wrong or cancelled automatic posting is undone by a
// new movement in the opposite direction whose description names the one it
// cancels ("(Ref:mov:<id>)"); a document that never got a posting gets one
// fallback reversal tagged "(Ref:fallback:<categoria>:<origemId>)". Both the
// posting and its reversal stay, so the cash history stays auditable.
//
// Easy to get wrong:
// - decide from a loaded ledger only (`listarMovimentacoesAsync`);
// - "is this movement reversed?" is asked for every movement of a list:
//   the referenced ids are collected once per list (`estornoRefs`), never
//   by scanning the ledger per movement.
import { logger } from '../diagnostics';
import { criarMovimentacao, listarMovimentacoesAsync } from './movimentacoes';
import { TIPOS_ENTRADA, type EstornosResultado, type Movimentacao, type TipoMovimentacao } from './types';

export const ESTORNO_TEXTS = {
  prefixo: '🔄 Estorno - ',
  refMov: (id: string) => `(Ref:mov:${id})`,
  refFallback: (categoria: string, origemId: string) => `Ref:fallback:${categoria}:${origemId}`,
  motivoUnico: (sourceId: string) => `Reversão de lançamento (${sourceId.slice(-6)})`,
  motivoOrigem: (origemTipo: string, origemId: string) => `Reversão de ${origemTipo} (${origemId.slice(-6)})`,
  falhaEspelhoUnico: '[Financeiro] Falha ao criar estorno espelho de movimentação:',
  falhaEspelho: '[Financeiro] Falha ao criar estorno espelho:',
  falhaFallback: '[Financeiro] Falha ao criar estorno fallback:',
  resumo: (origemTipo: string, origemId: string, r: EstornosResultado) =>
    `[Financeiro] Estornos espelho (${origemTipo}:${origemId}) fontes=${r.sourceCount} criados=${r.created} pulados=${r.skipped} falhas=${r.failed}`,
} as const;

const REF_MOV = /Ref:mov:([^\s)]+)/g;

export function isMovimentacaoEstorno(mov: Partial<Movimentacao> | null | undefined): boolean {
  if (!mov) return false;
  if (mov.origem_tipo === 'estorno') return true;
  const categoria = typeof mov.categoria === 'string' ? mov.categoria.toUpperCase() : '';
  if (categoria.includes('ESTORNO') || categoria.startsWith('CANCELA_')) return true;
  return typeof mov.descricao === 'string' && mov.descricao.toUpperCase().includes('ESTORNO');
}

// Ids named by the reversals of one ledger list, memoized per list (and its
// length, should a caller push into it) so a page that asks about every
// movement reads the list once.
const refsMemo = new WeakMap<readonly Movimentacao[], { length: number; ids: Set<string> }>();

// Adds the ids a reversal names to `into`; anything else adds nothing.
export function coletarRefsEstorno(mov: Partial<Movimentacao> | null | undefined, into: Set<string>): void {
  if (typeof mov?.descricao !== 'string' || !mov.descricao.includes('Ref:mov:') || !isMovimentacaoEstorno(mov)) return;
  for (const match of mov.descricao.matchAll(REF_MOV)) into.add(match[1]);
}

export function estornoRefs(list: readonly Movimentacao[]): Set<string> {
  const memo = refsMemo.get(list);
  if (memo && memo.length === list.length) return memo.ids;
  const ids = new Set<string>();
  for (const mov of list) coletarRefsEstorno(mov, ids);
  refsMemo.set(list, { length: list.length, ids });
  return ids;
}

function hasEstornoForMovId(list: readonly Movimentacao[], id: string): boolean {
  return !!id && estornoRefs(list).has(id);
}

export function isMovimentacaoEstornada(mov: Partial<Movimentacao>, list: readonly Movimentacao[]): boolean {
  if (!mov?.id) return false;
  return hasEstornoForMovId(list, mov.id);
}

export function isMovimentacaoAutomaticaAtiva(mov: Partial<Movimentacao>, list: readonly Movimentacao[]): boolean {
  if (isMovimentacaoEstorno(mov)) return false;
  if (!mov.origem_tipo || mov.origem_tipo === 'manual') return false;
  return !isMovimentacaoEstornada(mov, list);
}

export function tipoEstorno(source: Pick<Movimentacao, 'tipo'>): TipoMovimentacao {
  return (TIPOS_ENTRADA as readonly string[]).includes(source.tipo) ? 'saida' : 'entrada';
}

const CATEGORIA_POR_ORIGEM: Record<string, string> = {
  ORDEM_SERVICO: 'ESTORNO_OS',
  VENDA: 'ESTORNO_VENDA',
  COBRANCA: 'ESTORNO_COBRANCA',
  DEVOLUCAO: 'CANCELA_DEVOLUCAO',
  MANUAL: 'ESTORNO_MANUAL',
};

export function categoriaEstorno(source: Pick<Movimentacao, 'tipo' | 'categoria' | 'origem_tipo'>, origem?: string | null): string {
  if (source.tipo === 'taxa_cartao' || (typeof source.categoria === 'string' && source.categoria.toLowerCase().includes('taxa'))) {
    return 'ESTORNO_TAXA_CARTAO';
  }
  const key = String(origem || source.origem_tipo || 'DOC').toUpperCase();
  return CATEGORIA_POR_ORIGEM[key] ?? `ESTORNO_${key}`;
}

function positiveAmount(valor: unknown): number | null {
  const amount = Math.abs(Number(valor));
  return Number.isFinite(amount) && amount > 0 ? amount : null;
}

function motivoOr(motivo: string | undefined, fallback: string): string {
  const text = typeof motivo === 'string' ? motivo.trim() : '';
  return text || fallback;
}

export async function criarEstornoEspelhoDeMovimentacao(source: Movimentacao, responsavel?: string, motivo?: string): Promise<boolean> {
  try {
    if (!source?.id) return false;
    const ledger = await listarMovimentacoesAsync();
    if (isMovimentacaoEstorno(source) || isMovimentacaoEstornada(source, ledger)) return false;
    const amount = positiveAmount(source.valor);
    if (amount === null) return false;
    const descricao = `${ESTORNO_TEXTS.prefixo}${motivoOr(motivo, ESTORNO_TEXTS.motivoUnico(source.id))} ${ESTORNO_TEXTS.refMov(source.id)}`;
    const written = await criarMovimentacao(tipoEstorno(source), amount, responsavel || 'Sistema', descricao, {
      origem_tipo: 'estorno',
      origem_id: source.origem_id || source.id,
      categoria: categoriaEstorno(source, source.origem_tipo || 'manual'),
      forma_pagamento: source.forma_pagamento,
    });
    return written !== null;
  } catch (err) {
    logger.error(ESTORNO_TEXTS.falhaEspelhoUnico, err);
    return false;
  }
}

export async function criarEstornosEspelhoPorOrigem(
  origemTipo: string,
  origemId: string,
  responsavel?: string,
  motivo?: string,
): Promise<EstornosResultado> {
  const ledger = await listarMovimentacoesAsync();
  const sources = ledger.filter((m) => m.origem_tipo === origemTipo && m.origem_id === origemId);
  const result: EstornosResultado = { created: 0, skipped: 0, failed: 0, sourceCount: sources.length };
  const motivoTexto = motivoOr(motivo, ESTORNO_TEXTS.motivoOrigem(origemTipo, origemId));
  for (const source of sources) {
    if (!source.id) continue;
    if (isMovimentacaoEstornada(source, ledger)) {
      result.skipped += 1;
      continue;
    }
    const amount = positiveAmount(source.valor);
    if (amount === null) {
      result.skipped += 1;
      continue;
    }
    try {
      const written = await criarMovimentacao(
        tipoEstorno(source),
        amount,
        responsavel || 'Sistema',
        `${ESTORNO_TEXTS.prefixo}${motivoTexto} ${ESTORNO_TEXTS.refMov(source.id)}`,
        { origem_tipo: 'estorno', origem_id: origemId, categoria: categoriaEstorno(source, origemTipo), forma_pagamento: source.forma_pagamento },
      );
      if (written) result.created += 1;
      else result.failed += 1;
    } catch (err) {
      logger.error(ESTORNO_TEXTS.falhaEspelho, err);
      result.failed += 1;
    }
  }
  logger.info(ESTORNO_TEXTS.resumo(origemTipo, origemId, result));
  return result;
}

export async function criarEstornoFallback(
  origemId: string,
  responsavel: string,
  tipo: TipoMovimentacao,
  valor: number,
  categoria: string,
  descricao: string,
): Promise<boolean> {
  try {
    const amount = positiveAmount(valor);
    if (amount === null) return true;
    const marker = ESTORNO_TEXTS.refFallback(categoria, origemId);
    const ledger = await listarMovimentacoesAsync();
    if (ledger.some((m) => m.origem_tipo === 'estorno' && typeof m.descricao === 'string' && m.descricao.includes(marker))) {
      return true;
    }
    const written = await criarMovimentacao(tipo, amount, responsavel || 'Sistema', `${descricao} (${marker})`, {
      origem_tipo: 'estorno',
      origem_id: origemId,
      categoria,
    });
    return written !== null;
  } catch (err) {
    logger.error(ESTORNO_TEXTS.falhaFallback, err);
    return false;
  }
}
