// Pure text and number helpers that every folder may use: money texts,
// plural words, Brazilian document and contact checks, and the search
// normaliser. This folder imports nothing of ours, so the lowest folder can
// reach it and no helper here ever needs a second copy higher up.
//
// Easy to get wrong:
// - money on screen and in HTML documents keeps the no-break space Intl puts
//   after "R$" (the amount never wraps away from its symbol); the thermal
//   ticket and texts stored in records take the ASCII form, because the
//   printer's ASCII folding drops a no-break space and glues "R$1,00";
// - an amount that is not a finite number shows as zero, never as "NaN";
// - a typed number is read with `lerNumero` and its limits, never `Number()`
//   (which takes "1e308" and "Infinity");
// - search keys and queries must both pass through `normalizeSearch`, or
//   "pelicula" stops finding "Película".
export { formatMoney, formatMoneyAscii, formatAmount } from './money';
export { plural, pluralCount } from './plural';
export { NUMERO_TEXTS, LIMITE_DINHEIRO, LIMITE_QUANTIDADE, lerNumero, lerCampoNumero } from './number';
export type { LimitesNumero } from './number';
export {
  DOCUMENT_TEXTS,
  onlyDigits,
  isValidEmail,
  isValidPhone,
  isValidCpf,
  isValidCnpj,
  isValidCpfOrCnpj,
  isValidCep,
  formatPhone,
  formatCpf,
  formatCnpj,
  formatCpfOrCnpj,
  formatCep,
  contactError,
} from './documents';
export { normalizeSearch } from './search';
