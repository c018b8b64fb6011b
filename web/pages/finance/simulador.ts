// The card-fee simulator's arithmetic and texts: the net amount of a debit
// or credit payment at the store's rates, and the rates as the page reads them.
import { getTaxaPagamento, TAXAS_PADRAO } from '../../ledger/taxas';
import { lerNumero } from '../../format';

export const SIMULADOR_TEXTS = {
  debitoFora: 'Taxa de débito deve estar entre 0% e 100%',
  creditoFora: (n: number) => `Taxa de crédito ${n}x deve estar entre 0% e 100%`,
  falhaDebito: 'Falha ao salvar taxa de débito.',
  falhaCredito: (n: number) => `Falha ao salvar taxa de crédito ${n}x.`,
  salvas: '✅ Taxas salvas com sucesso!',
  erro: '❌ Erro ao salvar taxas',
} as const;

export interface TaxasSimulador {
  debito: number;
  credito: number[]; // index 0 is 1x
}

export const PADRAO: TaxasSimulador = {
  debito: TAXAS_PADRAO.find((t) => t.forma_pagamento === 'debito')!.taxa_percentual,
  credito: Array.from({ length: 12 }, (_, i) => TAXAS_PADRAO.find((t) => t.forma_pagamento === 'credito' && t.parcelas === i + 1)!.taxa_percentual),
};

// The amount as typed: its first comma is the decimal point; a text that
// does not start with a number counts as 0.
export function lerValorSimulado(texto: string): number {
  const n = Number.parseFloat(texto.replace(',', '.'));
  return Number.isFinite(n) ? n : 0;
}

interface ResultadoSimulacao {
  valor: number;
  taxa: number;
  valorTaxa: number;
  liquido: number;
  valorParcela: number | null;
  percentualLiquido: number;
}

export function simular(valor: number, tipo: 'credito' | 'debito', parcelas: number, taxas: TaxasSimulador): ResultadoSimulacao | null {
  if (!(valor > 0)) return null;
  const taxa = tipo === 'debito' ? taxas.debito : (taxas.credito[parcelas - 1] ?? 0);
  const valorTaxa = (valor * taxa) / 100;
  const liquido = valor - valorTaxa;
  return {
    valor,
    taxa,
    valorTaxa,
    liquido,
    valorParcela: tipo === 'credito' && parcelas > 1 ? valor / parcelas : null,
    percentualLiquido: (liquido / valor) * 100,
  };
}

export const pct = (v: number) => `${v.toFixed(2)}%`;

export function lerTaxas(storeId: string): TaxasSimulador {
  return {
    debito: getTaxaPagamento('debito', 1, storeId).taxa_percentual,
    credito: Array.from({ length: 12 }, (_, i) => getTaxaPagamento('credito', i + 1, storeId).taxa_percentual),
  };
}

// A typed rate in percent; empty is 0, and anything that is not a plain
// number from 0 to 100 ("1e308", "0x10", "Infinity") is null: refused.
export const toRate = (text: string): number | null => {
  if (String(text ?? '').trim() === '') return 0;
  const lido = lerNumero(text, { min: 0, max: 100 });
  return lido.ok ? lido.valor : null;
};
