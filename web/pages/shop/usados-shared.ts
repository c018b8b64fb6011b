// What the used-device purchase and sale pages share: the events that reload
// them, the payment methods they offer, the person typed in (seller or
// buyer) with its checks, and the receipt sizes.
import { contactError } from '../../format';
import { REPO_EVENTS, STORE_CHANGED_EVENT } from '../../data';
import { USADO_EVENTS } from '../../shop/usados';

export const USADOS_RELOAD_EVENTS = [
  'storage',
  USADO_EVENTS.vendaCriada,
  USADO_EVENTS.vendaDeletada,
  USADO_EVENTS.usadoDeletado,
  REPO_EVENTS.sqliteReady,
  STORE_CHANGED_EVENT,
];

// Stored value and the label the form shows; stored values stay as they are.
export const FORMAS_PAGAMENTO_USADO: ReadonlyArray<readonly [string, string]> = [
  ['dinheiro', 'Dinheiro'],
  ['pix', 'PIX'],
  ['debito', 'Débito'],
  ['credito', 'Crédito'],
  ['boleto', 'Boleto'],
  ['outro', 'Outro'],
];

export type TamanhoRecibo = '80' | '58' | 'A4';
export const TAMANHOS_RECIBO: readonly TamanhoRecibo[] = ['80', '58', 'A4'];
export const rotuloTamanho = (size: TamanhoRecibo) => (size === 'A4' ? 'A4' : `${size}mm`);

export const text = (v: unknown) => (typeof v === 'string' ? v : '');

/** A seller or buyer as typed on the page. */
export interface PessoaCampos {
  nome: string;
  telefone: string;
  cpfCnpj: string;
  endereco: string;
}
export const PESSOA_VAZIA: PessoaCampos = { nome: '', telefone: '', cpfCnpj: '', endereco: '' };

/** The first failing check of the typed phone and CPF/CNPJ (the customers page's checks), or null. */
export function pessoaInvalida(p: PessoaCampos): string | null {
  return contactError({ telefone: p.telefone, cpfCnpj: p.cpfCnpj });
}

/** The new person's record: the trimmed name and the trimmed fields that are not empty. */
export function pessoaInput(p: PessoaCampos): { nome: string; telefone?: string; cpfCnpj?: string; endereco?: string } {
  const input: { nome: string; telefone?: string; cpfCnpj?: string; endereco?: string } = { nome: p.nome.trim() };
  for (const k of ['telefone', 'cpfCnpj', 'endereco'] as const) if (p[k].trim()) input[k] = p[k].trim();
  return input;
}

/** The device as typed: title (the one-off sale's model), IMEI, description, and the one-off's colour. */
export interface AparelhoCampos {
  titulo: string;
  imei: string;
  descricao: string;
  cor?: string;
}
