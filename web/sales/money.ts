// The arithmetic of a sale's money, shared by the sale service, the
// point-of-sale page, the sale postings and the reconciliation so that a
// total, discount, fee or profit is the same number everywhere. Pure
// functions on plain numbers in reais: nothing here rounds (pages format).
// The helpers service orders share (card method, fee, tolerance) live one
// folder down, in web/ledger/money.ts, and are re-exported here.
import { calcularValorTaxa, isCardMethod } from '../ledger/money';
import type { DescontoTipo, ItemVenda, Produto, TotaisVenda, Venda } from './types';

export { calcularValorTaxa, isCardMethod, isWithinTolerance } from '../ledger/money';

function num(value: unknown): number {
  return typeof value === 'number' ? value : 0;
}

// Present and not null: a stored 0 counts as stored.
function stored(value: unknown): boolean {
  return value !== undefined && value !== null;
}

export function somarSubtotais(itens: readonly Partial<ItemVenda>[] | null | undefined): number {
  if (!Array.isArray(itens)) return 0;
  return itens.reduce((sum, item) => sum + num(item?.subtotal), 0);
}

export function aplicarDesconto(total: number, desconto: number, tipo: DescontoTipo | string = 'valor'): number {
  return tipo === 'percentual' ? total - (total * desconto) / 100 : total - desconto;
}

export function calcularValorDesconto(total: number, desconto: number, tipo: DescontoTipo | string = 'valor'): number {
  return tipo === 'percentual' ? (total * desconto) / 100 : desconto;
}

// A cost of 0 is taken as unknown and passes on to the next source.
export function calcularCustoItem(item: Partial<ItemVenda>, produto?: Partial<Produto> | null): number {
  const unit = num(item?.custoUnitario) || num(produto?.custo) || num(produto?.custo_unitario) || 0;
  return num(item?.quantidade) * unit;
}

export function calcularCustoTotal(itens: readonly Partial<ItemVenda>[] | null | undefined): number {
  if (!Array.isArray(itens)) return 0;
  return itens.reduce((sum, item) => sum + calcularCustoItem(item), 0);
}

export function calcularTotaisVenda(
  itens: readonly Partial<ItemVenda>[],
  desconto = 0,
  tipo: DescontoTipo | string = 'valor',
  taxaPercentual = 0,
): TotaisVenda {
  const totalBruto = somarSubtotais(itens);
  const descontoValor = calcularValorDesconto(totalBruto, desconto, tipo);
  const totalFinal = totalBruto - descontoValor;
  const taxaValor = calcularValorTaxa(totalFinal, taxaPercentual);
  const totalLiquido = totalFinal - taxaValor;
  const custoTotal = calcularCustoTotal(itens);
  return {
    totalBruto,
    descontoValor,
    totalFinal,
    taxaValor,
    totalLiquido,
    custoTotal,
    lucroBruto: totalFinal - custoTotal,
    lucroLiquido: totalLiquido - custoTotal,
  };
}

// Fills the derived money fields of a sale stored by an older version, so
// that ledger readers can rely on every one being present.
export function normalizarVenda<T extends Partial<Venda>>(
  venda: T,
): T &
  Required<
    Pick<
      Venda,
      | 'total'
      | 'total_bruto'
      | 'desconto'
      | 'desconto_tipo'
      | 'total_final'
      | 'taxa_cartao_valor'
      | 'total_liquido'
      | 'custo_total'
      | 'lucro_bruto'
      | 'lucro_liquido'
      | 'status_pagamento'
    >
  > {
  const bruto = stored(venda.total_bruto) ? num(venda.total_bruto) : stored(venda.total) ? num(venda.total) : somarSubtotais(venda.itens);
  const desconto = stored(venda.desconto) ? num(venda.desconto) : 0;
  const descontoTipo = stored(venda.desconto_tipo) ? (venda.desconto_tipo as DescontoTipo) : 'valor';
  const totalFinal = stored(venda.total_final) ? num(venda.total_final) : Math.max(0, aplicarDesconto(bruto, desconto, descontoTipo));
  let taxa: number;
  if (typeof venda.taxa_cartao_valor === 'number') taxa = venda.taxa_cartao_valor;
  else if (isCardMethod(venda.formaPagamento) && num(venda.taxa_cartao_percentual) > 0) {
    taxa = calcularValorTaxa(totalFinal, num(venda.taxa_cartao_percentual));
  } else taxa = 0;
  const liquido = stored(venda.total_liquido) ? num(venda.total_liquido) : Math.max(0, totalFinal - taxa);
  const custo = stored(venda.custo_total) ? num(venda.custo_total) : calcularCustoTotal(venda.itens);
  return {
    ...venda,
    total: bruto,
    total_bruto: bruto,
    desconto,
    desconto_tipo: descontoTipo,
    total_final: totalFinal,
    taxa_cartao_valor: taxa,
    total_liquido: liquido,
    custo_total: custo,
    lucro_bruto: stored(venda.lucro_bruto) ? num(venda.lucro_bruto) : totalFinal - custo,
    lucro_liquido: stored(venda.lucro_liquido) ? num(venda.lucro_liquido) : liquido - custo,
    status_pagamento: stored(venda.status_pagamento) ? String(venda.status_pagamento) : 'pendente',
  };
}
