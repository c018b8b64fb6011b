// The intake receipt of a service order: a column of rows, a large symbol at
// the left and the text at the right, in millimetres tuned per paper. It
// lives inside the skeleton of document-html.ts, which calls it by type.
import type { CompanyCache } from '../access';
import { cleanWarrantyTerms, companyAddressLine, documentDateTime, escapeHtml, formatBrl, type HtmlPaper } from './html-text';
import type { PrintData } from './types';

const present = (v: unknown) => v !== undefined && v !== null && String(v).trim() !== '';

export function splitDefectList(text: unknown): string[] {
  const clean = String(text ?? '')
    .replace(/\r\n?/g, '\n')
    .trim();
  if (!clean) return [];
  const pieces = clean
    .replace(/[\u2022\u25cf\u25aa]/g, '\n')
    .replace(/\s+-\s+/g, '\n')
    .replace(/\s*;\s*/g, '\n')
    .split(/\n+/)
    .map((p) => p.replace(/^[-*]\s*/, '').trim())
    .filter(Boolean);
  if (pieces.length > 1) return pieces;
  if (clean.includes(',')) {
    const parts = clean
      .split(',')
      .map((p) => p.trim())
      .filter(Boolean);
    if (parts.length > 1) return parts;
  }
  return pieces.length ? pieces : [clean];
}

function renderDefectList(text: unknown): string {
  const items = splitDefectList(text);
  return items.length ? `<ul class="os-premium-list">${items.map((i) => `<li>${escapeHtml(i)}</li>`).join('')}</ul>` : '';
}

function renderLineParagraphs(text: unknown): string {
  return String(text ?? '')
    .replace(/\r\n?/g, '\n')
    .trim()
    .split(/\n+/)
    .map((l) => l.trim())
    .filter(Boolean)
    .map((l) => `<p>${escapeHtml(l)}</p>`)
    .join('');
}

const icon = (symbol: string, extra = '') => `<div class="os-premium-icon${extra ? ` ${extra}` : ''}" aria-hidden="true">${symbol}</div>`;
const line = (label: string, value: unknown) => (present(value) ? `<div><strong>${label}</strong> ${escapeHtml(value)}</div>` : '');
const DASH = '<div class="os-premium-dash"></div>';
const RULE = '<div class="os-premium-line"></div>';

export function renderServiceOrderLayout(d: PrintData, company: CompanyCache, paper: HtmlPaper): string {
  const address = companyAddressLine(company);
  const meta =
    (present(company.telefone) ? `<span>Tel: ${escapeHtml(company.telefone)}</span>` : '') +
    (present(company.cnpj) ? `<span>CNPJ: ${escapeHtml(company.cnpj)}</span>` : '');
  let html =
    `<div class="os-premium os-premium-${paper}">` +
    `<div class="os-premium-company">${icon('\u271a', 'os-premium-icon-tools')}<div class="os-premium-company-text">` +
    `<div class="os-premium-company-name">${present(company.nome) ? escapeHtml(company.nome) : 'Empresa não cadastrada'}</div>` +
    `<div class="os-premium-company-meta">${meta}</div>` +
    (address ? `<div class="os-premium-company-address">${escapeHtml(address)}</div>` : '') +
    `</div></div>${DASH}` +
    `<div class="os-premium-title-row">${icon('\u2611')}<div class="os-premium-title-text">` +
    `<div class="os-premium-title">${escapeHtml(`O.S.: ${d.numero ?? ''}`)}</div>` +
    `<div class="os-premium-subtitle">COMPROVANTE DE RECEBIMENTO</div></div></div>${DASH}` +
    `<div class="os-premium-section os-premium-date-row">${icon('\u25f7')}<div class="os-premium-date"><strong>ENTRADA:</strong> ${documentDateTime(d.data)}</div></div>${RULE}` +
    `<div class="os-premium-section os-premium-info-row">${icon('\u25cf')}<div class="os-premium-info">` +
    line('CLIENTE:', d.clienteNome) +
    line('TEL:', d.clienteTelefone) +
    line('CPF/CNPJ:', d.cpfCnpj) +
    `</div></div>${RULE}` +
    `<div class="os-premium-section os-premium-info-row">${icon('\u25af')}<div class="os-premium-info">` +
    line('EQUIP:', d.equipamento) +
    line('MARCA:', d.marca) +
    line('MODELO:', d.modelo) +
    line('COR:', d.cor) +
    line('GARANTIA:', d.garantia) +
    line('TECNICO:', d.tecnico) +
    `</div></div>${RULE}`;
  const block = (symbol: string, title: string, body: string, extra = '') =>
    `<div class="os-premium-section os-premium-info-row os-premium-block">${icon(symbol, extra)}<div><div class="os-premium-block-title">${title}</div>${body}</div></div>`;
  if (present(d.defeito)) html += block('\u26a0', 'DEFEITO RELATADO:', renderDefectList(d.defeito)) + RULE;
  const repair = [d.reparo, d.laudoTecnico, d.observacoes].find(present);
  if (repair !== undefined) {
    html +=
      block('\u271a', 'REPARO/OBS TECNICA:', `<div class="os-premium-text">${renderLineParagraphs(repair)}</div>`, 'os-premium-icon-tools') + RULE;
  }
  const total = d.valorBruto !== undefined && d.valorBruto !== null ? d.valorBruto : d.valorTotal;
  if (typeof total === 'number' && total > 0) {
    html += `${DASH}<div class="os-premium-total-box"><span class="os-premium-total-label">TOTAL A PAGAR</span><span class="os-premium-total-value">${escapeHtml(formatBrl(total))}</span></div>`;
  }
  const terms = cleanWarrantyTerms(d.termosGarantia);
  if (terms) {
    html +=
      DASH + block('\u2b1f', 'TERMOS DE GARANTIA:', `<div class="os-premium-terms termos-garantia-responsive">${renderLineParagraphs(terms)}</div>`);
  }
  if (present(d.clienteNome)) {
    html += `${DASH}<div class="os-premium-signature"><div class="os-premium-signature-title">ASSINATURA DO CLIENTE</div><div class="os-premium-signature-line"></div><div class="os-premium-signature-name">${escapeHtml(d.clienteNome)}</div></div>${DASH}`;
  }
  return `${html}</div>`;
}

// Per-paper values, copied once as data: [A4, 80 mm, 58 mm].
type Col = readonly [string, string, string];
const SO: Record<string, Col> = {
  '.os-premium': [
    'width:80mm;margin:0 auto;padding:4mm 3mm;font-family:"Arial Narrow","Roboto Condensed",Arial,sans-serif;font-stretch:condensed',
    'width:100%;padding:2mm 3mm;font-family:Arial,Helvetica,sans-serif;font-stretch:normal',
    'width:100%;padding:0.5mm 1mm;font-family:"Arial Narrow","Roboto Condensed",Arial,sans-serif;font-stretch:condensed',
  ],
  '.os-premium-company,.os-premium-title-row,.os-premium-section': [
    'grid-template-columns:10mm minmax(0,1fr);column-gap:2mm;align-items:center',
    'grid-template-columns:9mm minmax(0,1fr);column-gap:2mm;align-items:start',
    'grid-template-columns:12mm minmax(0,1fr);column-gap:2mm;align-items:center',
  ],
  '.os-premium-icon': ['width:8mm;height:8mm;font-size:5.6mm', 'width:7.5mm;height:7.5mm;font-size:5.2mm', 'width:10mm;height:10mm;font-size:7mm'],
  '.os-premium-company-name': [
    'font-size:5.4mm;line-height:0.95;letter-spacing:-0.12mm',
    'font-size:5.8mm;line-height:0.98;letter-spacing:-0.1mm',
    'font-size:3.4mm;line-height:0.95;letter-spacing:-0.2mm',
  ],
  '.os-premium-company-meta': [
    'font-size:2.8mm;line-height:1.1;gap:2mm;margin-top:0.8mm',
    'font-size:3.05mm;line-height:1.22;gap:1.4mm;margin-top:0.5mm',
    'font-size:3.2mm;line-height:1.1;gap:2mm;margin-top:0.8mm',
  ],
  '.os-premium-company-address': [
    'font-size:2.7mm;line-height:1.15;margin-top:1mm',
    'font-size:3.05mm;line-height:1.22;margin-top:0.6mm',
    'font-size:3.1mm;line-height:1.15;margin-top:1mm',
  ],
  '.os-premium-dash': [
    'border-top:0.45mm dashed #000;margin:2mm 0',
    'border-top:0.35mm dashed #000;margin:2mm 0',
    'border-top:0.6mm dashed #000;margin:2mm 0',
  ],
  '.os-premium-line': [
    'border-top:0.28mm solid #000;margin:2mm 0',
    'border-top:0.22mm solid #000;margin:1.8mm 0',
    'border-top:0.45mm solid #000;margin:2mm 0',
  ],
  '.os-premium-title': ['font-size:5.6mm;letter-spacing:0.2mm', 'font-size:6mm;letter-spacing:0.12mm', 'font-size:6.8mm;letter-spacing:0.2mm'],
  '.os-premium-subtitle': [
    'font-size:3.1mm;line-height:1.05;letter-spacing:0.18mm;margin-top:0.6mm',
    'font-size:3.4mm;line-height:1.12;letter-spacing:0.08mm;margin-top:0.35mm',
    'font-size:3.4mm;line-height:1.05;letter-spacing:0.2mm;margin-top:0.6mm',
  ],
  '.os-premium-date': [
    'font-size:3.4mm;line-height:1.1',
    'font-size:3.4mm;line-height:1.12;letter-spacing:0.08mm',
    'font-size:3.8mm;line-height:1.1',
  ],
  '.os-premium-info': ['font-size:3.1mm;line-height:1.25', 'font-size:3.05mm;line-height:1.22', 'font-size:3.5mm;line-height:1.22'],
  '.os-premium-block-title': [
    'font-size:3.2mm;line-height:1.05;letter-spacing:0.2mm;margin-bottom:1mm',
    'font-size:3.4mm;line-height:1.12;letter-spacing:0.08mm;margin-bottom:0.7mm',
    'font-size:3.9mm;line-height:1.05;letter-spacing:0.2mm;margin-bottom:1mm',
  ],
  '.os-premium-list': [
    'font-size:2.9mm;line-height:1.25;padding-left:4mm',
    'font-size:3.05mm;line-height:1.22;padding-left:3.4mm',
    'font-size:3.4mm;line-height:1.25;padding-left:3.6mm',
  ],
  '.os-premium-list li': ['margin-bottom:0.8mm;padding-left:1mm', 'margin-bottom:0.55mm;padding-left:1mm', 'margin-bottom:0.8mm;padding-left:1mm'],
  '.os-premium-text,.os-premium-terms': ['font-size:2.9mm;line-height:1.25', 'font-size:3.05mm;line-height:1.22', 'font-size:3.3mm;line-height:1.25'],
  '.os-premium-text p,.os-premium-terms p': ['margin-bottom:0.9mm', 'margin-bottom:0.65mm', 'margin-bottom:0.9mm'],
  '.os-premium-total-box': [
    'border:0.3mm solid #000;border-radius:1.5mm;padding:2mm 2.5mm;gap:2mm',
    'border:0.25mm solid #000;border-radius:1.5mm;padding:1.8mm 2mm;gap:2mm',
    'border:0.45mm solid #000;border-radius:2mm;padding:2mm;gap:2mm',
  ],
  '.os-premium-total-label': [
    'font-size:3.5mm;letter-spacing:0.4mm',
    'font-size:3.3mm;letter-spacing:0.24mm',
    'font-size:4.5mm;letter-spacing:0.15mm',
  ],
  '.os-premium-total-value': ['font-size:5.4mm', 'font-size:4.6mm', 'font-size:6.2mm'],
  '.os-premium-signature-title': [
    'font-size:3.4mm;letter-spacing:0.4mm;margin-bottom:8mm',
    'font-size:3.4mm;line-height:1.12;letter-spacing:0.08mm;margin-bottom:6.5mm',
    'font-size:4.1mm;letter-spacing:0.4mm;margin-bottom:7mm',
  ],
  '.os-premium-signature-line': [
    'border-top:0.28mm solid #000;margin-bottom:4mm',
    'border-top:0.28mm solid #000;margin-bottom:2.8mm',
    'border-top:0.28mm solid #000;margin-bottom:4mm',
  ],
  '.os-premium-signature-name': ['font-size:3.2mm', 'font-size:3.2mm', 'font-size:3.9mm'],
};

export function serviceOrderStyles(paper: HtmlPaper): string {
  const col = paper === '80mm' ? 1 : paper === '58mm' ? 2 : 0;
  const rules = [
    '.os-premium{color:#000;background:#fff;box-shadow:none;font-variant-numeric:tabular-nums}',
    '.os-premium *{break-inside:avoid;page-break-inside:avoid}',
    '.os-premium-company,.os-premium-title-row,.os-premium-section{display:grid}',
    '.os-premium-company-text,.os-premium-title-text,.os-premium-info,.os-premium-section>div:last-child{min-width:0;overflow-wrap:anywhere}',
    '.os-premium-icon{display:flex;align-items:center;justify-content:center;font-weight:900;line-height:1}',
    '.os-premium-icon-tools{transform:rotate(-12deg)}',
    '.os-premium-company-name{text-transform:lowercase;font-weight:900}',
    '.os-premium-company-meta{display:flex;flex-wrap:wrap}',
    '.os-premium-title{text-align:center;font-weight:900}',
    '.os-premium-subtitle,.os-premium-block-title,.os-premium-info strong,.os-premium-total-label,.os-premium-signature-title{font-weight:900}',
    '.os-premium-info strong{letter-spacing:0.1mm}',
    '.os-premium-date{font-weight:800}',
    '.os-premium-terms{white-space:pre-wrap;overflow-wrap:anywhere}',
    '.os-premium-total-box{display:flex;justify-content:space-between;align-items:center;white-space:nowrap}',
    '.os-premium-total-value{font-weight:900}',
    '.os-premium-signature{text-align:center;padding-top:1mm}',
    '.os-premium-signature-name{font-weight:800}',
  ];
  for (const [sel, values] of Object.entries(SO)) rules.push(`${sel}{${values[col]}}`);
  return rules.join('\n');
}
