// The ledger's movements: the validity rule, the one create service every
// posting goes through, the lists and the delete of hand-made rows. A
// movement is never edited; a wrong automatic posting is undone by a mirror
// reversal (estornos.ts).
//
// Easy to get wrong: anything that decides from the ledger must read it with
// `listarMovimentacoesAsync` — an unloaded collection looks empty, and every
// document would look unposted.
import { filterValid, financeiroRepo, generateId, getActiveStoreId } from '../data';
import { logger } from '../diagnostics';
import { emitChangeEvent } from '../events';
import {
  FORMAS_PAGAMENTO_MOVIMENTACAO,
  ORIGENS_MOVIMENTACAO,
  TIPOS_MOVIMENTACAO,
  type Movimentacao,
  type MovimentacaoOpcoes,
  type TipoMovimentacao,
} from './types';

export const MOVIMENTACAO_EVENTS = {
  criada: 'kestrova-movimentacao-criada',
  storage: 'kestrova-movimentacoes-updated',
} as const;

const MOVIMENTACAO_TEXTS = {
  dadosInvalidos: 'Dados inválidos para criar movimentação',
  semLoja: '[Financeiro] store_id não definido. Configure a loja (URL ?store= ou contexto).',
  naoEncontrada: (id: string) => `Movimentação com id ${id} não encontrada para deletar`,
  deleteBloqueado: (tipo: string, origem: string, id: string) =>
    `[Financeiro] Bloqueado delete de movimentação não-manual (${tipo}/${origem}): ${id}`,
} as const;

const OPTION_KEYS = ['origem_tipo', 'origem_id', 'categoria', 'forma_pagamento'] as const;
const MANUAL_DELETABLE_TIPOS = ['entrada', 'saida', 'gasto'];

function absentOrString(value: unknown): boolean {
  return value === undefined || typeof value === 'string';
}

const TIPOS = new Set<unknown>(TIPOS_MOVIMENTACAO);
const ORIGENS = new Set<unknown>(ORIGENS_MOVIMENTACAO);
const FORMAS = new Set<unknown>(FORMAS_PAGAMENTO_MOVIMENTACAO);

// Runs over the whole ledger on every read (10⁵ rows in a busy shop): keep
// it to plain field tests.
export function isValidMovimentacao(value: unknown): value is Movimentacao {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
  const m = value as Record<string, unknown>;
  if (typeof m.id !== 'string' || !TIPOS.has(m.tipo)) return false;
  if (typeof m.valor !== 'number' || !(m.valor >= 0)) return false;
  if (typeof m.responsavel !== 'string' || typeof m.data !== 'string') return false;
  if (!absentOrString(m.descricao) || !absentOrString(m.origem_id) || !absentOrString(m.categoria)) return false;
  if (m.origem_tipo !== undefined && !ORIGENS.has(m.origem_tipo)) return false;
  if (m.forma_pagamento !== undefined && !FORMAS.has(m.forma_pagamento)) return false;
  return true;
}

export function listarMovimentacoes(): Movimentacao[] {
  return filterValid(financeiroRepo.list(), isValidMovimentacao) as Movimentacao[];
}

// A failed load is not an error here: the repository answers the rows at
// hand (its snapshot).
export async function listarMovimentacoesAsync(): Promise<Movimentacao[]> {
  try {
    return filterValid(await financeiroRepo.listAsync(), isValidMovimentacao) as Movimentacao[];
  } catch {
    return listarMovimentacoes();
  }
}

export async function criarMovimentacao(
  tipo: TipoMovimentacao,
  valor: number,
  responsavel: string,
  descricao?: string,
  opcoes: MovimentacaoOpcoes = {},
): Promise<Movimentacao | null> {
  const mov = montarMovimentacao(tipo, valor, responsavel, descricao, opcoes);
  if (!mov) return null;
  const saved = (await financeiroRepo.upsert(mov)) as Movimentacao | null;
  if (saved) anunciarMovimentacao(saved);
  return saved;
}

/** What writes a movement: `criarMovimentacao`, or a writer into a batch of several collections. */
export type GravarMovimentacao = typeof criarMovimentacao;

/**
 * The movement `criarMovimentacao` would store (checked, with its id, time
 * and store), or null with the same log line; for a caller that writes it
 * in a batch and calls `anunciarMovimentacao` once the batch is committed.
 */
export function montarMovimentacao(
  tipo: TipoMovimentacao,
  valor: number,
  responsavel: string,
  descricao?: string,
  opcoes: MovimentacaoOpcoes = {},
): Movimentacao | null {
  // Finite only: JSON would store NaN or Infinity as null, and the row would
  // fail the validity rule and vanish from the ledger at the next load.
  const quem = typeof responsavel === 'string' ? responsavel.trim() : '';
  if (typeof valor !== 'number' || !Number.isFinite(valor) || valor < 0 || quem === '') {
    logger.error(MOVIMENTACAO_TEXTS.dadosInvalidos);
    return null;
  }
  const storeId = (getActiveStoreId() ?? '').trim();
  if (!storeId) {
    logger.error(MOVIMENTACAO_TEXTS.semLoja);
    return null;
  }
  const mov: Movimentacao = {
    id: generateId(),
    tipo,
    valor,
    responsavel: quem,
    data: new Date().toISOString(),
  };
  if (typeof descricao === 'string') mov.descricao = descricao.trim();
  for (const key of OPTION_KEYS) {
    const value = opcoes?.[key];
    if (value) (mov as Record<string, unknown>)[key] = value;
  }
  mov.storeId = storeId;
  return mov;
}

export function anunciarMovimentacao(mov: Movimentacao): void {
  emitChangeEvent(MOVIMENTACAO_EVENTS.criada, { movimentacaoId: mov.id }, MOVIMENTACAO_EVENTS.storage);
}

export async function deletarMovimentacaoManual(id: string): Promise<boolean> {
  const mov = (await financeiroRepo.listAsync()).find((m) => m.id === id) as Movimentacao | undefined;
  if (!mov) {
    logger.warn(MOVIMENTACAO_TEXTS.naoEncontrada(id));
    return false;
  }
  const semOrigem = mov.origem_tipo === undefined || mov.origem_tipo === null;
  const manual = mov.origem_tipo === 'manual' || (semOrigem && MANUAL_DELETABLE_TIPOS.includes(mov.tipo));
  if (!manual) {
    const origem = mov.origem_tipo || mov.categoria || 'sem origem';
    logger.warn(MOVIMENTACAO_TEXTS.deleteBloqueado(String(mov.tipo), String(origem), id));
    return false;
  }
  return financeiroRepo.remove(id);
}
