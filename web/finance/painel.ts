// The dashboard's figures: windows ending now, entries by sector, the
// day series and the chart geometry.
//
// Easy to get wrong: these windows end now (unlike the cash pages' open
// ones); "week" starts on Monday, six days back on a Sunday.
import { isMovimentacaoEstorno } from '../ledger/estornos';
import type { ContagemOrdens } from '../service-orders/janelas';
import { calcularResumoFinanceiro, toLocalDateKey, type ResumoFinanceiroDia } from './resumo';
import { TIPOS_ENTRADA, TIPOS_SAIDA, type Movimentacao } from '../ledger/types';

export type PeriodoPainel = '24h' | '3days' | 'week' | 'month';
type Setor = 'vendas' | 'ordensServico' | 'cobrancas';
export type AbaPainel = 'servicos' | 'vendas' | 'gastos' | 'saldo';

export const PERIODOS_PAINEL: ReadonlyArray<{ value: PeriodoPainel; botao: string; ativo: string }> = [
  { value: '24h', botao: 'Últimas 24h', ativo: 'Últimas 24 horas' },
  { value: '3days', botao: 'Últimos 3 dias', ativo: 'Últimos 3 dias' },
  { value: 'week', botao: 'Semanal', ativo: 'Esta semana' },
  { value: 'month', botao: 'Mensal', ativo: 'Este mês' },
];

export interface JanelaPainel {
  inicio: Date;
  fim: Date;
}

export function janelaPainel(periodo: PeriodoPainel, agora: Date = new Date()): JanelaPainel {
  const y = agora.getFullYear();
  const mo = agora.getMonth();
  const d = agora.getDate();
  switch (periodo) {
    case '3days':
      return { inicio: new Date(y, mo, d - 2), fim: agora };
    case 'week': {
      const back = (agora.getDay() + 6) % 7;
      return { inicio: new Date(y, mo, d - back), fim: agora };
    }
    case 'month':
      return { inicio: new Date(y, mo, 1), fim: agora };
    default:
      return { inicio: new Date(agora.getTime() - 86_400_000), fim: agora };
  }
}

const ENTRADAS = new Set<string>(TIPOS_ENTRADA);
const SAIDAS = new Set<string>(TIPOS_SAIDA);

export function setorDe(m: Movimentacao): Setor | null {
  if (!(typeof m.valor === 'number' && m.valor > 0)) return null;
  const origem = typeof m.origem_tipo === 'string' ? m.origem_tipo.toLowerCase() : '';
  if (isMovimentacaoEstorno({ ...m, origem_tipo: origem as Movimentacao['origem_tipo'] })) return null;
  const tipo = String(m.tipo).toLowerCase();
  if (!ENTRADAS.has(tipo)) return null;
  if (origem === 'venda' || origem === 'venda_usado' || tipo === 'venda' || tipo === 'venda_usado') return 'vendas';
  if (origem === 'ordem_servico' || tipo === 'servico') return 'ordensServico';
  if (origem === 'cobranca' || tipo === 'cobranca') return 'cobrancas';
  return null;
}

export function entradasPorSetor(movs: readonly Movimentacao[]): Record<Setor, number> {
  const out: Record<Setor, number> = { vendas: 0, ordensServico: 0, cobrancas: 0 };
  for (const m of movs) {
    const s = setorDe(m);
    if (s) out[s] += m.valor;
  }
  return out;
}

interface DiaSerie {
  dia: string;
  vendas: number;
  servicos: number;
  cobrancas: number;
  gastos: number;
  saldo: number;
}

export function serieDiaria(movs: readonly Movimentacao[], j: JanelaPainel): DiaSerie[] {
  const dias: DiaSerie[] = [];
  const index = new Map<string, DiaSerie>();
  const cursor = new Date(j.inicio.getFullYear(), j.inicio.getMonth(), j.inicio.getDate());
  const ultimo = toLocalDateKey(j.fim);
  for (let guard = 0; guard < 400; guard += 1) {
    const key = toLocalDateKey(cursor);
    const dia = { dia: key, vendas: 0, servicos: 0, cobrancas: 0, gastos: 0, saldo: 0 };
    dias.push(dia);
    index.set(key, dia);
    if (key >= ultimo) break;
    cursor.setDate(cursor.getDate() + 1);
  }
  for (const m of movs) {
    const dia = index.get(toLocalDateKey(m.data));
    if (!dia) continue;
    const s = setorDe(m);
    if (s === 'vendas') dia.vendas += m.valor;
    else if (s === 'ordensServico') dia.servicos += m.valor;
    else if (s === 'cobrancas') dia.cobrancas += m.valor;
    if (SAIDAS.has(m.tipo) && !isMovimentacaoEstorno(m)) dia.gastos += Math.abs(Number(m.valor) || 0);
  }
  for (const d of dias) d.saldo = d.vendas + d.servicos + d.cobrancas - d.gastos;
  return dias.length === 1 ? [dias[0], dias[0]] : dias;
}

interface LinhaGrafico {
  label: string;
  valores: number[];
}

export function linhasDaAba(aba: AbaPainel, serie: readonly DiaSerie[]): LinhaGrafico[] {
  const col = (label: string, k: keyof Omit<DiaSerie, 'dia'>) => ({ label, valores: serie.map((d) => d[k]) });
  if (aba === 'vendas') return [col('Vendas', 'vendas')];
  if (aba === 'gastos') return [col('Gastos', 'gastos')];
  if (aba === 'saldo') return [col('Saldo', 'saldo')];
  return [col('Serviços', 'servicos'), col('Vendas', 'vendas'), col('Gastos', 'gastos')];
}

export const CHART = { width: 560, height: 180, margin: 12 } as const;

// "x,y x,y …" with two decimals, on one scale for all lines.
export function pontosLinhas(linhas: readonly LinhaGrafico[]): string[] {
  const todos = linhas.flatMap((l) => l.valores);
  let min = todos.length ? Math.min(...todos) : 0;
  let max = todos.length ? Math.max(...todos) : 1;
  if (!todos.length) {
    min = 0;
    max = 1;
  } else if (max === min) max = min + 1;
  const innerW = CHART.width - 2 * CHART.margin;
  const innerH = CHART.height - 2 * CHART.margin;
  return linhas.map((l) => {
    const n = l.valores.length;
    return l.valores
      .map((v, i) => {
        const x = CHART.margin + (i * innerW) / Math.max(1, n - 1);
        const y = CHART.margin + (1 - (v - min) / (max - min)) * innerH;
        return `${x.toFixed(2)},${y.toFixed(2)}`;
      })
      .join(' ');
  });
}

interface Barra {
  label: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

export function barras(setores: Record<Setor, number>): Barra[] {
  const dados = [
    { label: 'Vendas', v: setores.vendas },
    { label: 'Ordens de Serviço', v: setores.ordensServico },
    { label: 'Cobranças', v: setores.cobrancas },
  ];
  const scale = Math.max(...dados.map((d) => Math.abs(d.v))) || 1;
  const innerW = CHART.width - 2 * CHART.margin;
  const innerH = CHART.height - 2 * CHART.margin;
  const width = Math.max(12, (innerW - 8 * (dados.length - 1)) / dados.length);
  return dados.map((d, i) => {
    const height = (Math.abs(d.v) / scale) * innerH;
    return { label: d.label, x: CHART.margin + i * (width + 8), y: 168 - height, width, height };
  });
}

export interface FigurasPainel {
  resumo: ResumoFinanceiroDia;
  movimentos: number;
  vendasRegistradas: number;
  osAbertasJanela: number;
  osAbertasTotal: number;
  osPagas: number;
  osConcluidas: number;
  setores: Record<Setor, number>;
  serie: DiaSerie[];
  vazio: boolean;
}

export interface OrdemLida {
  status?: unknown;
  status_pagamento?: unknown;
  dataAbertura?: unknown;
  created_at?: unknown;
  data?: unknown;
}
export interface VendaLida {
  data?: unknown;
  created_at?: unknown;
}

/** The figures from the window's movements and sales, its orders as counted, and the count of orders open over the whole history. */
export function figurasDaJanela(
  janela: { movs: readonly Movimentacao[]; ordens: ContagemOrdens; vendas: readonly VendaLida[] },
  osAbertasTotal: number,
  j: JanelaPainel,
): FigurasPainel {
  const { movs: movsJanela, ordens, vendas: vendasJanela } = janela;
  return {
    resumo: calcularResumoFinanceiro(movsJanela),
    movimentos: movsJanela.length,
    vendasRegistradas: vendasJanela.length,
    osAbertasJanela: ordens.abertas,
    osAbertasTotal,
    osPagas: ordens.pagas,
    osConcluidas: ordens.concluidas,
    setores: entradasPorSetor(movsJanela),
    serie: serieDiaria(movsJanela, j),
    vazio: movsJanela.length === 0,
  };
}
