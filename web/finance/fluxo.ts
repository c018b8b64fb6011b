// What the movements and cash-flow pages compute from the ledger: the
// open-ended period windows, canonical origins, cash direction, opening
// balance and period totals, the hand-entry amount reader and the CSV.
//
// Easy to get wrong:
// - windows start at local midnight and have no end (except the previous
//   month), so a movement dated tomorrow is listed;
// - "1.000,00" is one thousand: with a comma present the points are
//   thousands separators (the sales money reader's rule);
// - a CSV text cell starting with = + - @ tab or CR runs as a formula in a
//   spreadsheet: it gets a leading apostrophe.
import type { Movimentacao } from '../ledger/types';
import { normalizeSearch } from '../format';

export type PeriodoFluxo = 'hoje' | '7d' | '30d' | 'mes' | 'mes_anterior';

export const PERIODOS_FLUXO: ReadonlyArray<{ value: PeriodoFluxo; chip: string; resumo: string }> = [
  { value: 'hoje', chip: 'Hoje', resumo: 'HOJE' },
  { value: '7d', chip: '7d', resumo: '7D' },
  { value: '30d', chip: '30d', resumo: '30D' },
  { value: 'mes', chip: 'Mês', resumo: 'MÊS' },
  { value: 'mes_anterior', chip: 'Mês anterior', resumo: 'MÊS ANTERIOR' },
];

export interface JanelaFluxo {
  inicio: Date;
  fim: Date | null;
}

const HOUR = 3_600_000;

export function janelaFluxo(periodo: PeriodoFluxo | string, agora: Date = new Date()): JanelaFluxo {
  const hoje = new Date(agora.getFullYear(), agora.getMonth(), agora.getDate());
  switch (periodo) {
    case 'hoje':
      return { inicio: hoje, fim: null };
    case '7d':
      return { inicio: new Date(hoje.getTime() - 168 * HOUR), fim: null };
    case '30d':
      return { inicio: new Date(hoje.getTime() - 720 * HOUR), fim: null };
    case 'mes_anterior':
      return { inicio: new Date(hoje.getFullYear(), hoje.getMonth() - 1, 1), fim: new Date(hoje.getFullYear(), hoje.getMonth(), 1) };
    default:
      return { inicio: new Date(hoje.getFullYear(), hoje.getMonth(), 1), fim: null };
  }
}

function instante(data: unknown): number {
  return typeof data === 'string' ? Date.parse(data) : Number.NaN;
}

export function naJanela(m: Pick<Movimentacao, 'data'>, janela: JanelaFluxo): boolean {
  const t = instante(m.data);
  if (Number.isNaN(t) || t < janela.inicio.getTime()) return false;
  return janela.fim === null || t < janela.fim.getTime();
}

const ORIGEM_POR_TIPO: Record<string, string> = {
  venda: 'venda',
  venda_usado: 'venda_usado',
  servico: 'ordem_servico',
  entrada: 'manual',
  saida: 'manual',
  gasto: 'manual',
  taxa_cartao: 'taxa_cartao',
  compra_usado: 'compra_usado',
  compra_estoque: 'compra_estoque',
  cobranca: 'cobranca',
  devolucao: 'devolucao',
  encomenda: 'encomenda',
};

export function origemCanonica(m: Pick<Movimentacao, 'origem_tipo' | 'categoria' | 'tipo'>): string {
  if (m.origem_tipo) return m.origem_tipo;
  if (typeof m.categoria === 'string' && m.categoria.toLowerCase().includes('estorno')) return 'estorno';
  return ORIGEM_POR_TIPO[m.tipo] ?? 'manual';
}

const ENTRADAS_CAIXA = new Set(['venda', 'servico', 'entrada', 'cobranca', 'venda_usado', 'encomenda']);
const SAIDAS_CAIXA = new Set(['gasto', 'saida', 'taxa_cartao', 'compra_usado', 'compra_estoque', 'devolucao']);

const isEntradaCaixa = (m: Pick<Movimentacao, 'tipo'>) => ENTRADAS_CAIXA.has(m.tipo);
const isSaidaCaixa = (m: Pick<Movimentacao, 'tipo'>) => SAIDAS_CAIXA.has(m.tipo);

function valorAssinado(m: Pick<Movimentacao, 'tipo' | 'valor'>): number {
  const v = typeof m.valor === 'number' && Number.isFinite(m.valor) ? m.valor : 0;
  if (isEntradaCaixa(m)) return Math.max(0, v);
  if (isSaidaCaixa(m)) return -Math.abs(v);
  return 0;
}

// The card's direction: an exit kind or a negative amount.
export function isSaidaCard(m: Pick<Movimentacao, 'tipo' | 'valor'>): boolean {
  return isSaidaCaixa(m) || (typeof m.valor === 'number' && m.valor < 0);
}

export interface TotaisFluxo {
  saldoInicial: number;
  entradas: number;
  saidas: number;
  saldoPeriodo: number;
  saldoAtual: number;
}

export function totaisFluxo(ledger: readonly Movimentacao[], janela: JanelaFluxo): TotaisFluxo {
  let saldoInicial = 0;
  let entradas = 0;
  let saidas = 0;
  const inicio = janela.inicio.getTime();
  for (const m of ledger) {
    const t = instante(m.data);
    if (Number.isNaN(t)) continue;
    if (t < inicio) {
      saldoInicial += valorAssinado(m);
      continue;
    }
    if (janela.fim !== null && t >= janela.fim.getTime()) continue;
    if (isEntradaCaixa(m)) entradas += valorAssinado(m);
    else if (isSaidaCaixa(m)) saidas += Math.abs(valorAssinado(m));
  }
  const saldoPeriodo = entradas - saidas;
  return { saldoInicial, entradas, saidas, saldoPeriodo, saldoAtual: saldoInicial + saldoPeriodo };
}

// Newest first; unreadable dates last.
export function ordenarRecentes(list: readonly Movimentacao[]): Movimentacao[] {
  return list
    .map((m) => ({ m, t: instante(m.data) }))
    .sort((a, b) => (Number.isNaN(b.t) ? -Infinity : b.t) - (Number.isNaN(a.t) ? -Infinity : a.t))
    .map((x) => x.m);
}

// "12,5" → 12.5, "1.000,00" → 1000, "1000.5" → 1000.5; the number ends at
// the first character that cannot belong to it.
export function lerValorDigitado(texto: string): number {
  let t = String(texto ?? '')
    .trim()
    .replace(/\s/g, '');
  if (t.includes(',')) t = t.replace(/\./g, '').replace(',', '.');
  return Number.parseFloat(t);
}

export interface FiltroFluxo {
  tipo: 'todos' | 'entradas' | 'saidas';
  busca: string;
  origem: string;
  pagamento: string;
}

export function filtrarFluxo(list: readonly Movimentacao[], f: FiltroFluxo): Movimentacao[] {
  const busca = normalizeSearch(f.busca.trim());
  return list.filter((m) => {
    if (f.tipo === 'entradas' && !isEntradaCaixa(m)) return false;
    if (f.tipo === 'saidas' && !isSaidaCaixa(m)) return false;
    if (f.origem !== 'todos' && origemCanonica(m) !== f.origem) return false;
    if (f.pagamento === 'sem_info') {
      if (m.forma_pagamento) return false;
    } else if (f.pagamento !== 'todos' && m.forma_pagamento !== f.pagamento) return false;
    if (busca) {
      const hay = normalizeSearch(`${m.descricao ?? ''}\u0000${m.responsavel ?? ''}\u0000${m.categoria ?? ''}`);
      if (!hay.includes(busca)) return false;
    }
    return true;
  });
}

export const CSV_HEADER = 'data;tipo;valor;responsavel;descricao;categoria;forma_pagamento;origem;origem_id';

function celulaTexto(value: unknown): string {
  let s = value === undefined || value === null ? '' : String(value);
  if (/^[=+\-@\t\r]/.test(s)) s = `'${s}`;
  return /[";,\n\r]/.test(s) ? `"${s.replace(/"/g, '""')}"` : s;
}

function dataIso(data: unknown): string {
  const t = instante(data);
  return Number.isNaN(t) ? celulaTexto(data) : new Date(t).toISOString();
}

export function gerarCsvFluxo(list: readonly Movimentacao[]): string {
  const lines = [CSV_HEADER];
  for (const m of list) {
    const valor = typeof m.valor === 'number' && Number.isFinite(m.valor) ? String(m.valor) : '';
    lines.push(
      [
        dataIso(m.data),
        celulaTexto(m.tipo),
        valor,
        celulaTexto(m.responsavel),
        celulaTexto(m.descricao),
        celulaTexto(m.categoria),
        celulaTexto(m.forma_pagamento),
        celulaTexto(origemCanonica(m)),
        celulaTexto(m.origem_id),
      ].join(';'),
    );
  }
  return lines.join('\n');
}

const dataBr = (d: Date) => `${String(d.getDate()).padStart(2, '0')}/${String(d.getMonth() + 1).padStart(2, '0')}/${d.getFullYear()}`;

// The name as shown (DD/MM/YYYY), with "/" and "\" made "_" so a download
// keeps the whole name instead of what follows the last slash.
export function nomeArquivoCsv(janela: JanelaFluxo): string {
  let nome = `fluxo_caixa_${dataBr(janela.inicio)}`;
  if (janela.fim) nome += `_a_${dataBr(janela.fim)}`;
  return `${nome}.csv`.replace(/\s+/g, '_').replace(/[/\\]/g, '_');
}
