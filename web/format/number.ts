// Reading a number a person typed. `Number()` takes "1e308", "Infinity",
// "0x10" and "  " (as 0) as numbers, none of which anyone means for a price
// or a quantity; a shop's values have limits a typo must not pass.
// Accepted: digits with one decimal separator ("12.5", "12,50"), or the
// Brazilian form with thousands ("1.234,56"); a minus only where the range
// allows one.

export const NUMERO_TEXTS = {
  invalido: 'Digite somente algarismos, com vírgula ou ponto antes dos centavos.',
  inteiro: 'Digite um número inteiro, sem vírgula.',
  foraDoLimite: (min: string, max: string) => `O valor deve ficar entre ${min} e ${max}.`,
} as const;

export interface LimitesNumero {
  min: number;
  max: number;
  inteiro?: boolean;
}

// A price or amount in reais: up to R$ 99.999.999,99.
export const LIMITE_DINHEIRO: LimitesNumero = { min: 0, max: 99_999_999.99 };
// Units in stock or in a sale.
export const LIMITE_QUANTIDADE: LimitesNumero = { min: 0, max: 9_999_999, inteiro: true };

type LeituraNumero = { ok: true; valor: number } | { ok: false; motivo: string };

const SIMPLES = /^-?(\d+([.,]\d*)?|[.,]\d+)$/;
const COM_MILHAR = /^-?\d{1,3}(\.\d{3})+(,\d*)?$/;

// Limits are shown as the field's values are: with cents unless both are whole.
const mostrar = (n: number, casas: number) =>
  new Intl.NumberFormat('pt-BR', { maximumFractionDigits: casas, minimumFractionDigits: casas }).format(n);

/** The value of a typed number within `limites`, or why it is refused. Empty text is refused too. */
export function lerNumero(texto: string, limites: LimitesNumero): LeituraNumero {
  const t = String(texto ?? '').trim();
  let normal: string;
  if (COM_MILHAR.test(t)) normal = t.replace(/\./g, '').replace(',', '.');
  else if (SIMPLES.test(t)) normal = t.replace(',', '.');
  else return { ok: false, motivo: NUMERO_TEXTS.invalido };
  const valor = Number(normal);
  if (!Number.isFinite(valor)) return { ok: false, motivo: NUMERO_TEXTS.invalido };
  const inteiro = limites.inteiro === true;
  if (inteiro && !Number.isInteger(valor)) return { ok: false, motivo: NUMERO_TEXTS.inteiro };
  if (valor < limites.min || valor > limites.max) {
    const casas = inteiro || (Number.isInteger(limites.min) && Number.isInteger(limites.max)) ? 0 : 2;
    return { ok: false, motivo: NUMERO_TEXTS.foraDoLimite(mostrar(limites.min, casas), mostrar(limites.max, casas)) };
  }
  return { ok: true, valor: valor === 0 ? 0 : valor };
}

/** As `lerNumero`, the refusal led by the field's label ("Valor: …"), for a form that names which field to fix. */
export function lerCampoNumero(rotulo: string, texto: string, limites: LimitesNumero): LeituraNumero {
  const lido = lerNumero(texto, limites);
  return lido.ok ? lido : { ok: false, motivo: `${rotulo}: ${lido.motivo}` };
}
