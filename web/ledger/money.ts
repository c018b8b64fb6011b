// Money helpers every document that posts to the ledger shares (sales,
// service orders, the reconciliation), so a fee or a "same amount" test is
// the same number everywhere. Pure functions on plain numbers in reais:
// nothing here rounds (pages format).

const CARD_METHODS = ['cartao', 'debito', 'credito'];

// Doubles put 100.01 − 100 at 0.010000000000005; a limit given in cents is
// meant to include that case, so compare with a tiny allowance.
const CENT_EPSILON = 1e-9;

export function isWithinTolerance(a: number, b: number, tolerance: number): boolean {
  return Math.abs(a - b) <= tolerance + CENT_EPSILON;
}

export function isCardMethod(forma: unknown): boolean {
  return typeof forma === 'string' && CARD_METHODS.includes(forma.toLowerCase());
}

export function calcularValorTaxa(valor: number, percentual?: number | null): number {
  if (typeof percentual !== 'number' || !(percentual > 0)) return 0;
  return (valor * percentual) / 100;
}
