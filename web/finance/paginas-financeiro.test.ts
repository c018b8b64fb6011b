import { describe, expect, it } from 'vitest';
import type { Venda } from '../sales/types';
import { filtrarFluxo, gerarCsvFluxo, janelaFluxo, lerValorDigitado, nomeArquivoCsv, origemCanonica, CSV_HEADER } from './fluxo';
import { barras, entradasPorSetor, janelaPainel, linhasDaAba, pontosLinhas, serieDiaria, setorDe } from './painel';
import { formatMoneyAscii } from '../format';
import { figurasPainel, naJanela, totaisFluxo } from '../test-support/finance-reference';
import { linhasDiarias, linhasDoPeriodo, porFormaPagamento, porParcelas, totaisLinhas, vendasDoPeriodo } from './relatorios';
import type { Movimentacao } from '../ledger/types';

let n = 0;
const m = (tipo: string, valor: number, data: string, extra: Partial<Movimentacao> = {}): Movimentacao =>
  ({ id: `m${++n}`, tipo, valor, responsavel: 'Ana', data, ...extra }) as Movimentacao;
const local = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi).toISOString();
const key = (d: Date) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')} ${d.toTimeString().slice(0, 5)}`;

describe('cash pages', () => {
  const now = new Date(2026, 11, 17, 10, 30);
  it.each<[string, string, string, string | null]>([
    ['hoje from today 00:00, open', 'hoje', '2026-12-17 00:00', null],
    ['7d from 168 hours before today 00:00', '7d', '2026-12-10 00:00', null],
    ['30d from 720 hours before today 00:00', '30d', '2026-11-17 00:00', null],
    ['mes from the 1st', 'mes', '2026-12-01 00:00', null],
    ['mes_anterior up to before the 1st', 'mes_anterior', '2026-11-01 00:00', '2026-12-01 00:00'],
  ])('window %s', (_n, periodo, inicio, fim) => {
    const j = janelaFluxo(periodo, now);
    expect([key(j.inicio), j.fim ? key(j.fim) : null]).toEqual([inicio, fim]);
  });

  it('leaves the 1st 00:00 out of mes_anterior, keeps the last minute before it, and lists tomorrow in open windows', () => {
    const ant = janelaFluxo('mes_anterior', now);
    expect(naJanela({ data: local(2026, 12, 1) }, ant)).toBe(false);
    expect(naJanela({ data: local(2026, 11, 30, 23, 59) }, ant)).toBe(true);
    for (const p of ['hoje', '7d', '30d', 'mes']) expect(naJanela({ data: local(2026, 12, 18, 9) }, janelaFluxo(p, now))).toBe(true);
    expect(naJanela({ data: 'garbage' }, janelaFluxo('mes', now))).toBe(false);
  });

  it('counts every earlier movement, reversals included, in the opening balance and adds the period to it', () => {
    const ledger = [
      m('venda', 100, local(2026, 11, 20)),
      m('saida', 100, local(2026, 11, 21), { origem_tipo: 'estorno', categoria: 'ESTORNO_VENDA' }),
      m('entrada', 50, local(2026, 11, 22)),
      m('venda', 200, local(2026, 12, 2)),
      m('taxa_cartao', 6, local(2026, 12, 2)),
      m('saida', 10, 'garbage'),
    ];
    expect(totaisFluxo(ledger, janelaFluxo('mes', now))).toEqual({ saldoInicial: 50, entradas: 200, saidas: 6, saldoPeriodo: 194, saldoAtual: 244 });
  });

  it.each<[string, number]>([
    ['12,5', 12.5],
    ['1.000,00', 1000],
    ['999,99', 999.99],
    ['1000', 1000],
    ['10.5', 10.5],
    ['abc', Number.NaN],
    ['', Number.NaN],
  ])('reads the typed amount %s as %s', (text, value) => {
    expect(lerValorDigitado(text)).toEqual(value);
  });

  it.each<[string, Partial<Movimentacao>, string]>([
    ['an origin as given', { tipo: 'entrada', origem_tipo: 'cobranca' }, 'cobranca'],
    ['a reversal category', { tipo: 'saida', categoria: 'Estorno_Manual' }, 'estorno'],
    ['a service kind', { tipo: 'servico' }, 'ordem_servico'],
    ['a hand exit', { tipo: 'gasto' }, 'manual'],
    ['a fee', { tipo: 'taxa_cartao' }, 'taxa_cartao'],
  ])('takes the canonical origin of %s', (_n, mov, origem) => {
    expect(origemCanonica(mov as Movimentacao)).toBe(origem);
  });

  it('filters by direction, origin, method (and none) and trimmed search', () => {
    const list = [
      m('venda', 10, local(2026, 12, 2), { forma_pagamento: 'pix', origem_tipo: 'venda', descricao: 'Venda #1' }),
      m('saida', 5, local(2026, 12, 2), { descricao: 'Sangria' }),
    ];
    const f = { tipo: 'todos' as const, busca: '', origem: 'todos', pagamento: 'todos' };
    expect(filtrarFluxo(list, { ...f, tipo: 'saidas' })).toEqual([list[1]]);
    expect(filtrarFluxo(list, { ...f, origem: 'manual' })).toEqual([list[1]]);
    expect(filtrarFluxo(list, { ...f, pagamento: 'sem_info' })).toEqual([list[1]]);
    expect(filtrarFluxo(list, { ...f, busca: '  SANGR ' })).toEqual([list[1]]);
  });

  it.each<[string, string, string]>([
    ['a bare text', 'Sangria do caixa', 'Sangria do caixa'],
    ['a semicolon', 'a;b', '"a;b"'],
    ['a comma', 'a,b', '"a,b"'],
    ['quotes', 'diz "oi"', '"diz ""oi"""'],
    ['a line feed', 'a\nb', '"a\nb"'],
    ['a formula', '=HYPERLINK("x")', `"'=HYPERLINK(""x"")"`],
    ['a plus', '+55 11', "'+55 11"],
    ['a minus', '-2', "'-2"],
    ['an at sign', '@SUM(A1)', "'@SUM(A1)"],
  ])('writes a description with %s safely', (_n, descricao, cell) => {
    const csv = gerarCsvFluxo([m('saida', 12.5, '2026-12-02T13:00:00.000Z', { descricao, categoria: 'Despesa' })]);
    expect(csv.split('\n')[0]).toBe(CSV_HEADER);
    expect(csv.slice(CSV_HEADER.length + 1)).toBe(`2026-12-02T13:00:00.000Z;saida;12.5;Ana;${cell};Despesa;;manual;`);
  });

  it('names the file after the window with every slash turned into "_"', () => {
    expect(nomeArquivoCsv(janelaFluxo('mes', now))).toBe('fluxo_caixa_01_12_2026.csv');
    expect(nomeArquivoCsv(janelaFluxo('mes_anterior', now))).toBe('fluxo_caixa_01_11_2026_a_01_12_2026.csv');
  });
});

describe('reports', () => {
  it('shows a sale of 3 May reversed on 5 May on both days and a period balance of 0', () => {
    const ledger = [
      m('venda', 100, local(2025, 5, 3, 10)),
      m('saida', 100, local(2025, 5, 5, 22), { origem_tipo: 'estorno', categoria: 'ESTORNO_VENDA' }),
      m('entrada', 7, 'garbage'),
    ];
    const rows = linhasDiarias(ledger, 's1');
    expect(rows.map((r) => [r.dia, r.entradas, r.saidas, r.saldo])).toEqual([
      ['2025-05-03', 100, 0, 100],
      ['2025-05-05', 0, 100, -100],
    ]);
    const periodo = { inicio: new Date(2025, 4, 3), fim: new Date(2025, 4, 5, 23, 59, 59, 999) };
    expect(totaisLinhas(linhasDoPeriodo(rows, periodo))).toEqual({ entradas: 100, saidas: 100, saldo: 0 });
    expect(linhasDoPeriodo(rows, { inicio: new Date(2025, 4, 4), fim: new Date(2025, 4, 4, 23) })).toEqual([]);
  });

  it('includes a sale at 22:00 on the last custom day, groups methods by first appearance with OUTRO, and credit instalments in order', () => {
    const v = (formaPagamento: string | undefined, data: string, extra: Partial<Venda> = {}) =>
      ({ id: `v${++n}`, total: 100, data, formaPagamento, itens: [], vendedor: 'A', ...extra }) as Venda;
    const vendas = [
      v('pix', local(2025, 5, 5, 22)),
      v('cartao', local(2025, 5, 1, 0), { parcelas: 3, total_liquido: 95 }),
      v(undefined, local(2025, 5, 2)),
      v('credito', local(2025, 5, 3)),
      v('debito', local(2025, 5, 4)),
      v('pix', local(2025, 5, 6)),
    ];
    const periodo = { inicio: new Date(2025, 4, 1), fim: new Date(2025, 4, 5, 23, 59, 59, 999) };
    const doPeriodo = vendasDoPeriodo(vendas, periodo);
    expect(doPeriodo).toHaveLength(5);
    expect(porFormaPagamento(doPeriodo).map((g) => [g.chave, g.quantidade, g.total, g.liquido])).toEqual([
      ['pix', 1, 100, 100],
      ['cartao', 1, 100, 95],
      ['outro', 1, 100, 100],
      ['credito', 1, 100, 100],
      ['debito', 1, 100, 100],
    ]);
    expect(porParcelas(doPeriodo).map((g) => [g.chave, g.quantidade])).toEqual([
      ['1', 1],
      ['3', 1],
    ]);
    expect(vendasDoPeriodo(vendas, null)).toEqual([]);
  });
});

describe('dashboard', () => {
  it.each<[string, Date, string, string]>([
    ['week on a Monday 09:00 starts that day', new Date(2026, 11, 14, 9), 'week', '2026-12-14 00:00'],
    ['week on a Sunday starts six days before', new Date(2026, 11, 20, 9), 'week', '2026-12-14 00:00'],
    ['3days from the day before yesterday', new Date(2026, 11, 17, 9), '3days', '2026-12-15 00:00'],
    ['24h exactly', new Date(2026, 11, 17, 9, 15), '24h', '2026-12-16 09:15'],
    ['month from the 1st', new Date(2026, 11, 17, 9), 'month', '2026-12-01 00:00'],
  ])('%s', (_n, now, periodo, inicio) => {
    const j = janelaPainel(periodo as '24h', now);
    expect(key(j.inicio)).toBe(inicio);
    expect(j.fim).toBe(now);
  });

  it.each<[string, Partial<Movimentacao>, string | null]>([
    ['a sale posting', { tipo: 'venda', origem_tipo: 'venda' }, 'vendas'],
    ['a used-device sale', { tipo: 'venda_usado' }, 'vendas'],
    ['a service', { tipo: 'servico', origem_tipo: 'ordem_servico' }, 'ordensServico'],
    ['a receivable entry', { tipo: 'entrada', origem_tipo: 'cobranca' }, 'cobrancas'],
    ['a card fee', { tipo: 'taxa_cartao', origem_tipo: 'venda' }, null],
    ['a reversal', { tipo: 'entrada', origem_tipo: 'estorno', categoria: 'ESTORNO_TAXA_CARTAO' }, null],
    ['a hand entry', { tipo: 'entrada', origem_tipo: 'manual' }, null],
    ['a zero sale', { tipo: 'venda', valor: 0 }, null],
  ])('puts %s in sector %s', (_n, mov, setor) => {
    expect(setorDe({ id: 'x', valor: 10, responsavel: 'A', data: '', ...mov } as Movimentacao)).toBe(setor);
  });

  it('counts a mirrored sale 0 in the Vendas card while the sector keeps it; fees only as expenses', () => {
    const now = new Date(2026, 11, 17, 12);
    const j = janelaPainel('24h', now);
    const at = local(2026, 12, 17, 10);
    const movs = [
      m('venda', 100, at, { origem_tipo: 'venda', origem_id: 'v1', categoria: 'venda' }),
      m('saida', 100, at, { origem_tipo: 'estorno', origem_id: 'v1', categoria: 'ESTORNO_VENDA', descricao: '🔄 Estorno - x' }),
      m('venda', 50, at, { origem_tipo: 'venda', origem_id: 'v2', categoria: 'venda' }),
      m('taxa_cartao', 2, at, { origem_tipo: 'venda', origem_id: 'v2', categoria: 'taxa_cartao' }),
    ];
    const ordens = [
      { status: 'CONCLUIDA', status_pagamento: 'pago', dataAbertura: at },
      { status: 'aberta', dataAbertura: local(2026, 10, 1) },
    ];
    const f = figurasPainel(movs, ordens, [{ data: at }, { created_at: at }], j);
    expect(f.resumo.vendas).toEqual({ quantidade: 1, total: 50 });
    expect(f.setores).toEqual({ vendas: 150, ordensServico: 0, cobrancas: 0 });
    expect(f.resumo.saldoDiario).toBe(48);
    expect([f.vendasRegistradas, f.osAbertasJanela, f.osAbertasTotal, f.osPagas, f.osConcluidas]).toEqual([2, 0, 1, 1, 1]);
    expect(f.serie.map((d) => [d.vendas, d.gastos, d.saldo])).toEqual([
      [0, 0, 0],
      [150, 2, 148],
    ]);
  });

  it('draws the exact point strings and repeats a single day', () => {
    const j = { inicio: new Date(2026, 11, 17), fim: new Date(2026, 11, 17, 12) };
    const serie = serieDiaria([m('venda', 30, local(2026, 12, 17, 10))], j);
    expect(serie).toHaveLength(2);
    expect(pontosLinhas(linhasDaAba('vendas', serie))).toEqual(['12.00,168.00 548.00,168.00']);
    expect(
      pontosLinhas([
        { label: 'a', valores: [0, 50, 100] },
        { label: 'b', valores: [100, 100, 0] },
      ]),
    ).toEqual(['12.00,168.00 280.00,90.00 548.00,12.00', '12.00,12.00 280.00,12.00 548.00,168.00']);
    expect(pontosLinhas([])).toEqual([]);
    expect(barras(entradasPorSetor([]))).toEqual([
      { label: 'Vendas', x: 12, y: 168, width: 173.33333333333334, height: 0 },
      { label: 'Ordens de Serviço', x: 193.33333333333334, y: 168, width: 173.33333333333334, height: 0 },
      { label: 'Cobranças', x: 374.6666666666667, y: 168, width: 173.33333333333334, height: 0 },
    ]);
    // The dashboard's cards write money as every other page does.
    expect(formatMoneyAscii(1234.5)).toBe('R$ 1.234,50');
    expect(formatMoneyAscii(-3)).toBe('-R$ 3,00');
  });
});
