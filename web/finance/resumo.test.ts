// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, STORE } from '../test-support/sales-fixtures';
import { calcularResumoFinanceiro, compareDateKeys, getPeriodo, getPeriodoMetricas, isNoPeriodo, periodoEscolhido, toLocalDateKey } from './resumo';
import type { Movimentacao } from '../ledger/types';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

let n = 0;
const m = (tipo: string, valor: unknown, extra: Partial<Movimentacao> = {}): Movimentacao =>
  ({ id: `m${++n}`, tipo, valor, responsavel: 'Ana', data: '2026-05-05T12:00:00.000Z', ...extra }) as Movimentacao;
const estorno = (tipo: string, valor: number, categoria: string, origem_id: string) =>
  m(tipo, valor, { origem_tipo: 'estorno', categoria, origem_id, descricao: '🔄 Estorno - x' });

describe('summarising movements', () => {
  it.each<[string, Movimentacao[], Record<string, unknown>]>([
    [
      'an empty list is all zeros',
      [],
      {
        servicos: { quantidade: 0, total: 0 },
        vendas: { quantidade: 0, total: 0 },
        gastos: { quantidade: 0, total: 0 },
        saldoDiario: 0,
        totalMovimentacoes: 0,
      },
    ],
    [
      'a sale and its mirror net to nothing',
      [m('venda', 100, { origem_tipo: 'venda', origem_id: 'v1' }), estorno('saida', 100, 'ESTORNO_VENDA', 'v1')],
      { vendas: { quantidade: 0, total: 0 }, saldoDiario: 0, gastos: { quantidade: 0, total: 0 }, totalMovimentacoes: 2 },
    ],
    [
      'a sale mirror alone lowers the sales and counts',
      [estorno('saida', 100, ' estorno_venda ', 'v1')],
      { vendas: { quantidade: 1, total: -100 }, saldoDiario: -100 },
    ],
    [
      'a used-device sale and its reversal net per sale',
      [m('venda_usado', 800, { origem_tipo: 'venda_usado', origem_id: 'u1' }), estorno('saida', 800, 'ESTORNO_VENDA_USADO', 'u1')],
      { vendas: { quantidade: 0, total: 0 } },
    ],
    [
      'a fee and its reversal leave one expense of 0',
      [m('taxa_cartao', 5), estorno('entrada', 5, 'ESTORNO_TAXA_CARTAO', 'v1')],
      { gastos: { quantidade: 1, total: 0 }, saldoDiario: 0 },
    ],
    [
      'reversal entries beyond the expenses floor them at 0',
      [m('gasto', 10), estorno('entrada', 50, 'ESTORNO_MANUAL', 'x')],
      { gastos: { quantidade: 1, total: 0 }, saldoDiario: 40 },
    ],
    [
      'two revisions of one order, 100 mirrored and 120 live, count once at 120',
      [
        m('servico', 100, { origem_tipo: 'ordem_servico', origem_id: 'os1' }),
        estorno('saida', 100, 'ESTORNO_OS', 'os1'),
        m('servico', 120, { origem_tipo: 'ordem_servico', origem_id: 'os1' }),
      ],
      { servicos: { quantidade: 1, total: 120 } },
    ],
    [
      'a value that is no number counts 0 and exits count absolute',
      [m('entrada', 'x'), m('entrada', 30), m('saida', 10)],
      { saldoDiario: 20, gastos: { quantidade: 1, total: 10 } },
    ],
    [
      'a service without order origin is its own account',
      [m('servico', 50, { origem_tipo: 'manual', origem_id: 'z' }), m('servico', 50)],
      { servicos: { quantidade: 2, total: 100 } },
    ],
  ])('%s', (_name, list, expected) => {
    expect(calcularResumoFinanceiro(list)).toMatchObject(expected);
  });
});

describe('periods and date keys', () => {
  const at = (iso: string) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(iso));
  };
  const local = (d: Date) => `${toLocalDateKey(d)} ${d.toTimeString().slice(0, 8)}.${String(d.getMilliseconds()).padStart(3, '0')}`;

  it.each<[string, string, string, string, string]>([
    ['hoje on 31 March ends one ms before midnight', '2026-03-31T15:00:00-03:00', 'hoje', '2026-03-31 00:00:00.000', '2026-03-31 23:59:59.999'],
    ['7dias on 31 March starts on the 24th', '2026-03-31T15:00:00-03:00', '7dias', '2026-03-24 00:00:00.000', '2026-03-31 23:59:59.999'],
    ['mes on 31 March', '2026-03-31T23:30:00-03:00', 'mes', '2026-03-01 00:00:00.000', '2026-03-31 23:59:59.999'],
    ['mes in February of a leap year', '2028-02-10T10:00:00-03:00', 'mes', '2028-02-01 00:00:00.000', '2028-02-29 23:59:59.999'],
    ['an unknown kind as hoje', '2026-03-31T01:00:00-03:00', 'semana', '2026-03-31 00:00:00.000', '2026-03-31 23:59:59.999'],
    [
      'personalizado without dates falls back to the month',
      '2026-03-10T10:00:00-03:00',
      'personalizado',
      '2026-03-01 00:00:00.000',
      '2026-03-31 23:59:59.999',
    ],
  ])('%s', (_name, now, kind, inicio, fim) => {
    at(now);
    const p = getPeriodo(kind);
    expect([local(p.inicio), local(p.fim)]).toEqual([inicio, fim]);
  });

  it('keys 23:30 local on 5 May (02:30 UTC on the 6th) to 5 May, an unreadable date to ""', () => {
    expect(toLocalDateKey('2025-05-06T02:30:00.000Z')).toBe('2025-05-05');
    expect(toLocalDateKey('garbage')).toBe('');
    expect(compareDateKeys('2025-05-05', '2025-05-06')).toBeLessThan(0);
    expect(compareDateKeys('', '2025-05-06')).toBeLessThan(0);
  });

  it('includes both ends of a period and reads text dates as instants', () => {
    const p = { inicio: new Date(2026, 4, 3), fim: new Date(2026, 4, 5, 23, 59, 59, 999) };
    expect(isNoPeriodo(new Date(2026, 4, 3).toISOString(), p)).toBe(true);
    expect(isNoPeriodo(new Date(2026, 4, 5, 22).toISOString(), p)).toBe(true);
    expect(isNoPeriodo(new Date(2026, 4, 6).toISOString(), p)).toBe(false);
    expect(isNoPeriodo('nope', p)).toBe(false);
  });

  it('takes the custom metrics period only with both dates', () => {
    at('2026-03-10T10:00:00-03:00');
    const a = new Date(2026, 2, 2);
    const b = new Date(2026, 2, 3, 23, 59, 59, 999);
    expect(getPeriodoMetricas('personalizado', a, b)).toEqual({ inicio: a, fim: b });
    expect(local(getPeriodoMetricas('personalizado', a, null).fim)).toBe('2026-03-31 23:59:59.999');
  });

  it.each([
    { tipo: 'personalizado', inicio: '2026-03-02', fim: '2026-03-03', want: ['2026-03-02 00:00:00.000', '2026-03-03 23:59:59.999'] },
    { tipo: 'personalizado', inicio: '2026-03-02', fim: '', want: ['2026-03-01 00:00:00.000', '2026-03-31 23:59:59.999'] },
    { tipo: 'hoje', inicio: '2026-03-02', fim: '2026-03-03', want: ['2026-03-10 00:00:00.000', '2026-03-10 23:59:59.999'] },
  ])('reads a page’s period choice $tipo from "$inicio" to "$fim" as local days', ({ tipo, inicio, fim, want }) => {
    at('2026-03-10T10:00:00-03:00');
    const p = periodoEscolhido(tipo, inicio, fim);
    expect([local(p.inicio), local(p.fim)]).toEqual(want);
  });
});

describe('receivable and receipt metrics', () => {
  it('sums paid receivables by payment, else creation moment, and receipts of the period; an empty day has margin 100 for receipts, 0 for receivables', async () => {
    const { finance } = await freshSales();
    const { cobrancasRepo, recibosRepo } = await import('../data');
    await cobrancasRepo.listAsync();
    await recibosRepo.listAsync();
    expect(finance.calcularMetricasFinanceiras({ origem: 'RECIBO' })).toMatchObject({ totalBruto: 0, margem: 100, quantidade: 0 });
    expect(finance.calcularMetricasFinanceiras({ origem: 'COBRANCA' })).toMatchObject({ totalBruto: 0, margem: 0, quantidade: 0 });
    const now = new Date().toISOString();
    await cobrancasRepo.upsert({ id: 'c1', status: 'paga', valor: 50, dataPagamento: now, dataCriacao: '2020-01-01T00:00:00.000Z', storeId: STORE });
    await cobrancasRepo.upsert({ id: 'c2', status: 'paga', valor: 20, dataCriacao: now, storeId: STORE });
    await cobrancasRepo.upsert({ id: 'c3', status: 'pendente', valor: 99, dataCriacao: now, storeId: STORE });
    await cobrancasRepo.upsert({ id: 'c4', status: 'paga', valor: 7, dataPagamento: '2020-01-01T00:00:00.000Z', dataCriacao: now, storeId: STORE });
    await recibosRepo.upsert({ id: 'r1', numero: '0001', valor: 30, data: now, storeId: STORE });
    expect(finance.calcularMetricasFinanceiras({ origem: 'COBRANCA' })).toEqual({
      totalBruto: 70,
      totalDescontos: 0,
      totalTaxas: 0,
      totalFinal: 70,
      totalLiquido: 70,
      custoTotal: 0,
      lucroBruto: 70,
      lucroLiquido: 70,
      margem: 100,
      quantidade: 2,
    });
    expect(finance.calcularMetricasFinanceiras({ origem: 'RECIBO' })).toMatchObject({ totalLiquido: 30, quantidade: 1 });
    expect(finance.calcularMetricasFinanceiras({ origem: 'OUTRO' })).toEqual(finance.metricasZeradas());
  });
});
