// The intake ticket of a repair (ESC/POS), the one ticket that honours the
// layout options: columns, final feed and the automatic cut. It always ends
// with warranty terms: the order's own when they read as real terms, else
// the built-in text.
//
// Easy to get wrong: the terms cleaner and the defect splitter here are
// this ticket's own; the generic ticket strips only the plural heading.
import type { CompanyCache } from '../access';
import {
  DEFAULT_ESCPOS_LAYOUT,
  TERMO_GARANTIA_PADRAO,
  boldOff,
  boldOn,
  createTicketBuffer,
  cutPaper,
  encodeTicketLine,
  feedLines,
  foldToPrinterAscii,
  formatTicketDateTime,
  formatTicketMoney,
  initializePrinter,
  selectCodeTable,
  setAlignment,
  setBold,
  setCharacterSize,
  setLineSpacing,
  ticketBytes,
  tidyTicketText,
  wrapTicketText,
  writeTicketBox,
  writeTicketHeading,
  writeTicketRule,
  writeTicketText,
} from './escpos-ticket';
import type { EscposLayoutOptions, TicketBuffer, TicketMode, TicketPaper } from './escpos-ticket';
import type { PrintData } from './types';

const SERVICE_ORDER_TICKET_TEXTS = {
  noCompany: 'EMPRESA',
  number: 'O.S. NUMERO: ',
  receivedSubtitle: 'COMPROVANTE DE RECEBIMENTO',
  defects: 'DEFEITO RELATADO:',
  repair: 'REPARO TECNICO:',
  value: 'VALOR DO SERVICO:',
  payment: 'PAGAMENTO: ',
  notes: 'OBSERVACOES:',
  terms: 'TERMOS DE GARANTIA:',
  signature: 'Assinatura do cliente',
} as const;

const DEFECT_KEYWORDS = [
  'Sem audio',
  'Bateria viciada',
  'Tela quebrada',
  'Troca de conector',
  'Conector',
  'Nao liga',
  'Nao carrega',
  'Sem imagem',
  'Sem som',
  'Outro',
];
// At the start, or after a space. Matching at the start too keeps the scan
// from finding "conector" inside a leading "Troca de conector".
const DEFECT_KEYWORD = new RegExp(`(^|\\s)(?:${DEFECT_KEYWORDS.map((k) => k.replace(/ /g, '\\s+')).join('|')})`, 'gi');

const PADDED_LABEL_WIDTH = 11;

function clampRounded(value: unknown, min: number, max: number, fallback: number): number {
  const n = Math.round(Number(value));
  if (!Number.isFinite(n)) return fallback;
  return Math.min(max, Math.max(min, n));
}

function isSet(value: unknown): boolean {
  return value !== null && value !== undefined && value !== '';
}

function isNumber(value: unknown): value is number {
  return typeof value === 'number' && !Number.isNaN(value);
}

export function formatTicketPhone(value: unknown): string {
  const folded = foldToPrinterAscii(value);
  const digits = folded.replace(/\D/g, '');
  if (digits === '') return '';
  if (digits.length === 11) return `${digits.slice(0, 2)} ${digits.slice(2, 7)}-${digits.slice(7)}`;
  if (digits.length === 10) return `${digits.slice(0, 2)} ${digits.slice(2, 6)}-${digits.slice(6)}`;
  return folded;
}

export function tidyTicketAddress(value: unknown): string {
  return tidyTicketText(value)
    .replace(/\s+,/g, ',')
    .replace(/,(?:\s*,)+/g, ',')
    .replace(/ {2,}/g, ' ')
    .trim();
}

export function splitTicketDefects(value: unknown): string[] {
  const raw = value === null || value === undefined ? '' : String(value);
  const items: string[] = [];
  for (const piece of raw.split(/\s*(?:\r\n|\r|\n|[\u2022\u25cf\u25aa;,])\s*/)) {
    const tidy = tidyTicketText(piece);
    if (tidy === '') continue;
    const starts: number[] = [0];
    for (const match of tidy.matchAll(DEFECT_KEYWORD)) {
      if (match[1] !== '') starts.push(match.index + match[1].length);
    }
    starts.push(tidy.length);
    for (let i = 0; i + 1 < starts.length; i += 1) {
      const item = tidy
        .slice(starts[i], starts[i + 1])
        .replace(/^[-*]\s*/, '')
        .trim();
      if (item !== '') items.push(item);
    }
  }
  if (items.length === 0) {
    const whole = tidyTicketText(raw);
    return whole === '' ? [] : [whole];
  }
  return items;
}

const TEMPLATE_MARKS = [/GARANTIA\s*GARANTIA/i, /DIASCOBRE/i, /OUVIOLACAO/i, /APARELHOAPRESENTAR/i, /FUNCIONALNAO/i];
const TEMPLATE_PERIODS =
  /30\s*a\s*90|[[(]\s*30\s*a\s*90\s*[\])]|90\s*dias|30\s*dias|defeito funcional|cobre defeito funcional|apresentar comprovante/i;
const TEMPLATE_SUBJECTS = /queda|mau uso|violacao|liquido|agua|tela|aparelho/i;
const PERIOD_WORD = /\b(?:30|90)\s*DIAS?\b/i;

// Terms copied from an old built-in template read as filler on paper; those,
// and anything too short to be terms, give way to the standard text.
export function normalizeTicketWarrantyTerms(value: unknown): string {
  let text = tidyTicketText(value);
  if (text === '') return TERMO_GARANTIA_PADRAO;
  text = text
    .replace(/^(?:\s*TERMOS?\s+DE\s+GARANTIA\s*[:.-]+\s*)+/i, '')
    .replace(/^(?:\s*TERMO\s+DE\s+GARANTIA\s*[:.-]+\s*)+/i, '')
    .replace(/^(?:\s*GARANTIA\s*[:.-]+\s*)+/i, '');
  text = text.replace(/TERMOS?\s+DE\s+GARANTIA\s*GARANTIA|GARANTIA\s*GARANTIA/gi, 'GARANTIA');
  // Only square brackets mark the old template's period; tidying has already
  // printed the shop's own brackets as parentheses, and a period the shop
  // wrote in them is its warranty and stays on the ticket.
  text = text
    .replace(/\[\s*30\s*A\s*90\s*\]\s*DIAS?\b/gi, '')
    .replace(/\b30\s*A\s*90\s*DIAS?\b/gi, '')
    .replace(/\b(?:90|30)\s*DIAS?\b/gi, '');
  text = text
    .replace(/DIAS ?COBRE/gi, 'Cobre')
    .replace(/NAO ?COBRE/gi, 'Nao cobre')
    .replace(/OU ?VIOLACAO/gi, 'ou violacao')
    .replace(/APARELHO ?APRESENTAR/gi, 'aparelho. Apresentar')
    .replace(/FUNCIONAL ?NAO/gi, 'funcional. Nao');
  text = text
    .replace(/([.;,])\s*/g, '$1 ')
    .replace(/ {2,}/g, ' ')
    .trim();
  if (TEMPLATE_MARKS.some((mark) => mark.test(text))) return TERMO_GARANTIA_PADRAO;
  if (TEMPLATE_PERIODS.test(text) && TEMPLATE_SUBJECTS.test(text)) return TERMO_GARANTIA_PADRAO;
  if (PERIOD_WORD.test(text)) return TERMO_GARANTIA_PADRAO;
  if (text.length < 18) return TERMO_GARANTIA_PADRAO;
  return text;
}

function pushEncoded(buffer: TicketBuffer, line: string): void {
  for (const b of encodeTicketLine(line)) buffer.bytes.push(b);
  buffer.bytes.push(10);
}

export function writePaddedLabel(buffer: TicketBuffer, label: string, value: unknown, width: number, labelWidth = 8): void {
  const text = tidyTicketText(value);
  if (text === '') return;
  const prefix = `${foldToPrinterAscii(label).padEnd(labelWidth, ' ').slice(0, labelWidth)}: `;
  const lines = wrapTicketText(text, Math.max(8, width - prefix.length));
  const indent = ' '.repeat(prefix.length);
  lines.forEach((line, index) => pushEncoded(buffer, (index === 0 ? prefix : indent) + line));
}

function writeDefectList(buffer: TicketBuffer, defects: unknown, width: number): void {
  for (const item of splitTicketDefects(defects)) writeTicketText(buffer, `- ${item}`, width);
}

export function buildServiceOrderEscpos(
  data: PrintData,
  company: CompanyCache | null | undefined,
  paper: TicketPaper,
  mode: TicketMode = 'compact',
  layout?: Partial<EscposLayoutOptions> | null,
): Uint8Array {
  // An option left out, or passed as undefined, takes its default.
  const options: EscposLayoutOptions = { ...DEFAULT_ESCPOS_LAYOUT };
  for (const key of Object.keys(options) as Array<keyof EscposLayoutOptions>) {
    const given = layout?.[key];
    if (given !== undefined && given !== null) (options as unknown as Record<string, unknown>)[key] = given;
  }
  const is58 = paper === '58mm';
  const m = is58
    ? clampRounded(options.columns58mm, 24, 42, DEFAULT_ESCPOS_LAYOUT.columns58mm)
    : clampRounded(options.columns80mm, 40, 64, DEFAULT_ESCPOS_LAYOUT.columns80mm);
  const finalFeed = clampRounded(options.finalFeedLines, 5, 12, DEFAULT_ESCPOS_LAYOUT.finalFeedLines);
  const compact = mode === 'compact';
  const T = SERVICE_ORDER_TICKET_TEXTS;
  const buf = createTicketBuffer();

  // 1-2: opening and the store name.
  initializePrinter(buf);
  selectCodeTable(buf);
  setLineSpacing(buf, compact ? 24 : 30);
  feedLines(buf, 1);
  setAlignment(buf, 1);
  setCharacterSize(buf, 1, 1);
  boldOn(buf);
  writeTicketText(buf, foldToPrinterAscii(company?.nome) || T.noCompany, Math.max(12, Math.floor(m / 2)));
  boldOff(buf);
  setCharacterSize(buf, 0, 0);

  // 3: CNPJ and phone, boxed.
  const cnpj = foldToPrinterAscii(company?.cnpj);
  const phone = foldToPrinterAscii(company?.telefone);
  const cnpjText = cnpj !== '' ? `CNPJ: ${cnpj}` : '';
  const phoneText = phone !== '' ? `TEL: ${formatTicketPhone(company?.telefone)}` : '';
  if (!is58 && cnpjText !== '' && phoneText !== '' && cnpjText.length + 1 + phoneText.length <= m) {
    const border = `+${'-'.repeat(m - 2)}+`;
    pushEncoded(buf, border);
    pushEncoded(buf, cnpjText + ' '.repeat(m - cnpjText.length - phoneText.length) + phoneText);
    pushEncoded(buf, border);
  } else {
    if (cnpjText !== '') writeTicketBox(buf, cnpjText, m);
    if (phoneText !== '') writeTicketBox(buf, phoneText, m);
  }

  // 4: address and slogan.
  const cityState = [foldToPrinterAscii(company?.cidade), foldToPrinterAscii(company?.estado)].filter((part) => part !== '').join(' - ');
  const address = [tidyTicketAddress(company?.endereco), cityState].filter((part) => part !== '').join(', ');
  if (address !== '') writeTicketBox(buf, address, m);
  if (isSet(company?.slogan)) writeTicketText(buf, company?.slogan, m);

  // 5: heading.
  setAlignment(buf, 0);
  writeTicketRule(buf, m);
  setAlignment(buf, 1);
  setCharacterSize(buf, 0, 0);
  setBold(buf, true);
  writeTicketText(buf, T.number + foldToPrinterAscii(data?.numero).trim(), m);
  writeTicketText(buf, T.receivedSubtitle, m);
  setBold(buf, false);
  setAlignment(buf, 0);
  writeTicketRule(buf, m);

  // 6: the order under padded labels; MODELO comes before MARCA.
  const labels: Array<[string, unknown]> = [
    ['CLIENTE', data?.clienteNome],
    ['TELEFONE', formatTicketPhone(data?.clienteTelefone)],
    ['EQUIPAMENTO', data?.equipamento],
    ['MODELO', data?.modelo],
    ['MARCA', data?.marca],
    ['COR', data?.cor],
    ['GARANTIA', data?.garantia],
    ['ENTRADA', formatTicketDateTime(data?.data, data?.hora)],
    ['TECNICO', data?.tecnico],
  ];
  for (const [label, value] of labels) writePaddedLabel(buf, label, value, m, PADDED_LABEL_WIDTH);
  writeTicketRule(buf, m);

  // 7-8: defects and repair report.
  if (isSet(data?.defeito)) {
    writeTicketHeading(buf, T.defects, m);
    writeDefectList(buf, data.defeito, m);
    writeTicketRule(buf, m);
  }
  if (isSet(data?.reparo)) {
    writeTicketHeading(buf, T.repair, m);
    writeTicketText(buf, data.reparo, m);
    writeTicketRule(buf, m);
  }

  // 9: the amount, printed for 0 as well.
  const value = isNumber(data?.valorBruto) ? data.valorBruto : isNumber(data?.valorTotal) ? data.valorTotal : null;
  if (value !== null) {
    writeTicketHeading(buf, T.value, m);
    setAlignment(buf, 0);
    setCharacterSize(buf, is58 ? 0 : 1, 1);
    setBold(buf, true);
    writeTicketText(buf, formatTicketMoney(value), m);
    setBold(buf, false);
    setCharacterSize(buf, 0, 0);
    if (isSet(data.formaPagamento)) writeTicketBox(buf, T.payment + String(data.formaPagamento), m);
    writeTicketRule(buf, m);
  }

  // 10-11: remarks and the terms, always.
  if (isSet(data?.observacoes)) {
    writeTicketHeading(buf, T.notes, m);
    writeTicketText(buf, data.observacoes, m);
    writeTicketRule(buf, m);
  }
  writeTicketHeading(buf, T.terms, m);
  writeTicketText(buf, normalizeTicketWarrantyTerms(data?.termosGarantia), m);
  writeTicketRule(buf, m);

  // 12: signature.
  setAlignment(buf, 1);
  pushEncoded(buf, '_'.repeat(Math.min(m, is58 ? 26 : 36)));
  writeTicketText(buf, T.signature, m);
  feedLines(buf, 1);
  if (isSet(data?.clienteNome)) writeTicketText(buf, data.clienteNome, m);
  setAlignment(buf, 0);
  writeTicketRule(buf, m);

  // 13: feed, and the cut when asked.
  feedLines(buf, finalFeed);
  if (options.autoCut === true) cutPaper(buf);
  return ticketBytes(buf);
}

export function buildServiceOrderEscpos80(
  data: PrintData,
  company: CompanyCache | null | undefined,
  mode: TicketMode = 'compact',
  layout?: Partial<EscposLayoutOptions> | null,
): Uint8Array {
  return buildServiceOrderEscpos(data, company, '80mm', mode, layout);
}

export function buildServiceOrderEscpos58(
  data: PrintData,
  company: CompanyCache | null | undefined,
  mode: TicketMode = 'compact',
  layout?: Partial<EscposLayoutOptions> | null,
): Uint8Array {
  return buildServiceOrderEscpos(data, company, '58mm', mode, layout);
}
