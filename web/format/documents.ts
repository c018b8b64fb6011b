// Brazilian contact and document checks, one set for every form that takes
// them (customers, company, used-device people, suppliers, orders), with the
// messages those forms show. Every check works on the digits of the trimmed
// text, so "529.982.247-25" and "52998224725" are the same CPF; an empty
// optional field is the caller's to skip (`contactError` skips it).

export const DOCUMENT_TEXTS = {
  emailInvalido: 'Email inválido',
  telefoneInvalido: 'Telefone inválido',
  cpfInvalido: 'CPF inválido',
  cnpjInvalido: 'CNPJ inválido',
  cpfCnpjInvalido: 'CPF/CNPJ inválido',
  cepInvalido: 'CEP inválido',
} as const;

export function onlyDigits(value: unknown): string {
  return String(value ?? '').replace(/\D/g, '');
}

const allSame = (d: string) => /^(\d)\1*$/.test(d);

export function isValidEmail(value: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(String(value ?? '').trim());
}

/** A landline (10 digits) or a mobile (11 digits), area code included. */
export function isValidPhone(value: string): boolean {
  const d = onlyDigits(value);
  return d.length === 10 || d.length === 11;
}

// The CPF rule: weights count down to 2, the sum times 10 modulo 11, 10 counting as 0.
function cpfCheckDigit(base: string): number {
  let sum = 0;
  for (let i = 0; i < base.length; i += 1) sum += Number(base[i]) * (base.length + 1 - i);
  const r = (sum * 10) % 11;
  return r === 10 ? 0 : r;
}

export function isValidCpf(value: string): boolean {
  const d = onlyDigits(value);
  if (d.length !== 11 || allSame(d)) return false;
  return cpfCheckDigit(d.slice(0, 9)) === Number(d[9]) && cpfCheckDigit(d.slice(0, 10)) === Number(d[10]);
}

// The CNPJ rule: weights cycle 2..9 from the right, a remainder below 2 gives 0, else 11 minus it.
function cnpjCheckDigit(base: string): number {
  let sum = 0;
  for (let i = 0; i < base.length; i += 1) sum += Number(base[base.length - 1 - i]) * (2 + (i % 8));
  const r = sum % 11;
  return r < 2 ? 0 : 11 - r;
}

export function isValidCnpj(value: string): boolean {
  const d = onlyDigits(value);
  if (d.length !== 14 || allSame(d)) return false;
  return cnpjCheckDigit(d.slice(0, 12)) === Number(d[12]) && cnpjCheckDigit(d.slice(0, 13)) === Number(d[13]);
}

/** A field that takes either document: 11 digits are read as a CPF, 14 as a CNPJ. */
export function isValidCpfOrCnpj(value: string): boolean {
  const n = onlyDigits(value).length;
  return n === 11 ? isValidCpf(value) : n === 14 ? isValidCnpj(value) : false;
}

export function isValidCep(value: string): boolean {
  return onlyDigits(value).length === 8;
}

// The formatters give the stored form of a valid value and leave anything
// else as typed (trimmed), so a save never loses what the person wrote.
export function formatPhone(value: string): string {
  const d = onlyDigits(value);
  if (d.length === 10) return `(${d.slice(0, 2)}) ${d.slice(2, 6)}-${d.slice(6)}`;
  if (d.length === 11) return `(${d.slice(0, 2)}) ${d.slice(2, 7)}-${d.slice(7)}`;
  return String(value ?? '').trim();
}

export function formatCpf(value: string): string {
  const d = onlyDigits(value);
  if (d.length !== 11) return String(value ?? '').trim();
  return `${d.slice(0, 3)}.${d.slice(3, 6)}.${d.slice(6, 9)}-${d.slice(9)}`;
}

export function formatCnpj(value: string): string {
  const d = onlyDigits(value);
  if (d.length !== 14) return String(value ?? '').trim();
  return `${d.slice(0, 2)}.${d.slice(2, 5)}.${d.slice(5, 8)}/${d.slice(8, 12)}-${d.slice(12)}`;
}

export function formatCpfOrCnpj(value: string): string {
  return onlyDigits(value).length === 14 ? formatCnpj(value) : formatCpf(value);
}

export function formatCep(value: string): string {
  const d = onlyDigits(value);
  if (d.length !== 8) return String(value ?? '').trim();
  return `${d.slice(0, 5)}-${d.slice(5)}`;
}

interface ContactFields {
  email?: string;
  telefone?: string;
  cpf?: string;
  cnpj?: string;
  cpfCnpj?: string;
  cep?: string;
}

const CHECKS: ReadonlyArray<[keyof ContactFields, (v: string) => boolean, string]> = [
  ['email', isValidEmail, DOCUMENT_TEXTS.emailInvalido],
  ['telefone', isValidPhone, DOCUMENT_TEXTS.telefoneInvalido],
  ['cpf', isValidCpf, DOCUMENT_TEXTS.cpfInvalido],
  ['cnpj', isValidCnpj, DOCUMENT_TEXTS.cnpjInvalido],
  ['cpfCnpj', isValidCpfOrCnpj, DOCUMENT_TEXTS.cpfCnpjInvalido],
  ['cep', isValidCep, DOCUMENT_TEXTS.cepInvalido],
];

/** The message of the first filled field that fails its check, in form order; null when all pass. */
export function contactError(fields: ContactFields): string | null {
  for (const [key, valid, message] of CHECKS) {
    const value = String(fields[key] ?? '').trim();
    if (value !== '' && !valid(value)) return message;
  }
  return null;
}
