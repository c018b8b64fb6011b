// The reports page's figures: cash in and out per local day from the ledger,
// and the period's sales by payment method and by credit instalments.
//
// Easy to get wrong: days are local date keys compared as text, so a
// movement at 22:00 on 5 May in Brazil belongs to 5 May, not to the 6th.
import type { Venda } from '../sales/types';
import { compareDateKeys, isNoPeriodo, toLocalDateKey, type Periodo } from './resumo';
import { TIPOS_ENTRADA, TIPOS_SAIDA, type Movimentacao } from '../ledger/types';

export interface LinhaDiaria {
  store_id: string;
  dia: string;
  entradas: number;
  saidas: number;
  saldo: number;
}

export interface Relatorio {
  /** The period's days with money in or out; null while the ledger loads. */
  doPeriodo: LinhaDiaria[] | null;
  vendas: Venda[];
}

export interface GrupoVendas {
  chave: string;
  quantidade: number;
  total: number;
  liquido: number;
}

const ENTRADAS = new Set<string>(TIPOS_ENTRADA);
const SAIDAS = new Set<string>(TIPOS_SAIDA);

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function linhasDiarias(ledger: readonly Movimentacao[], storeId: string): LinhaDiaria[] {
  const dias = new Map<string, LinhaDiaria>();
  for (const m of ledger) {
    const dia = toLocalDateKey(m?.data);
    if (!dia) continue;
    let row = dias.get(dia);
    if (!row) {
      row = { store_id: storeId, dia, entradas: 0, saidas: 0, saldo: 0 };
      dias.set(dia, row);
    }
    if (ENTRADAS.has(m.tipo)) row.entradas += Math.abs(num(m.valor));
    else if (SAIDAS.has(m.tipo)) row.saidas += Math.abs(num(m.valor));
  }
  const rows = [...dias.values()].sort((a, b) => compareDateKeys(a.dia, b.dia));
  for (const r of rows) r.saldo = r.entradas - r.saidas;
  return rows;
}

export function linhasDoPeriodo(rows: readonly LinhaDiaria[], periodo: Periodo): LinhaDiaria[] {
  const de = toLocalDateKey(periodo.inicio);
  const ate = toLocalDateKey(periodo.fim);
  if (!de || !ate) return [];
  return rows.filter((r) => r.dia && compareDateKeys(r.dia, de) >= 0 && compareDateKeys(r.dia, ate) <= 0);
}

export function totaisLinhas(rows: readonly LinhaDiaria[]): { entradas: number; saidas: number; saldo: number } {
  return rows.reduce((acc, r) => ({ entradas: acc.entradas + r.entradas, saidas: acc.saidas + r.saidas, saldo: acc.saldo + r.saldo }), {
    entradas: 0,
    saidas: 0,
    saldo: 0,
  });
}

function agrupar(vendas: readonly Venda[], chave: (v: Venda) => string): GrupoVendas[] {
  const grupos = new Map<string, GrupoVendas>();
  for (const v of vendas) {
    const k = chave(v);
    let g = grupos.get(k);
    if (!g) {
      g = { chave: k, quantidade: 0, total: 0, liquido: 0 };
      grupos.set(k, g);
    }
    g.quantidade += 1;
    g.total += num(v.total);
    g.liquido += v.total_liquido !== undefined && v.total_liquido !== null ? num(v.total_liquido) : num(v.total);
  }
  return [...grupos.values()];
}

export function vendasDoPeriodo(vendas: readonly Venda[], periodo: Periodo | null): Venda[] {
  if (!periodo) return [];
  return vendas.filter((v) => isNoPeriodo(v.data, periodo));
}

export function porFormaPagamento(vendas: readonly Venda[]): GrupoVendas[] {
  return agrupar(vendas, (v) => (typeof v.formaPagamento === 'string' && v.formaPagamento ? v.formaPagamento : 'outro'));
}

export function porParcelas(vendas: readonly Venda[]): GrupoVendas[] {
  const credito = vendas.filter((v) => v.formaPagamento === 'credito' || v.formaPagamento === 'cartao');
  return agrupar(credito, (v) => String(typeof v.parcelas === 'number' && v.parcelas > 0 ? v.parcelas : 1)).sort(
    (a, b) => Number(a.chave) - Number(b.chave),
  );
}
