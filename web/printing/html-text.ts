// The text pieces every printed HTML document shares: escaping (with the
// mojibake repair), text blocks, money, dates, the company's address line and
// the terms cleaners. The generic layout (document-html.ts) and the repair
// order's own layout (service-order-html.ts) both build on this file, so
// neither imports the other's helpers.
import type { CompanyCache } from '../access';
import { TERMO_GARANTIA_PADRAO } from './escpos-ticket';
import { formatMoney } from '../format';

export type HtmlPaper = 'A4' | '58mm' | '80mm';
export type HtmlMode = 'normal' | 'compact';

const MOJIBAKE = /[ÃÂ]/;

// Names stored from UTF-8 bytes read as Latin-1 show Ã/Â; re-reading the
// codes as bytes repairs them, and a real "Ã" fails the strict decode and stays.
export function escapeHtml(value: unknown): string {
  let text = value === undefined || value === null ? '' : String(value);
  if (MOJIBAKE.test(text) && typeof TextDecoder !== 'undefined') {
    try {
      const bytes = Uint8Array.from(text, (ch) => ch.charCodeAt(0) % 256);
      text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch {
      // not UTF-8 read as Latin-1: keep it
    }
  }
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#039;');
}

export function renderTextBlock(value: unknown, options: { compactParagraphs?: boolean } = {}): string {
  const text = (value === undefined || value === null ? '' : String(value)).replace(/\r\n?/g, '\n').trim();
  if (!text) return '';
  const paragraphs = text
    .split(/\n{2,}/)
    .map((p) =>
      p
        .split('\n')
        .map((line) => line.trim())
        .join('\n')
        .trim(),
    )
    .filter(Boolean);
  if (!paragraphs.length) return '';
  const cls = options.compactParagraphs ? 'text-block text-block--compact' : 'text-block';
  return `<div class="${cls}">${paragraphs.map((p) => `<p>${escapeHtml(p)}</p>`).join('')}</div>`;
}

export function formatBrl(value: unknown): string {
  return formatMoney(Number(value));
}

export function paymentText(forma: unknown): string {
  return String(forma ?? '')
    .toUpperCase()
    .replace('CARTAO', 'CRÉDITO À VISTA');
}

const DATE_FMT = new Intl.DateTimeFormat('pt-BR', { day: '2-digit', month: '2-digit', year: 'numeric' });
const TIME_FMT = new Intl.DateTimeFormat('pt-BR', { hour: '2-digit', minute: '2-digit', hour12: false });

// A value that is no date prints its own (escaped) text and no time.
export function documentDateTime(value: unknown, now: Date = new Date()): string {
  if (value === undefined || value === null || value === '') return `${DATE_FMT.format(now)} ${TIME_FMT.format(now)}`;
  const date = value instanceof Date ? value : new Date(String(value));
  if (Number.isNaN(date.getTime())) return escapeHtml(value);
  return `${DATE_FMT.format(date)} ${TIME_FMT.format(date)}`;
}

export function companyAddressLine(company: CompanyCache): string {
  return [company.endereco, company.cidade, company.estado]
    .map((part) => (part === undefined || part === null ? '' : String(part).trim()))
    .filter(Boolean)
    .join(', ');
}

export function cleanWarrantyTerms(value: unknown): string {
  let text = (value === undefined || value === null ? '' : String(value)).replace(/\r\n?/g, '\n').trim();
  if (!text) return '';
  text = text.replace(/^(?:\s*TERMOS?\s+DE\s+GARANTIA\s*[:\-–]*)+/i, '').trim();
  text = text.replace(/^(?:\s*GARANTIA\s*[:\-–]*)+/i, '').trim();
  text = text.replace(/GARANTIAGARANTIA/gi, 'GARANTIA');
  text = text.replace(/\[?\s*30\s*A\s*90\s*\]?\s*DIAS?\b/gi, '');
  text = text.replace(/\b(?:30|90)\s*DIAS?\b/gi, '');
  text = text
    .replace(/DIASCOBRE/gi, 'Cobre')
    .replace(/NAOCOBRE/gi, 'Nao cobre')
    .replace(/OUVIOLACAO/gi, 'ou violacao')
    .replace(/APARELHOAPRESENTAR/gi, 'aparelho. Apresentar')
    .replace(/FUNCIONALNAO/gi, 'funcional. Nao');
  text = text
    .replace(/\s+([,.;:])/g, '$1')
    .replace(/([,.;:])(?=\S)/g, '$1 ')
    .replace(/\s{2,}/g, ' ')
    .trim();
  const fallback =
    /\[?\s*30\s*a\s*90\s*\]?/i.test(text) ||
    /(?:90|30)\s*dias/i.test(text) ||
    /defeito funcional/i.test(text) ||
    /GARANTIA\s*GARANTIA/i.test(text) ||
    /DIASCOBRE|OUVIOLACAO|APARELHOAPRESENTAR|FUNCIONALNAO/i.test(text) ||
    text.length < 18;
  return fallback ? TERMO_GARANTIA_PADRAO : text;
}

export function cleanPurchaseTerms(value: unknown): string {
  const text = (value === undefined || value === null ? '' : String(value)).trim();
  return text.replace(/^(?:\s*TERMO\S*\s+DE\s+COMPRA\s*(?:\([^)]*\))?\s*[:\-–]*)+/i, '').trim();
}
