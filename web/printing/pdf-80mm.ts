// The 80 mm PDF of a document: the receipt's own HTML, measured in a hidden
// frame so the PDF page is exactly as long as the receipt, then written by
// the host's browser. Also the phone rule of the share button.
//
// Easy to get wrong:
// - only the first "</head>" takes the styles; a document without one gets
//   the fidelity style in front and no page style;
// - the measuring style never reaches the answer; the frame goes away on
//   every outcome;
// - one stuck image must not hold the button forever: each image wait is
//   bounded, as the print route's.
import { dialog, errorText } from '../platform';
import type { CompanyCache } from '../access';
import { loadPrintDocument } from './documents';
import { buildDocumentHtml } from './document-html';
import { pageStyleNonce, reapplyInlineStyles, withStyleNonce } from './dispatch';
import { exportPdfDocument, selectPdfOutputPath } from './printer-bridge';
import type { PrintData, PrintDocumentType } from './types';

export type PdfSource =
  { type: PrintDocumentType; id: string; fileName?: string } | { printData: PrintData; company?: CompanyCache; fileName?: string };

export const PDF_TEXTS = {
  notFound: 'Não foi possível localizar os dados deste comprovante.',
  noDialog: 'Não foi possível abrir a janela para escolher onde salvar o PDF.',
  dialogTitle: 'Escolha onde salvar o comprovante em PDF 80mm',
  timeout: 'Tempo esgotado ao preparar o PDF.',
  loadError: 'Não foi possível montar o comprovante em PDF.',
  noDocument: 'Não foi possível medir o comprovante.',
  cancelled: 'Salvamento do PDF cancelado.',
  saved: 'PDF 80mm salvo no local escolhido.',
  failed: 'Não foi possível gerar o PDF 80mm.',
} as const;

const PDF_FRAME_LOAD_LIMIT_MS = 8000;
const PDF_IMAGE_WAIT_MS = 1800;

// Brazilian numbers with area code to the international form. A 10- or
// 11-digit number is a national one even when its area code is 55.
export function normalizeWhatsAppPhone(text: unknown): string | null {
  let digits = String(text ?? '').replace(/\D/g, '');
  if (digits.length < 10) return null;
  if (digits.startsWith('0')) digits = digits.slice(1);
  if (digits.length === 10 || digits.length === 11) return `55${digits}`;
  if (digits.startsWith('55')) {
    const rest = digits.slice(2);
    if (rest.length === 10 || rest.length === 11) return digits;
    digits = rest;
  }
  if (digits.length < 10 || digits.length > 11) return null;
  return `55${digits}`;
}

export function sanitizePdfBaseName(value: unknown): string {
  const text = value === undefined || value === null ? 'comprovante' : String(value);
  const cleaned = text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^A-Za-z0-9_-]+/g, '_')
    .replace(/^_+|_+$/g, '')
    .slice(0, 60);
  return cleaned || 'comprovante';
}

export function pdfFileName80mm(name: string): string {
  return `${sanitizePdfBaseName(String(name ?? '').replace(/\.pdf$/i, ''))}_80mm.pdf`;
}

export async function pickPdfOutputPath(fileName: string): Promise<string | null> {
  try {
    return await selectPdfOutputPath(fileName);
  } catch (hostErr) {
    console.warn('[PDF] Janela de salvar do sistema indisponível; tentando a janela da página.', hostErr);
  }
  try {
    return await dialog.save({
      title: PDF_TEXTS.dialogTitle,
      defaultPath: fileName,
      filters: [{ name: 'PDF', extensions: ['pdf'] }],
    });
  } catch (err) {
    console.error('[PDF] Falha ao abrir janela de salvar PDF:', err);
    throw new Error(PDF_TEXTS.noDialog);
  }
}

const FIDELITY_ID = 'kestrova-pdf-80mm-fidelity-p11f';
const MEASURE_ID = 'kestrova-pdf-measure';
const PAGE_ID = 'kestrova-pdf-80mm-page-p11f';

// The page itself has no margin (the paper is exactly 80 mm wide), so the
// receipt keeps its distance from the edges inside the body, as a thermal
// printer leaves its unprinted border: 4 mm at the sides, 3 mm at the ends.
const RECEIPT_MARGIN = 'padding:3mm 4mm !important';

const FIDELITY_STYLE =
  `<style id="${FIDELITY_ID}">` +
  '*{box-sizing:border-box !important;print-color-adjust:exact !important;-webkit-print-color-adjust:exact !important}' +
  'html,body{background:#fff !important;color:#000 !important;width:80mm !important;max-width:80mm !important;margin:0 !important;padding:0 !important;overflow:visible !important}' +
  `body,body.print-receipt,body.print-receipt.paper-80mm{width:80mm !important;max-width:80mm !important;min-height:0 !important;height:auto !important;margin:0 !important;${RECEIPT_MARGIN};background:#fff !important}` +
  'img,svg{max-width:100% !important}' +
  '.no-print,[data-no-print="true"]{display:none !important}' +
  '</style>';

const MEASURE_STYLE =
  `<style id="${MEASURE_ID}">` +
  'html,body{width:80mm !important;max-width:80mm !important;margin:0 !important;overflow:visible !important}' +
  'body.print-receipt{min-height:0 !important;height:auto !important}' +
  '</style>';

function pageStyle(heightMm: number): string {
  return (
    `<style id="${PAGE_ID}">` +
    `@page{size:80mm ${heightMm}mm !important;margin:0 !important}` +
    'html{width:80mm !important;max-width:80mm !important;margin:0 !important;padding:0 !important;overflow:visible !important}' +
    `body,body.print-receipt{min-height:0 !important;height:auto !important;width:80mm !important;max-width:80mm !important;margin:0 !important;${RECEIPT_MARGIN};overflow:visible !important}` +
    '</style>'
  );
}

function insertBeforeHead(html: string, style: string): string {
  const at = html.indexOf('</head>');
  return at < 0 ? html : html.slice(0, at) + style + html.slice(at);
}

// Pixels at 96 per inch to millimetres, plus 6 mm of margin, up to the next
// tenth, held between 60 and 5000.
export function pageHeightMm(px: number): number {
  const raw = ((Number.isFinite(px) ? px : 0) * 25.4) / 96 + 6;
  const tenths = Math.ceil(Number((raw * 10).toFixed(6))) / 10;
  return Math.min(5000, Math.max(60, tenths));
}

function waitForFrameLoad(frame: HTMLIFrameElement): Promise<void> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(PDF_TEXTS.timeout)), PDF_FRAME_LOAD_LIMIT_MS);
    frame.addEventListener(
      'load',
      () => {
        clearTimeout(timer);
        resolve();
      },
      { once: true },
    );
    frame.addEventListener(
      'error',
      () => {
        clearTimeout(timer);
        reject(new Error(PDF_TEXTS.loadError));
      },
      { once: true },
    );
  });
}

async function waitForFrameAssets(doc: Document): Promise<void> {
  await Promise.all(
    Array.from(doc.images ?? [])
      .filter((img) => !img.complete)
      .map(
        (img) =>
          new Promise<void>((resolve) => {
            const done = () => resolve();
            img.addEventListener('load', done, { once: true });
            img.addEventListener('error', done, { once: true });
            setTimeout(done, PDF_IMAGE_WAIT_MS);
          }),
      ),
  );
  try {
    const fonts = (doc as Document & { fonts?: { ready?: Promise<unknown> } }).fonts;
    if (fonts?.ready) await fonts.ready;
  } catch {
    // a font that fails still measures
  }
}

export async function preparePdfHtml80mm(html: string): Promise<string> {
  const at = html.indexOf('</head>');
  const prepared = at < 0 ? FIDELITY_STYLE + html : html.slice(0, at) + FIDELITY_STYLE + html.slice(at);
  const measuring = insertBeforeHead(prepared, MEASURE_STYLE);
  const frame = document.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  Object.assign(frame.style, {
    position: 'fixed',
    left: '-10000px',
    top: '0',
    width: '80mm',
    height: '10px',
    visibility: 'hidden',
    pointerEvents: 'none',
  });
  document.body.appendChild(frame);
  try {
    const loaded = waitForFrameLoad(frame);
    // Under the page's policy the frame's styles need the page's nonce.
    frame.srcdoc = withStyleNonce(measuring, pageStyleNonce());
    await loaded;
    const doc = frame.contentDocument;
    if (!doc) throw new Error(PDF_TEXTS.noDocument);
    reapplyInlineStyles(doc);
    await waitForFrameAssets(doc);
    const px = Math.max(
      doc.body?.scrollHeight || 0,
      doc.body?.offsetHeight || 0,
      doc.documentElement?.scrollHeight || 0,
      doc.documentElement?.offsetHeight || 0,
    );
    return insertBeforeHead(prepared, pageStyle(pageHeightMm(px)));
  } finally {
    frame.remove();
  }
}

export async function exportDocumentPdf80mm(source: PdfSource): Promise<string | null> {
  let printData: PrintData;
  let company: CompanyCache | undefined;
  if ('type' in source) {
    const document = await loadPrintDocument(source.type, source.id);
    if (!document) throw new Error(PDF_TEXTS.notFound);
    printData = document.printData;
    company = document.thermalModel.company;
  } else {
    printData = source.printData;
    company = source.company;
  }
  const base = typeof source.fileName === 'string' && source.fileName !== '' ? source.fileName : `${printData.tipo}_${printData.numero ?? ''}`;
  const fileName = pdfFileName80mm(base);
  const path = await pickPdfOutputPath(fileName);
  if (!path) return null;
  const html = buildDocumentHtml(printData, company, '80mm', 'compact');
  const prepared = await preparePdfHtml80mm(html);
  return exportPdfDocument(prepared, fileName, path, false);
}

export function pdfFailureText(err: unknown): string {
  const text = errorText(err);
  return text && text !== '{}' ? text : PDF_TEXTS.failed;
}
