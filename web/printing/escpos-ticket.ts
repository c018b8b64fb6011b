// What every ESC/POS ticket for 58 and 80 mm roll printers is made of: text
// folding to printable ASCII, the commands we use and the line writers. The
// generic ticket (escpos.ts) and the repair intake ticket
// (escpos-service-order.ts) both build on this file and import nothing from
// each other's side but what the generic ticket hands over.
//
// Pure: no storage, no settings; the clock only when a document has no date.
// The bytes go to the host unchanged, so what is built here is what prints.
//
// Easy to get wrong:
// - "bold on/off" sends ESC E and ESC G together; the places that name
//   `setBold` (document heading, section titles, ITENS:, grid title) send
//   ESC E alone. The printed result differs on printers that ignore one.
// - `foldToPrinterAscii` trims before it drops characters, and is not
//   trimmed again ("€ 5" keeps its space); `encodeTicketLine` never trims,
//   so indents and centring spaces reach the paper.
// - the buffer tracks the alignment: a box written under centre alignment
//   sends its lines without their centring spaces and lets the printer
//   centre them.
import type { PrintItem } from './types';
import { formatMoneyAscii } from '../format';

export type TicketPaper = '58mm' | '80mm';
export type TicketMode = 'compact' | 'normal';

export interface EscposLayoutOptions {
  columns80mm: number;
  columns58mm: number;
  finalFeedLines: number;
  autoCut: boolean;
}

export const DEFAULT_ESCPOS_LAYOUT: Readonly<EscposLayoutOptions> = Object.freeze({
  columns80mm: 48,
  columns58mm: 32,
  finalFeedLines: 6,
  autoCut: true,
});

export const TERMO_GARANTIA_PADRAO =
  'Garantia conforme prazo informado na OS, sobre servico realizado e pecas substituidas. Nao cobre queda, liquido, mau uso, violacao, dano externo ou novo defeito. Apresente este comprovante.';

export const ESCPOS_TEXTS = {
  noCompany: 'EMPRESA NAO CADASTRADA',
  receiptSubtitle: 'COMPROVANTE DE RECEBIMENTO',
  signature: 'ASSINATURA DO CLIENTE',
  items: 'ITENS:',
  notes: 'OBSERVACOES:',
  purchaseTerms: 'TERMOS DE COMPRA:',
  warrantyTerms: 'TERMOS DE GARANTIA:',
  patternTitle: 'PADRAO (9 PONTOS):',
  patternLabel: 'PADRAO',
  passwordTitle: 'SENHA / PADRAO DO CLIENTE',
  accessoriesTitle: 'ACESSORIOS ENTREGUES:',
} as const;

const ESC = 27;
const GS = 29;
const LF = 10;

export interface TicketBuffer {
  bytes: number[];
  // 0 left, 1 centre: as last sent with `setAlignment`.
  alignment: number;
}

export function createTicketBuffer(): TicketBuffer {
  return { bytes: [], alignment: 0 };
}

export function ticketBytes(buffer: TicketBuffer): Uint8Array {
  return Uint8Array.from(buffer.bytes);
}

// ---------------------------------------------------------------- text

const LINE_BREAKS = /\r\n|\r|\n/g;
const COMBINING_MARKS = /[\u0300-\u036f]/g;
const CHAR_REPLACEMENTS: Record<string, string> = {
  '\u201c': '"',
  '\u201d': '"',
  '\u2018': "'",
  '\u2019': "'",
  '\u2013': '-',
  '\u2014': '-',
  '[': '(',
  '{': '(',
  ']': ')',
  '}': ')',
  '|': '-',
  '\\': '-',
};
const REPLACED_CHARS = /[\u201c\u201d\u2018\u2019\u2013\u2014[\]{}|\\]/g;
const NOT_PRINTABLE = /[^\x20-\x7e]/g;

export function asText(value: unknown): string {
  if (value === null || value === undefined) return '';
  return typeof value === 'string' ? value : String(value);
}

function foldChars(text: string): string {
  if (text === '') return '';
  // Plain ASCII needs none of the work below; most ticket text is.
  if (!/[^\x20-\x7e]|[[\]{}|\\]/.test(text)) return text;
  return text
    .normalize('NFD')
    .replace(COMBINING_MARKS, '')
    .replace(REPLACED_CHARS, (ch) => CHAR_REPLACEMENTS[ch] ?? ch)
    .replace(NOT_PRINTABLE, '');
}

// Line breaks become a space first, so terms typed over several lines keep
// their words apart ("90 dias Nao cobre", never "90 diasNao cobre").
export function foldToPrinterAscii(value: unknown): string {
  const text = asText(value).replace(LINE_BREAKS, ' ').trim();
  if (text === '') return '';
  return foldChars(text);
}

export function tidyTicketText(value: unknown): string {
  return foldToPrinterAscii(value)
    .replace(/\s+([,.;:])/g, '$1')
    .replace(/([,.;])(?=\S)/g, '$1 ')
    .replace(/:(?=[^\s\d])/g, ': ')
    .replace(/ {2,}/g, ' ')
    .trim();
}

export function wrapTicketText(value: unknown, width: number): string[] {
  const w = Math.max(1, Math.floor(width));
  const text = foldToPrinterAscii(value);
  if (text === '') return [''];
  const words = text.split(/\s+/).filter((word) => word !== '');
  const lines: string[] = [];
  let current = '';
  for (const word of words) {
    if (current === '') current = word;
    else if (current.length + 1 + word.length <= w) current += ` ${word}`;
    else {
      lines.push(current);
      current = word;
    }
  }
  if (current !== '') lines.push(current);
  if (lines.length === 0) return [''];
  const out: string[] = [];
  for (const line of lines) {
    if (line.length <= w) out.push(line);
    else for (let i = 0; i < line.length; i += w) out.push(line.slice(i, i + w));
  }
  return out;
}

function centerTicketText(value: unknown, width: number): string {
  const text = foldToPrinterAscii(value).slice(0, Math.max(0, width));
  const pad = Math.floor((width - text.length) / 2);
  return pad > 0 ? ' '.repeat(pad) + text : text;
}

export function boxTicketLines(value: unknown, width: number): string[] {
  const w = Math.max(8, Math.round(width));
  const border = `+${'-'.repeat(w - 2)}+`;
  const inner = wrapTicketText(value, w).map((line) => centerTicketText(line, w));
  return [border, ...inner, border];
}

export function encodeTicketLine(line: string): number[] {
  const text = foldChars(asText(line));
  const bytes = new Array<number>(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return bytes;
}

export function formatTicketMoney(value: number): string {
  return formatMoneyAscii(typeof value === 'number' ? value : Number(value));
}

const DATE_FORMAT = new Intl.DateTimeFormat('pt-BR', { day: '2-digit', month: '2-digit', year: 'numeric' });
const TIME_FORMAT = new Intl.DateTimeFormat('pt-BR', { hour: '2-digit', minute: '2-digit', hour12: false });

const BARE_DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

// A bare day ("2025-03-10", as due dates are stored) is that local day;
// `Date` would read it as UTC midnight, the evening before in Brazil.
export function parseDocumentDate(value: unknown): Date | null {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  const text = asText(value).trim();
  const day = BARE_DAY.exec(text);
  const date = day ? new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3])) : new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

const parseDate = parseDocumentDate;

export function formatTicketDate(value: unknown): string {
  const text = value instanceof Date ? value.toISOString() : asText(value).trim();
  if (text === '') return '';
  const date = parseDate(text);
  return date ? DATE_FORMAT.format(date) : foldToPrinterAscii(text);
}

export function isSet(value: unknown): boolean {
  return value !== null && value !== undefined && value !== '';
}

// The DATA / ENTRADA text of both tickets.
export function formatTicketDateTime(data: unknown, hora: unknown): string {
  const date = isSet(data) ? parseDate(data) : new Date();
  if (date) return `${DATE_FORMAT.format(date)} ${TIME_FORMAT.format(date)}`.trim();
  return `${foldToPrinterAscii(data)} ${foldToPrinterAscii(hora)}`.trim();
}

export function describeTicketItem(item: PrintItem): string {
  const description = tidyTicketText(item?.descricao);
  const parts: string[] = [];
  if (isSet(item?.marca) && !/marca\s*:/i.test(description)) parts.push(`Marca: ${asText(item.marca)}`);
  if (isSet(item?.modelo) && !/modelo\s*:/i.test(description)) parts.push(`Modelo: ${asText(item.modelo)}`);
  parts.push(description);
  return tidyTicketText(parts.filter((part) => part.trim() !== '').join(' | '));
}

function parseTicketPattern(value: unknown): number[] {
  const text = foldToPrinterAscii(value);
  if (text === '') return [];
  const numbers = text
    .split(/\D+/)
    .filter((piece) => piece !== '')
    .map((piece) => Number.parseInt(piece, 10))
    .filter((n) => Number.isFinite(n));
  if (numbers.length === 0) return [];
  const min = Math.min(...numbers);
  const max = Math.max(...numbers);
  if (min >= 0 && max <= 8) return numbers;
  if (min >= 1 && max <= 9) return numbers.map((n) => n - 1);
  return [];
}

// ---------------------------------------------------------------- commands

function push(buffer: TicketBuffer, ...bytes: number[]): void {
  for (const b of bytes) buffer.bytes.push(b);
}

export function pushLine(buffer: TicketBuffer, line: string): void {
  const text = foldChars(line);
  const out = buffer.bytes;
  for (let i = 0; i < text.length; i += 1) out.push(text.charCodeAt(i));
  out.push(LF);
}

export function initializePrinter(buffer: TicketBuffer): void {
  push(buffer, ESC, 64);
  buffer.alignment = 0;
}

export function selectCodeTable(buffer: TicketBuffer): void {
  push(buffer, ESC, 82, 0, ESC, 116, 2);
}

export function setLineSpacing(buffer: TicketBuffer, n: number): void {
  push(buffer, ESC, 51, Math.min(255, Math.max(0, Math.round(n) || 0)));
}

export function setAlignment(buffer: TicketBuffer, n: number): void {
  buffer.alignment = n;
  push(buffer, ESC, 97, n);
}

export function setBold(buffer: TicketBuffer, on: boolean): void {
  push(buffer, ESC, 69, on ? 1 : 0);
}

function setDoubleStrike(buffer: TicketBuffer, on: boolean): void {
  push(buffer, ESC, 71, on ? 1 : 0);
}

export function setCharacterSize(buffer: TicketBuffer, width: number, height: number): void {
  push(buffer, GS, 33, (width & 15) * 16 + (height & 15));
}

export function feedLines(buffer: TicketBuffer, count = 1): void {
  for (let i = 0; i < count; i += 1) buffer.bytes.push(LF);
}

export function cutPaper(buffer: TicketBuffer): void {
  push(buffer, GS, 86, 1);
}

export function boldOn(buffer: TicketBuffer): void {
  setBold(buffer, true);
  setDoubleStrike(buffer, true);
}

export function boldOff(buffer: TicketBuffer): void {
  setBold(buffer, false);
  setDoubleStrike(buffer, false);
}

// ---------------------------------------------------------------- writers

export function writeTicketText(buffer: TicketBuffer, text: unknown, width: number): void {
  const lines = asText(text).replace(/\r\n?/g, '\n').split('\n');
  for (const line of lines) {
    if (line.trim() === '') {
      buffer.bytes.push(LF);
      continue;
    }
    for (const wrapped of wrapTicketText(line, width)) pushLine(buffer, wrapped);
  }
}

export function writeTicketBox(buffer: TicketBuffer, text: unknown, width: number): void {
  const centred = buffer.alignment === 1;
  for (const line of boxTicketLines(text, width)) pushLine(buffer, centred ? line.trimStart() : line);
}

export function writeTicketRule(buffer: TicketBuffer, width: number): void {
  pushLine(buffer, '-'.repeat(Math.max(0, width)));
}

export function writeTicketDoubleRule(buffer: TicketBuffer, width: number): void {
  pushLine(buffer, '='.repeat(Math.max(0, width)));
}

export function writeLabelValue(buffer: TicketBuffer, label: string, value: unknown, width: number): void {
  const text = foldToPrinterAscii(value);
  if (text === '') return;
  const prefix = `${foldToPrinterAscii(label)}: `;
  if (prefix.length + text.length <= width) {
    pushLine(buffer, prefix + text);
    return;
  }
  pushLine(buffer, prefix.slice(0, -1));
  for (const line of wrapTicketText(text, width)) pushLine(buffer, line);
}

export function writeBoldLabelValue(buffer: TicketBuffer, label: string, value: unknown, width: number): void {
  if (foldToPrinterAscii(value) === '') return;
  boldOn(buffer);
  writeLabelValue(buffer, label, value, width);
  boldOff(buffer);
}

export function writeTwoColumns(buffer: TicketBuffer, left: unknown, right: unknown, width: number, bold = false): void {
  const l = foldToPrinterAscii(left);
  const r = foldToPrinterAscii(right);
  if (l === '' && r === '') return;
  if (l.length + 1 + r.length > width) {
    if (bold) boldOn(buffer);
    if (l !== '') pushLine(buffer, l);
    if (bold) boldOff(buffer);
    if (r !== '') pushLine(buffer, r);
    return;
  }
  if (bold) boldOn(buffer);
  pushLine(buffer, l + ' '.repeat(Math.max(1, width - l.length - r.length)) + r);
  if (bold) boldOff(buffer);
}

export function writeTicketSection(buffer: TicketBuffer, title: string, text: unknown, width: number): void {
  const body = asText(text).replace(/\r\n?/g, '\n').trim();
  if (body === '') return;
  setBold(buffer, true);
  for (const b of encodeTicketLine(foldToPrinterAscii(title))) buffer.bytes.push(b);
  setBold(buffer, false);
  buffer.bytes.push(LF);
  writeTicketText(buffer, body, width);
}

export function writeTicketHeading(buffer: TicketBuffer, text: unknown, width: number): void {
  boldOn(buffer);
  writeTicketText(buffer, text, width);
  boldOff(buffer);
}

// A bold title followed by a line break, the title switched with ESC E alone.
export function writeBoldTitle(buffer: TicketBuffer, title: string): void {
  setBold(buffer, true);
  for (const b of encodeTicketLine(title)) buffer.bytes.push(b);
  setBold(buffer, false);
  buffer.bytes.push(LF);
}

export function writePatternGrid(buffer: TicketBuffer, pattern: unknown, width: number): void {
  const dots = parseTicketPattern(pattern);
  if (dots.length === 0) {
    writeLabelValue(buffer, ESCPOS_TEXTS.patternLabel, pattern, width);
    return;
  }
  const cells = new Array<string>(9).fill('');
  dots.forEach((dot, index) => {
    cells[dot] = String(index + 1);
  });
  setBold(buffer, true);
  pushLine(buffer, ESCPOS_TEXTS.patternTitle);
  setBold(buffer, false);
  pushLine(buffer, `INICIO: 1   FIM: ${dots.length}`);
  for (let row = 0; row < 3; row += 1) {
    const line = cells
      .slice(row * 3, row * 3 + 3)
      .map((cell) => (cell === '' ? ' ' : cell).padStart(2, ' '))
      .join('  ')
      .trimEnd();
    pushLine(buffer, line);
  }
}
