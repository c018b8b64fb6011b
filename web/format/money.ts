// Money in reais as people read it: "R$ 1.234,56".
//
// Amounts are rounded to the cent first, half away from zero, on the decimal
// the number was written as (1.005 is 1,01, not the 1,00 its binary value
// would give), so a value that rounds to zero never shows as "-R$ 0,00".
const CURRENCY = new Intl.NumberFormat('pt-BR', { style: 'currency', currency: 'BRL' });
const NUMBER = new Intl.NumberFormat('pt-BR', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

function toCents(value: number | null | undefined): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 0;
  // toPrecision(15) drops the binary noise of sums such as 0.1 + 0.2.
  const cents = Math.round(Number((Math.abs(value) * 100).toPrecision(15)));
  return cents === 0 ? 0 : Math.sign(value) * cents;
}

/** "R$ 1.234,56" with the no-break space Intl puts after the symbol (screen, toasts, HTML documents, PDFs). */
export function formatMoney(value: number | null | undefined): string {
  return CURRENCY.format(toCents(value) / 100);
}

/** "R$ 1.234,56" with an ordinary space: thermal tickets and texts stored in records. */
export function formatMoneyAscii(value: number | null | undefined): string {
  return formatMoney(value).replace(/\u00a0/g, ' ');
}

/** "1.234,56": the amount without the symbol, for a column or a block that prints "R$" apart. */
export function formatAmount(value: number | null | undefined): string {
  return NUMBER.format(toCents(value) / 100);
}
