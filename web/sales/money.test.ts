import { describe, expect, it } from 'vitest';
import {
  aplicarDesconto,
  calcularCustoItem,
  calcularCustoTotal,
  calcularTotaisVenda,
  calcularValorDesconto,
  calcularValorTaxa,
  isWithinTolerance,
  normalizarVenda,
  somarSubtotais,
} from './money';
import type { Venda } from './types';

describe('the money helpers', () => {
  it.each<[string, () => number, number]>([
    ['subtotals add up, a missing one counting 0', () => somarSubtotais([{ subtotal: 10 }, {}, { subtotal: 2.5 }]), 12.5],
    ['a fee with percentage 0 is 0', () => calcularValorTaxa(100, 0), 0],
    ['a fee without percentage is 0', () => calcularValorTaxa(100), 0],
    ['a negative fee percentage is 0', () => calcularValorTaxa(100, -2), 0],
    ['a fee of 2.5 percent', () => calcularValorTaxa(200, 2.5), 5],
    ['a discount larger than the total is not floored', () => aplicarDesconto(100, 150), -50],
    ['a percentage discount', () => aplicarDesconto(200, 10, 'percentual'), 180],
    ['a discount amount of a percentage', () => calcularValorDesconto(200, 10, 'percentual'), 20],
    ['a discount amount given in reais', () => calcularValorDesconto(200, 10), 10],
    ['a line cost of 0 takes the product cost', () => calcularCustoItem({ quantidade: 2, custoUnitario: 0 }, { custo: 7 }), 14],
    ['a line cost falls back to the older cost name', () => calcularCustoItem({ quantidade: 3 }, { custo: 0, custo_unitario: 2 }), 6],
    ['a line cost beats the product cost', () => calcularCustoItem({ quantidade: 1, custoUnitario: 4 }, { custo: 7 }), 4],
    ['a total cost reads the lines only', () => calcularCustoTotal([{ quantidade: 2, custoUnitario: 3 }, { quantidade: 5 }]), 6],
  ])('%s', (_name, compute, expected) => {
    expect(compute()).toBeCloseTo(expected, 10);
  });

  it('totals of 2 × 50.00 with 10 percent off and a 2 percent fee are 100, 10, 90, 1.8, 88.2', () => {
    const totais = calcularTotaisVenda([{ quantidade: 2, precoUnitario: 50, subtotal: 100, custoUnitario: 30 }], 10, 'percentual', 2);
    expect(totais.totalBruto).toBeCloseTo(100);
    expect(totais.descontoValor).toBeCloseTo(10);
    expect(totais.totalFinal).toBeCloseTo(90);
    expect(totais.taxaValor).toBeCloseTo(1.8);
    expect(totais.totalLiquido).toBeCloseTo(88.2);
    expect(totais.custoTotal).toBeCloseTo(60);
    expect(totais.lucroBruto).toBeCloseTo(30);
    expect(totais.lucroLiquido).toBeCloseTo(28.2);
  });

  it.each<[number, number, boolean]>([
    [100.01, 100, true],
    [99.995, 100, true],
    [100.02, 100, false],
    [120, 100, false],
  ])('%s lies within a cent of %s: %s', (a, b, within) => {
    expect(isWithinTolerance(a, b, 0.01)).toBe(within);
  });
});

describe('normalizing a stored sale', () => {
  it('fills a sale of lines only, paid by credit at 3 percent, and reads it as pending', () => {
    const venda = {
      itens: [{ produtoNome: 'A', quantidade: 2, precoUnitario: 50, subtotal: 100, custoUnitario: 20 }],
      formaPagamento: 'credito',
      taxa_cartao_percentual: 3,
    } as Partial<Venda>;
    const n = normalizarVenda(venda);
    expect(n.total).toBe(100);
    expect(n.total_bruto).toBe(100);
    expect(n.desconto).toBe(0);
    expect(n.desconto_tipo).toBe('valor');
    expect(n.total_final).toBe(100);
    expect(n.taxa_cartao_valor).toBeCloseTo(3);
    expect(n.taxa_cartao_percentual).toBe(3);
    expect(n.total_liquido).toBeCloseTo(97);
    expect(n.custo_total).toBe(40);
    expect(n.lucro_bruto).toBe(60);
    expect(n.lucro_liquido).toBeCloseTo(57);
    expect(n.status_pagamento).toBe('pendente');
  });

  it('keeps stored zeros and stored values instead of recomputing them', () => {
    const n = normalizarVenda({
      total: 50,
      total_final: 0,
      taxa_cartao_valor: 0,
      formaPagamento: 'cartao',
      taxa_cartao_percentual: 5,
      total_liquido: 0,
      custo_total: 0,
      status_pagamento: 'pago',
      itens: [],
    } as Partial<Venda>);
    expect(n.total_bruto).toBe(50);
    expect(n.total_final).toBe(0);
    expect(n.taxa_cartao_valor).toBe(0);
    expect(n.total_liquido).toBe(0);
    expect(n.lucro_bruto).toBe(0);
    expect(n.status_pagamento).toBe('pago');
  });

  it('prefers the stored gross over the stored total and floors a derived final total at 0', () => {
    const n = normalizarVenda({ total: 10, total_bruto: 80, desconto: 100, itens: [] } as Partial<Venda>);
    expect(n.total).toBe(80);
    expect(n.total_final).toBe(0);
    expect(n.total_liquido).toBe(0);
  });

  it('charges no derived fee on a pix sale with a percentage', () => {
    const n = normalizarVenda({ total: 100, formaPagamento: 'pix', taxa_cartao_percentual: 3, itens: [] } as Partial<Venda>);
    expect(n.taxa_cartao_valor).toBe(0);
  });
});
