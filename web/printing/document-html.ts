// One self-contained HTML document per PrintData, for A4 sheets and the 80 mm
// and 58 mm rolls. The content never depends on the paper; only the style
// sheet does. Print dispatch and the 80 mm PDF read the document back by its
// marks (the body's paper-* class, the "size: A4" page rule, </head>), so
// those marks must not move.
import { readScopedJson } from '../data';
import type { CompanyCache } from '../access';
import { ACESSORIOS_OS } from '../service-orders/lists';
import {
  cleanPurchaseTerms,
  cleanWarrantyTerms,
  companyAddressLine,
  documentDateTime,
  escapeHtml,
  formatBrl,
  paymentText,
  renderTextBlock,
  type HtmlMode,
  type HtmlPaper,
} from './html-text';
import type { PrintData, PrintItem } from './types';
import { renderServiceOrderLayout, serviceOrderStyles } from './service-order-html';
import { formatAmount } from '../format';
import { storage } from '../platform/storage';

export const EMPTY_COMPANY: Readonly<CompanyCache> = Object.freeze({ nome: '' });

const PRINT_MODE_KEY = 'kestrova-print-mode';
const PRINT_SCALE_KEY = 'kestrova-print-scale';
const COMPANY_CACHE_KEY = 'kestrova-company-cache';
const PAPER_KEY = 'kestrova-tamanho-papel';

function isPaper(value: unknown): value is HtmlPaper {
  return value === 'A4' || value === '58mm' || value === '80mm';
}

// The paper size is a global entry; mode and scale belong to the store.
function readGlobalJson(key: string): unknown {
  try {
    const text = storage()?.getItem(key);
    return text == null ? null : JSON.parse(text);
  } catch {
    return null;
  }
}

function readStoredPaperSize(): HtmlPaper {
  const value = readGlobalJson(PAPER_KEY);
  return isPaper(value) ? value : '80mm';
}

export function readStoredPrintMode(): HtmlMode {
  const stored = readScopedJson<unknown>(PRINT_MODE_KEY).data;
  if (stored === 'normal' || stored === 'compact') return stored;
  return readStoredPaperSize() === 'A4' ? 'normal' : 'compact';
}

function readStoredPrintScale(): number {
  const stored = readScopedJson<unknown>(PRINT_SCALE_KEY).data;
  return typeof stored === 'number' && Number.isFinite(stored) && stored >= 0.5 && stored <= 1.2 ? stored : 1;
}

function readStoredCompanyCache(): Partial<CompanyCache> | null {
  const result = readScopedJson<unknown>(COMPANY_CACHE_KEY);
  const value = result.success ? result.data : null;
  return value && typeof value === 'object' && !Array.isArray(value) ? (value as Partial<CompanyCache>) : null;
}

// The stored cache wins field by field over the company the caller passed.
export function mergeStoredCompany(company: CompanyCache | null | undefined): CompanyCache {
  const merged: CompanyCache = { ...(company ?? EMPTY_COMPANY) };
  const stored = readStoredCompanyCache();
  if (stored) {
    for (const [key, value] of Object.entries(stored)) {
      if (value !== undefined) (merged as unknown as Record<string, unknown>)[key] = value;
    }
  }
  return merged;
}

function amountText(value: unknown): string {
  return formatAmount(Number(value));
}

function present(value: unknown): boolean {
  return value !== undefined && value !== null && String(value).trim() !== '';
}

function infoLine(label: string, value: unknown, style = ''): string {
  if (!present(value)) return '';
  const attr = style ? ` style="${style}"` : '';
  return `<div class="info-line"${attr}><span class="info-label">${label}</span><span class="info-value">${escapeHtml(value)}</span></div>`;
}

function itemDetailLine(item: PrintItem): string {
  const desc = String(item.descricao ?? '').trim();
  const parts: string[] = [];
  const marca = String((item as { marca?: unknown }).marca ?? '').trim();
  const modelo = String((item as { modelo?: unknown }).modelo ?? '').trim();
  if (marca && !/marca:/i.test(desc)) parts.push(`Marca: ${marca}`);
  if (modelo && !/modelo:/i.test(desc)) parts.push(`Modelo: ${modelo}`);
  if (desc) parts.push(desc);
  return parts.join(' | ');
}

function itemLine(item: PrintItem): string {
  const quantidade = Number(item.quantidade ?? 1);
  const preco = Number(item.preco ?? 0);
  return `${item.quantidade ?? 1}x ${item.nome ?? ''} - ${formatBrl((Number.isFinite(preco) ? preco : 0) * (Number.isFinite(quantidade) ? quantidade : 1))}`;
}

function renderCompanyHeader(company: CompanyCache): string {
  const logo = present(company.logo_url);
  const meta = [
    present(company.cnpj) ? `<span>CNPJ: ${escapeHtml(company.cnpj)}</span>` : '',
    present(company.telefone) ? `<span>Tel: ${escapeHtml(company.telefone)}</span>` : '',
  ].join('');
  const address = companyAddressLine(company);
  return (
    `<div class="header header-os${logo ? ' header-with-logo' : ''}">` +
    (logo
      ? `<div class="empresa-logo"><img src="${escapeHtml(company.logo_url)}" alt="${escapeHtml(company.nome || 'Logo da empresa')}"></div>`
      : '') +
    `<div class="empresa-header-main"><div class="empresa-nome">${escapeHtml(company.nome)}</div>` +
    `<div class="empresa-meta">${meta}</div>` +
    (address ? `<div class="empresa-endereco">${escapeHtml(address)}</div>` : '') +
    (present(company.slogan) ? `<div class="empresa-slogan">${escapeHtml(company.slogan)}</div>` : '') +
    `</div></div><div class="separator-thin"></div>`
  );
}

const TITLES: Record<string, [string, string, string]> = {
  venda: ['VENDA NUMERO : ', 'VENDA: ', 'COMPROVANTE DE RECEBIMENTO'],
  recibo: ['RECIBO NUMERO : ', 'RECIBO: ', 'COMPROVANTE DE RECEBIMENTO'],
  comprovante: ['COMPROVANTE NUMERO : ', 'COMPROVANTE: ', 'COMPROVANTE DE RECEBIMENTO'],
  checklist: ['CHECKLIST OS : ', 'CHECKLIST - OS: ', 'ACESSÓRIOS E SENHA'],
  'ordem-servico': ['O.S. NUMERO : ', 'O.S.: ', 'ORDEM DE SERVIÇO'],
};

function heading(tipo: string, numero: unknown): string {
  const t = TITLES[tipo] ?? TITLES.comprovante;
  return (
    `<div class="documento-titulo">${escapeHtml(t[1] + (numero ?? ''))}</div><div class="separator-thin"></div>` +
    `<div class="documento-subtitulo">${t[2]}</div><div class="separator-thin"></div>`
  );
}

const THICK = '<div class="separator-thick"></div>';

function customerLines(d: PrintData, extra: 'TIPO' | 'GARANTIA' | null, dateText: string): string {
  const r = d as unknown as Record<string, unknown>;
  return (
    '<div class="info-section">' +
    infoLine('CLIENTE:', d.clienteNome) +
    infoLine('TELEFONE:', d.clienteTelefone) +
    infoLine('CPF/CNPJ:', r.cpfCnpj) +
    infoLine('ENDEREÇO:', r.clienteEndereco) +
    (present(d.data) ? `<div class="info-line"><span class="info-label">DATA:</span><span class="info-value">${dateText}</span></div>` : '') +
    (extra === 'TIPO' ? infoLine('TIPO:', r.tipoRecibo) : '') +
    (extra === 'GARANTIA' ? infoLine('GARANTIA:', r.garantia) : '') +
    '</div>'
  );
}

function descriptionBlock(d: PrintData): string {
  if (!present(d.descricao)) return '';
  return `<div class="info-section"><div class="info-full"><div class="info-full-label">DESCRIÇÃO:</div><div class="info-full-value">${renderTextBlock(d.descricao, { compactParagraphs: true })}</div></div></div>`;
}

function itemsBlock(d: PrintData): string {
  const items = Array.isArray(d.itens) ? d.itens : [];
  if (!items.length) return '';
  const rows = items
    .map((item) => {
      const detail = itemDetailLine(item);
      return `<div class="item-entry">${infoLine('', itemLine(item), 'margin:2px 0').replace('<span class="info-label"></span>', '')}${detail ? infoLine('', detail, 'margin:0 0 2px 0').replace('<span class="info-label"></span>', '') : ''}</div>`;
    })
    .join('');
  return `<div class="info-section"><div class="info-full-label">ITENS</div>${rows}</div>${THICK}`;
}

function valueBlock(d: PrintData, label: string, boxes: string[]): string {
  if (d.valorTotal === undefined || d.valorTotal === null) return '';
  const shown = boxes.filter(Boolean);
  return (
    `<div class="valor-section"><div class="valor-label">${label}</div>` +
    `<div class="valor-container"><span class="valor-simbolo">R$</span><span class="valor-principal">${escapeHtml(amountText(d.valorTotal))}</span></div>` +
    (shown.length ? `<div class="pagamento-info">${shown.map((b) => `<div class="pagamento-box">${b}</div>`).join('')}</div>` : '') +
    '</div>'
  );
}

function renderTailBlocks(d: PrintData): string {
  const r = d as unknown as Record<string, unknown>;
  let html = '';
  if (present(d.observacoes)) {
    html += `<div class="observacoes-section"><div class="observacoes-label">OBSERVAÇÕES</div><div class="observacoes-text">${renderTextBlock(d.observacoes, { compactParagraphs: true })}</div></div>`;
  }
  const compra = cleanPurchaseTerms(r.termosCompra);
  if (compra) {
    html += `${THICK}<div class="observacoes-section termos-compra-section"><div class="observacoes-label">TERMOS DE COMPRA</div><div class="observacoes-text">${renderTextBlock(compra)}</div></div>`;
  }
  const garantia = cleanWarrantyTerms(r.termosGarantia);
  if (garantia) {
    html += `${THICK}<div class="observacoes-section termos-garantia-section"><div class="observacoes-label">TERMOS DE GARANTIA</div><div class="termos-garantia-text">${renderTextBlock(garantia)}</div></div>`;
  }
  return html;
}

function renderSignature(d: PrintData): string {
  if (!present(d.clienteNome)) return '';
  return `<div class="assinatura"><div class="assinatura-line"></div><div class="assinatura-nome">${escapeHtml(d.clienteNome)}</div></div>`;
}

function renderAccessoryChecklist(acessorios: unknown, paper: HtmlPaper, mode: HtmlMode): string {
  const given = (Array.isArray(acessorios) ? acessorios : []).map((a) => String(a ?? '').trim()).filter(Boolean);
  const givenLower = new Set(given.map((g) => g.toLowerCase()));
  const standard = ACESSORIOS_OS as readonly string[];
  const standardLower = new Set(standard.map((s) => s.toLowerCase()));
  const names = [...standard, ...given.filter((g) => !standardLower.has(g.toLowerCase()))];
  const compact = mode === 'compact';
  const oneCol = paper === '58mm' || compact;
  const boxes = given.length
    ? names
        .map((name) => {
          const ticked = givenLower.has(name.toLowerCase());
          return `<span class="check-item"${ticked ? ' style="font-weight:700"' : ''}>${ticked ? '\u2611' : '\u2610'}\u00a0${escapeHtml(name)}</span>`;
        })
        .join('')
    : '<span class="check-item" style="font-style:italic;color:#888">Nenhum acessório informado</span>';
  return (
    THICK +
    '<div class="info-section"><div class="info-full">' +
    `<div class="info-full-label" style="font-size:${compact ? 9 : 11}px;letter-spacing:0.5px">ACESSÓRIOS ENTREGUES PELO CLIENTE</div>` +
    `<div class="acess-instrucao" style="font-size:${compact ? 7 : 9}px;color:#555;margin:${compact ? '1px 0 3px' : '2px 0 5px'}">Itens marcados com &#x2611; foram entregues. Itens com &#x2610; NÃO foram entregues.</div>` +
    `<div class="checklist${oneCol ? ' checklist-1col' : ''}" style="margin-top:${compact ? 3 : 5}px">${boxes}</div>` +
    (compact
      ? ''
      : '<div class="acess-assinatura" style="margin-top:8px;border-top:1px solid #ccc;padding-top:6px">' +
        '<div style="font-size:8px;color:#555;margin-bottom:18px">Confirmo que os itens marcados acima foram entregues junto ao aparelho.</div>' +
        '<div style="border-bottom:1px solid black;width:65%;margin-bottom:2px"></div>' +
        '<div style="font-size:7px;color:#777">Assinatura do cliente / Data</div></div>') +
    '</div></div>'
  );
}

// The drawing reads the stored 0-based points as they are: pieces outside
// 0..8 are dropped, never shifted.
function renderPatternSvg(pattern: unknown, mode: HtmlMode): string {
  const points = String(pattern ?? '')
    .split('-')
    .map((p) => p.trim())
    .filter((p) => /^\d+$/.test(p))
    .map(Number)
    .filter((n) => n >= 0 && n <= 8);
  if (!points.length) return '';
  const compact = mode === 'compact';
  const s = compact ? 22 : 28;
  const side = 20 + 2 * s;
  const at = (k: number) => [10 + (k % 3) * s, 10 + Math.floor(k / 3) * s] as const;
  let svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${side}" height="${side}" viewBox="0 0 ${side} ${side}">`;
  for (let i = 0; i + 1 < points.length; i++) {
    const [x1, y1] = at(points[i]);
    const [x2, y2] = at(points[i + 1]);
    svg += `<line x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}" stroke="black" stroke-width="${compact ? 2.5 : 3}" stroke-linecap="round"/>`;
  }
  for (let k = 0; k < 9; k++) {
    const [x, y] = at(k);
    svg += `<circle cx="${x}" cy="${y}" r="${compact ? 4 : 5}" stroke="black" stroke-width="2" fill="none"/>`;
  }
  for (const k of new Set(points)) {
    const [x, y] = at(k);
    svg += `<circle class="pattern-dot" cx="${x}" cy="${y}" r="${compact ? 3.3 : 4}" fill="black"/>`;
  }
  return `<div class="pattern-drawing" style="margin-top:6px">${svg}</svg></div>`;
}

interface LayoutContext {
  company: CompanyCache;
  paper: HtmlPaper;
  mode: HtmlMode;
  dateText: string;
}

function renderLayout(d: PrintData, ctx: LayoutContext): string {
  const tipo = String(d.tipo ?? '');
  if (tipo === 'ordem-servico') return renderServiceOrderLayout(d, ctx.company, ctx.paper);
  const r = d as unknown as Record<string, unknown>;
  const head = renderCompanyHeader(ctx.company) + heading(tipo, d.numero);
  const tail = THICK + renderTailBlocks(d) + renderSignature(d);
  const forma = present(d.formaPagamento) ? paymentText(d.formaPagamento) : '';
  if (tipo === 'venda') {
    return (
      head +
      customerLines(d, 'GARANTIA', ctx.dateText) +
      THICK +
      itemsBlock(d) +
      valueBlock(d, 'VALOR TOTAL', [forma ? `PAGAMENTO VIA ${escapeHtml(forma)}` : '', present(r.parcelas) ? escapeHtml(r.parcelas) : '']) +
      tail
    );
  }
  if (tipo === 'recibo') {
    const value =
      d.valorTotal === undefined || d.valorTotal === null ? '' : THICK + valueBlock(d, 'VALOR', [forma ? `PAGAMENTO VIA ${escapeHtml(forma)}` : '']);
    return head + customerLines(d, 'TIPO', ctx.dateText) + THICK + descriptionBlock(d) + value + tail;
  }
  if (tipo === 'checklist') {
    const pattern = present(r.senhaPadrao)
      ? `<div class="info-full"><div class="info-full-label">PADRÃO (9 PONTOS):</div>${renderPatternSvg(r.senhaPadrao, ctx.mode)}</div>`
      : '';
    return (
      head +
      '<div class="info-section">' +
      infoLine('CLIENTE:', d.clienteNome) +
      infoLine('TELEFONE:', d.clienteTelefone) +
      infoLine('SENHA:', r.senhaCliente) +
      pattern +
      '</div>' +
      renderAccessoryChecklist(r.acessorios, ctx.paper, ctx.mode) +
      THICK +
      renderSignature(d)
    );
  }
  // comprovante and anything unknown: the payment text alone ("COMPRA (USADO)").
  return (
    head +
    customerLines(d, 'GARANTIA', ctx.dateText) +
    THICK +
    descriptionBlock(d) +
    itemsBlock(d) +
    valueBlock(d, 'VALOR', [forma ? escapeHtml(forma) : '']) +
    tail
  );
}

export function buildDocumentHtml(printData: PrintData, company: CompanyCache = EMPTY_COMPANY, paperSize?: HtmlPaper, printMode?: HtmlMode): string {
  const paper: HtmlPaper = isPaper(paperSize) ? paperSize : readStoredPaperSize();
  const economy = readStoredPrintScale() <= 0.75;
  const mode: HtmlMode = paper === 'A4' ? (printMode === 'normal' || printMode === 'compact' ? printMode : readStoredPrintMode()) : 'compact';
  const merged = mergeStoredCompany(company);
  const tipo = String(printData?.tipo ?? '');
  const title = (TITLES[tipo] ?? TITLES.comprovante)[0] + String(printData?.numero ?? '');
  const ctx: LayoutContext = { company: merged, paper, mode, dateText: documentDateTime(printData?.data) };
  const bodyClass = `print-receipt paper-${paper}${economy ? ' economy-50' : ''}`;
  return (
    '<!DOCTYPE html><html><head><meta charset="UTF-8">' +
    `<title>${escapeHtml(title)}</title><style>${documentStyles(paper, mode, economy)}</style></head>` +
    `<body class="${bodyClass}">${renderLayout(printData ?? ({} as PrintData), ctx)}</body></html>`
  );
}

// ---- style rules -------------------------------------------------------
// Per-paper values, copied once as data: [A4 normal, A4 compact, 80 mm, 58 mm].
type Variant = 0 | 1 | 2 | 3;
const V = <T>(a4n: T, a4c: T, t80: T, t58: T): readonly [T, T, T, T] => [a4n, a4c, t80, t58];

const PAPER_STYLE = {
  body: V(
    'width:100%;max-width:190mm;margin:0 auto;padding:12px;font-family:Arial, sans-serif;font-size:14px;line-height:1.4',
    'width:100%;max-width:190mm;margin:0 auto;padding:10px;font-family:Arial, sans-serif;font-size:12px;line-height:1.2',
    'width:80mm;padding:3px 4px;font-family:"Courier New","Lucida Console",monospace;font-size:10px;line-height:1.18',
    'width:58mm;padding:2px 3px;font-family:"Courier New","Lucida Console",monospace;font-size:10px;line-height:1.14',
  ),
  header: V(
    'text-align:center;margin-bottom:12px',
    'text-align:center;margin-bottom:12px',
    'text-align:center;margin-bottom:5px;padding-bottom:2px',
    'text-align:center;margin-bottom:4px;padding-bottom:2px',
  ),
  logo: V('max-width:42mm;max-height:24mm', 'max-width:42mm;max-height:24mm', 'max-width:48mm;max-height:22mm', 'max-width:34mm;max-height:16mm'),
  nome: V('font-size:18px', 'font-size:18px', 'font-size:13px', 'font-size:13px'),
  meta: V('font-size:10px;gap:10px', 'font-size:9px;gap:10px', 'font-size:10px;gap:10px', 'font-size:10px;gap:4px'),
  endereco: V('font-size:10px', 'font-size:9px', 'font-size:10px', 'font-size:10px'),
  slogan: V('font-size:10px;margin-top:6px', 'font-size:9px;margin-top:4px', 'font-size:10px;margin-top:4px', 'font-size:10px;margin-top:4px'),
  thick: V(
    'border-top:2px solid #000;margin:8px 0',
    'border-top:2px solid #000;margin:4px 0',
    'border-top:1px solid #000;margin:3px 0',
    'border-top:1px solid #000;margin:2px 0',
  ),
  thin: V(
    'border-top:1px solid #000;margin:6px 0',
    'border-top:1px solid #000;margin:3px 0',
    'border-top:1px solid #000;margin:3px 0',
    'border-top:1px solid #000;margin:2px 0',
  ),
  titulo: V('font-size:16px;margin:8px 0', 'font-size:16px;margin:4px 0', 'font-size:13px;margin:3px 0', 'font-size:10px;margin:2px 0'),
  subtitulo: V(
    'font-size:14px;margin:4px 0 8px 0',
    'font-size:14px;margin:2px 0 4px 0',
    'font-size:10px;margin:1px 0 3px 0',
    'font-size:10px;margin:1px 0 2px 0',
  ),
  section: V('margin:10px 0', 'margin:10px 0', 'margin:3px 0', 'margin:2px 0'),
  line: V(
    'font-size:13px;margin:3px 0;gap:8px',
    'font-size:13px;margin:2px 0;gap:4px',
    'font-size:9px;line-height:1.22;margin:1px 0;gap:3px',
    'font-size:10px;margin:1px 0;gap:3px',
  ),
  label: V('min-width:90px', 'min-width:80px', 'min-width:58px', 'min-width:52px'),
  text: V('font-size:13px', 'font-size:13px', 'font-size:9px;line-height:1.22', 'font-size:10px;line-height:1.16'),
  valor: V('margin:12px 0;padding:8px 0', 'margin:6px 0;padding:4px 0', 'margin:3px 0;padding:0', 'margin:3px 0;padding:0'),
  valorLabel: V('font-size:13px', 'font-size:13px', 'font-size:10px', 'font-size:10px'),
  simbolo: V('font-size:14px', 'font-size:14px', 'font-size:10px', 'font-size:10px'),
  principal: V('font-size:26px', 'font-size:26px', 'font-size:18px', 'font-size:14px'),
  box: V(
    'font-size:13px;border:1px solid #000;padding:4px 8px',
    'font-size:13px;border:1px solid #000;padding:2px 6px',
    'font-size:9px;line-height:1.22;border:0;padding:0',
    'font-size:10px;border:0;padding:0',
  ),
  obsLabel: V('font-size:10px', 'font-size:9px', 'font-size:9px', 'font-size:10px'),
  obsText: V(
    'font-size:13px;line-height:1.34;text-align:justify',
    'font-size:13px;line-height:1.2;text-align:justify',
    'font-size:9px;line-height:1.22',
    'font-size:10px;line-height:1.16',
  ),
  warrantyText: V(
    'font-size:13px;line-height:1.25;text-align:justify',
    'font-size:13px;line-height:1.15;text-align:justify',
    'font-size:9px;line-height:1.22',
    'font-size:10px;line-height:1.16',
  ),
  obsSection: V('margin:12px 0;padding:4px 0', 'margin:6px 0;padding:4px 0', 'margin:3px 0', 'margin:3px 0'),
  warrantySection: V('margin:8px 0;padding:4px 0', 'margin:4px 0;padding:4px 0', 'margin:3px 0', 'margin:3px 0'),
  assinatura: V(
    'margin-top:24px;padding-top:10px;font-size:11px',
    'margin-top:24px;padding-top:10px;font-size:10px',
    'margin-top:8px;padding-top:2px;font-size:10px',
    'margin-top:7px;padding-top:2px;font-size:10px',
  ),
  assinaturaLine: V('max-width:96mm;margin:10px auto 8px auto', 'max-width:96mm;margin:10px auto 8px auto', 'margin:3px 0', 'margin:3px 0'),
  assinaturaNome: V('margin-top:8px', 'margin-top:4px', 'margin-top:4px', 'margin-top:4px;font-size:10px'),
  check: V('font-size:11px;min-width:32%', 'font-size:9px;width:100%', 'font-size:9px;width:100%', 'font-size:8px;width:100%'),
  checklist: V(
    'display:flex;flex-wrap:wrap;gap:6px 12px',
    'display:flex;flex-direction:column;gap:3px',
    'display:flex;flex-direction:column;gap:3px',
    'display:flex;flex-direction:column;gap:3px',
  ),
} as const;

// Economy tightens the vertical spacing, never the width; [normal, compact].
const ECONOMY_STYLE: Record<string, readonly [string, string]> = {
  '.header': ['margin-bottom:8px;padding-bottom:6px', 'margin-bottom:6px;padding-bottom:4px'],
  '.empresa-nome': ['font-size:16px;margin-bottom:3px', 'font-size:15px;margin-bottom:3px'],
  '.empresa-meta': ['gap:8px;font-size:9px', 'gap:6px;font-size:8px'],
  '.empresa-endereco': ['font-size:9px;margin-top:3px', 'font-size:8px;margin-top:3px'],
  '.empresa-slogan': ['margin-top:3px;padding:3px 6px', 'margin-top:3px;padding:2px 4px'],
  '.separator-thick': ['margin:7px 0', 'margin:5px 0'],
  '.separator-thin': ['margin:5px 0', 'margin:4px 0'],
  '.documento-titulo': ['margin:6px 0;font-size:12px', 'margin:4px 0;font-size:11px'],
  '.documento-subtitulo': ['margin:2px 0 6px 0', 'margin:2px 0 4px 0'],
  '.info-section': ['margin:7px 0', 'margin:5px 0'],
  '.info-line': ['margin:3px 0', 'margin:2px 0'],
  '.info-label': ['min-width:88px', 'min-width:80px'],
  '.valor-section': ['margin:10px 0;padding:8px 0', 'margin:8px 0;padding:6px 0'],
  '.valor-principal': ['font-size:20px', 'font-size:18px'],
  '.pagamento-box': ['padding:3px 7px', 'padding:2px 6px'],
  '.observacoes-section': ['margin:8px 0', 'margin:5px 0'],
  '.observacoes-text': ['line-height:1.18', 'line-height:1.12'],
  '.termos-garantia-text': ['line-height:1.16', 'line-height:1.10'],
  '.assinatura': ['margin-top:14px;padding-top:5px', 'margin-top:10px;padding-top:3px'],
  '.assinatura-line': ['margin:5px 0', 'margin:3px 0'],
};

// 80 mm values no rule may change, economy included.
const FINAL_80MM = new Set(['.info-line', '.valor-principal', '.pagamento-box', '.documento-titulo', '.documento-subtitulo', '.observacoes-text']);

function important(decls: string): string {
  return decls
    .split(';')
    .filter(Boolean)
    .map((d) => `${d} !important`)
    .join(';');
}

function documentStyles(paper: HtmlPaper, mode: HtmlMode, economy: boolean): string {
  const v: Variant = paper === '80mm' ? 2 : paper === '58mm' ? 3 : mode === 'compact' ? 1 : 0;
  const p = (key: keyof typeof PAPER_STYLE) => PAPER_STYLE[key][v];
  const thermal = paper !== 'A4';
  const a4Margin = economy ? (mode === 'compact' ? '4mm' : '6mm') : mode === 'compact' ? '6mm' : '10mm';
  const rules: string[] = [
    // Every document names all three paper classes; only the body's own class counts.
    '.paper-A4{} .paper-80mm{} .paper-58mm{}',
    '*{margin:0;padding:0;box-sizing:border-box}',
    'body{color:#000;background:#fff;font-variant-numeric:tabular-nums}',
    `body.print-receipt{${p('body')}}`,
    '@media screen{body.print-receipt{background:#f2f2f2;padding:16px}}',
    `@media print{@page{${paper === 'A4' ? `size: A4; margin: ${a4Margin};` : 'size: auto; margin: 0;'}}` +
      '*{-webkit-print-color-adjust:exact;print-color-adjust:exact}a{color:#000;text-decoration:none}img,svg{max-width:100%}' +
      '.header,.info-section,.observacoes-section,.valor-section,.assinatura{break-inside:avoid;page-break-inside:avoid}}',
    `.header{${p('header')}}`,
    `.empresa-logo img{${p('logo')}}`,
    `.empresa-nome{font-weight:bold;text-transform:uppercase;letter-spacing:0.4px;margin-bottom:2px;${p('nome')}}`,
    `.empresa-meta{display:flex;flex-wrap:wrap;justify-content:center;${p('meta')}}`,
    `.empresa-endereco{${p('endereco')}}`,
    `.empresa-slogan{text-transform:uppercase;${p('slogan')}}`,
    `.separator-thick{${p('thick')}}`,
    `.separator-thin{${p('thin')}}`,
    `.documento-titulo{font-weight:bold;text-align:center;text-transform:uppercase;${p('titulo')}}`,
    `.documento-subtitulo{font-weight:bold;text-align:center;text-transform:uppercase;${p('subtitulo')}}`,
    `.info-section{${p('section')}}`,
    `.info-line{display:flex;${p('line')}}`,
    `.info-label{font-weight:bold;text-transform:uppercase;flex-shrink:0;${p('label')}}`,
    `.info-label,.info-value,.info-full-value,.info-full-label{${p('text')}}`,
    '.info-value,.info-full-value{white-space:pre-wrap;word-break:break-word;overflow-wrap:anywhere}',
    `.valor-section{${p('valor')}}`,
    `.valor-label{font-weight:bold;${p('valorLabel')}}`,
    `.valor-simbolo{font-weight:bold;${p('simbolo')}}`,
    `.valor-principal{font-weight:bold;${p('principal')}}`,
    `.pagamento-box{display:inline-block;${p('box')}}`,
    `.observacoes-label{font-weight:bold;text-transform:uppercase;${p('obsLabel')}}`,
    `.observacoes-text{white-space:normal;${p('obsText')}}`,
    `.termos-garantia-text{white-space:pre-wrap;${p('warrantyText')}}`,
    `.observacoes-section,.termos-compra-section{${p('obsSection')}}`,
    `.termos-garantia-section{${p('warrantySection')}}`,
    `.assinatura{text-align:center;${p('assinatura')}}`,
    `.assinatura-line{border-top:1px dashed #000;${p('assinaturaLine')}}`,
    `.assinatura-nome{font-weight:bold;${p('assinaturaNome')}}`,
    `.checklist{${p('checklist')}}`,
    `.check-item{${p('check')}}`,
  ];
  if (paper === 'A4') {
    rules.push('.empresa-endereco,.empresa-slogan,.info-value,.observacoes-text,.pagamento-box{hyphens:auto;overflow-wrap:anywhere}');
  } else {
    rules.push('body.print-receipt *{color:#000;background:transparent;box-shadow:none;filter:none}', '.check-item{white-space:normal}');
  }
  if (economy) {
    const col = mode === 'compact' || thermal ? 1 : 0;
    for (const [sel, values] of Object.entries(ECONOMY_STYLE)) {
      if (paper === '80mm' && FINAL_80MM.has(sel)) continue;
      rules.push(`body.economy-50 ${sel}{${important(values[col])}}`);
    }
  }
  rules.push(serviceOrderStyles(paper));
  return rules.join('\n');
}
