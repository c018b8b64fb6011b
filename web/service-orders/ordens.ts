// Reading service orders: only rows that pass the record check reach callers.
import { filterValid, ordensRepo } from '../data';
import { STATUS_ORDEM, type OrdemServico } from './types';

const OPTIONAL_TEXTS = [
  'marca',
  'modelo',
  'cor',
  'defeito_tipo',
  'defeito_descricao',
  'situacao',
  'observacoes',
  'tecnico',
  'dataConclusao',
  'dataPrevisao',
  'senhaCliente',
  'senhaPadrao',
  'laudoTecnico',
] as const;
const REQUIRED_TEXTS = ['id', 'numero', 'clienteId', 'clienteNome', 'equipamento', 'defeito', 'dataAbertura'] as const;
const OPTIONAL_NUMBERS = ['valorServico', 'valorPecas', 'valorTotal'] as const;
// A NaN or an infinity is a number to `typeof`, but JSON stores it as null and
// the order would then drop out of every list: refuse it at the check.
const FINITE_WHEN_PRESENT = ['valorServico', 'valorPecas', 'valorTotal', 'desconto', 'taxa_cartao_valor', 'taxa_cartao_percentual'] as const;

export function isValidOrdemServico(value: unknown): value is OrdemServico {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
  const o = value as Record<string, unknown>;
  if (!REQUIRED_TEXTS.every((key) => typeof o[key] === 'string')) return false;
  if (!(STATUS_ORDEM as readonly unknown[]).includes(o.status)) return false;
  if (!OPTIONAL_TEXTS.every((key) => o[key] === undefined || typeof o[key] === 'string')) return false;
  if (o.acessorios !== undefined && !Array.isArray(o.acessorios)) return false;
  if (!OPTIONAL_NUMBERS.every((key) => o[key] === undefined || typeof o[key] === 'number')) return false;
  return FINITE_WHEN_PRESENT.every((key) => typeof o[key] !== 'number' || Number.isFinite(o[key]));
}

const lower = (v: unknown): string => (typeof v === 'string' ? v.toLowerCase() : '');

/** Neither finished nor cancelled. */
export const ordemAberta = (o: { status?: unknown }): boolean => lower(o.status) !== 'concluida' && lower(o.status) !== 'cancelada';

/** Marked paid (the payment status, not the order's own). */
export const ordemPaga = (o: { status_pagamento?: unknown }): boolean => lower(o.status_pagamento) === 'pago';

export function listarOrdens(): OrdemServico[] {
  return filterValid(ordensRepo.list(), isValidOrdemServico) as OrdemServico[];
}

// Never rejects: a failed load answers the records at hand.
export async function listarOrdensAsync(): Promise<OrdemServico[]> {
  try {
    return filterValid(await ordensRepo.listAsync(), isValidOrdemServico) as OrdemServico[];
  } catch {
    return listarOrdens();
  }
}
