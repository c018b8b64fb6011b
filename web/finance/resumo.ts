// Read-only computations the finance pages share: the summary of a list of
// movements (with reversals netted per document), the reporting periods, the
// receivables and receipts metrics and the local date keys used to group
// movements by day.
//
// Easy to get wrong:
// - `new Date("YYYY-MM-DD")` is UTC midnight, the day before in Brazil; keys
//   come from the local date of an instant, never from `toISOString()`;
// - sales and services are netted per document: a sale and its mirror in one
//   list make 0 and no count, a mirror alone makes a negative account;
// - expenses subtract every `entrada` reversal, and never go below 0.
import { logger } from '../diagnostics';
import { lerDataLocal } from './formato';
import { listarCobrancas, somarCobrancasPagas, type Cobranca } from './cobrancas';
import { isMovimentacaoEstorno } from '../ledger/estornos';
import { listarRecibos, type Recibo } from './recibos';
import { TIPOS_ENTRADA, TIPOS_SAIDA, type Movimentacao } from '../ledger/types';

interface ContaResumo {
  quantidade: number;
  total: number;
}

export interface ResumoFinanceiroDia {
  servicos: ContaResumo;
  vendas: ContaResumo;
  gastos: ContaResumo;
  saldoDiario: number;
  totalMovimentacoes: number;
}

export interface Periodo {
  inicio: Date;
  fim: Date;
}

export type TipoPeriodo = 'hoje' | '7dias' | 'mes' | 'personalizado';

export interface MetricasFinanceiras {
  totalBruto: number;
  totalDescontos: number;
  totalTaxas: number;
  totalFinal: number;
  totalLiquido: number;
  custoTotal: number;
  lucroBruto: number;
  lucroLiquido: number;
  margem: number;
  quantidade: number;
}

type OrigemMetricas = 'COBRANCA' | 'RECIBO' | string;

const RESUMO_TEXTS = {
  semDatas: '[Período] Período personalizado sem datas fornecidas, usando mês atual como fallback',
} as const;

const ENTRADAS = new Set<string>(TIPOS_ENTRADA);
const SAIDAS = new Set<string>(TIPOS_SAIDA);
const DAY_MS = 86_400_000;
const EPS = 0.00001;

function valorDe(m: Movimentacao): number {
  const v = Number(m.valor);
  return typeof m.valor === 'number' && Number.isFinite(v) ? v : 0;
}

function categoriaDe(m: Movimentacao): string {
  return typeof m.categoria === 'string' ? m.categoria.trim().toUpperCase() : '';
}

function assinado(m: Movimentacao): number {
  const v = valorDe(m);
  if (m.tipo === 'entrada') return Math.abs(v);
  if (m.tipo === 'saida') return -Math.abs(v);
  return v;
}

function fechar(contas: Map<string, number>): ContaResumo {
  let total = 0;
  let quantidade = 0;
  for (const v of contas.values()) {
    total += v;
    if (Math.abs(v) > EPS) quantidade += 1;
  }
  return { quantidade, total };
}

const isEstornoOs = (c: string) => c === 'ESTORNO_OS' || c === 'ESTORNO_ORDEM_SERVICO' || c.startsWith('ESTORNO_OS');
const isEstornoVenda = (c: string) => c === 'ESTORNO_VENDA' || c === 'ESTORNO_VENDA_USADO' || c.startsWith('ESTORNO_VENDA');

export function calcularResumoFinanceiro(movimentacoes: readonly Movimentacao[]): ResumoFinanceiroDia {
  const servicos = new Map<string, number>();
  const vendas = new Map<string, number>();
  const add = (contas: Map<string, number>, key: string, v: number) => contas.set(key, (contas.get(key) ?? 0) + v);
  let entradas = 0;
  let saidas = 0;
  let gastosQtd = 0;
  let gastosBruto = 0;
  let estornosEntrada = 0;
  const list = Array.isArray(movimentacoes) ? movimentacoes : [];
  for (const m of list) {
    if (!m) continue;
    const v = valorDe(m);
    if (ENTRADAS.has(m.tipo)) entradas += v;
    else if (SAIDAS.has(m.tipo)) saidas += Math.abs(v);
    const estorno = isMovimentacaoEstorno(m);
    if (m.tipo === 'servico') {
      add(servicos, m.origem_tipo === 'ordem_servico' && m.origem_id ? m.origem_id : m.id, v);
    } else if (m.tipo === 'venda' || m.tipo === 'venda_usado') {
      add(vendas, m.origem_id ? m.origem_id : m.id, v);
    }
    if (estorno) {
      const c = categoriaDe(m);
      if (m.origem_id && isEstornoOs(c)) add(servicos, m.origem_id, assinado(m));
      else if (m.origem_id && isEstornoVenda(c)) add(vendas, m.origem_id, assinado(m));
      if (m.tipo === 'entrada') estornosEntrada += Math.abs(v);
    } else if (SAIDAS.has(m.tipo)) {
      gastosQtd += 1;
      gastosBruto += Math.abs(v);
    }
  }
  return {
    servicos: fechar(servicos),
    vendas: fechar(vendas),
    gastos: { quantidade: gastosQtd, total: Math.max(0, gastosBruto - estornosEntrada) },
    saldoDiario: entradas - saidas,
    totalMovimentacoes: list.length,
  };
}

function lerInstante(data: unknown): Date | null {
  if (data instanceof Date) return Number.isNaN(data.getTime()) ? null : data;
  if (typeof data === 'string' || typeof data === 'number') {
    const d = new Date(data);
    return Number.isNaN(d.getTime()) ? null : d;
  }
  return null;
}

const pad = (n: number) => String(n).padStart(2, '0');

export function toLocalDateKey(data: string | number | Date | null | undefined): string {
  const d = lerInstante(data);
  if (!d) return '';
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

export function compareDateKeys(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

function hoje(): Date {
  const d = new Date();
  return new Date(d.getFullYear(), d.getMonth(), d.getDate());
}

export function getPeriodo(tipo: TipoPeriodo | string, inicio?: Date | string | null, fim?: Date | string | null): Periodo {
  const t = hoje();
  const fimHoje = new Date(t.getTime() + DAY_MS - 1);
  switch (tipo) {
    case '7dias':
      return { inicio: new Date(t.getFullYear(), t.getMonth(), t.getDate() - 7), fim: fimHoje };
    case 'mes':
      return { inicio: new Date(t.getFullYear(), t.getMonth(), 1), fim: new Date(t.getFullYear(), t.getMonth() + 1, 0, 23, 59, 59, 999) };
    case 'personalizado': {
      const a = inicio ? lerInstante(inicio) : null;
      const b = fim ? lerInstante(fim) : null;
      if (!a || !b) {
        logger.warn(RESUMO_TEXTS.semDatas);
        return getPeriodo('mes');
      }
      return { inicio: a, fim: b };
    }
    default:
      return { inicio: t, fim: fimHoje };
  }
}

export function isNoPeriodo(data: string | number | Date | null | undefined, periodo: Periodo): boolean {
  const d = lerInstante(data);
  if (!d) return false;
  const t = d.getTime();
  return t >= periodo.inicio.getTime() && t <= periodo.fim.getTime();
}

export function getPeriodoMetricas(tipo: TipoPeriodo | string, inicio?: Date | string | null, fim?: Date | string | null): Periodo {
  if (tipo === 'personalizado' && inicio && fim) return getPeriodo('personalizado', inicio, fim);
  return getPeriodo(tipo);
}

/** The period a page's period choice and its two date fields ("YYYY-MM-DD", read as local days) stand for. */
export function periodoEscolhido(tipo: TipoPeriodo | string, inicio: string, fim: string): Periodo {
  const personalizado = tipo === 'personalizado';
  return getPeriodoMetricas(tipo, personalizado ? lerDataLocal(inicio) : null, personalizado ? lerDataLocal(fim, true) : null);
}

export function metricasZeradas(): MetricasFinanceiras {
  return {
    totalBruto: 0,
    totalDescontos: 0,
    totalTaxas: 0,
    totalFinal: 0,
    totalLiquido: 0,
    custoTotal: 0,
    lucroBruto: 0,
    lucroLiquido: 0,
    margem: 0,
    quantidade: 0,
  };
}

function somaMetricas(records: readonly { valor?: unknown }[], margem: (s: number) => number): MetricasFinanceiras {
  const s = records.reduce((acc, r) => acc + (typeof r.valor === 'number' && Number.isFinite(r.valor) ? r.valor : 0), 0);
  return metricasDaSoma(s, records.length, margem);
}

function metricasDaSoma(s: number, quantidade: number, margem: (s: number) => number): MetricasFinanceiras {
  return {
    ...metricasZeradas(),
    totalBruto: s,
    totalFinal: s,
    totalLiquido: s,
    lucroBruto: s,
    lucroLiquido: s,
    margem: margem(s),
    quantidade,
  };
}

/** The receivables received in a period (both ends included), summed by the host: what the receivables page shows. */
export async function metricasCobrancasDoHost(periodo: Periodo): Promise<{ metricas: MetricasFinanceiras; completo: boolean }> {
  const r = await somarCobrancasPagas(periodo.inicio.getTime(), periodo.fim.getTime());
  return { metricas: metricasDaSoma(r.soma, r.quantidade, (s) => (s > 0 ? 100 : 0)), completo: r.completo };
}

export function calcularMetricasFinanceiras(args: {
  origem: OrigemMetricas;
  from?: Date | string | null;
  to?: Date | string | null;
}): MetricasFinanceiras {
  const periodo = args.from && args.to ? getPeriodo('personalizado', args.from, args.to) : getPeriodo('hoje');
  if (args.origem === 'COBRANCA') {
    const pagas = listarCobrancas().filter(
      (c: Cobranca) => c?.status === 'paga' && isNoPeriodo((c.dataPagamento as string | undefined) || c.dataCriacao, periodo),
    );
    return somaMetricas(pagas, (s) => (s > 0 ? 100 : 0));
  }
  if (args.origem === 'RECIBO') {
    const recibos = listarRecibos().filter((r: Recibo) => isNoPeriodo(r?.data, periodo));
    return somaMetricas(recibos, () => 100);
  }
  return metricasZeradas();
}
