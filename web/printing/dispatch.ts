// Print dispatch: a ready PrintData to paper. The silent road builds the
// ESC/POS ticket and hands the bytes to the host; the HTML road renders the
// document and prints it through the web view (A4 in an in-page overlay,
// thermal rolls in a hidden frame shifted by the printer profile).
//
// Easy to get wrong:
// - the page's policy carries a style nonce: a frame filled by srcdoc
//   inherits it, so its <style> elements get the page's nonce and inline
//   style="" attributes are applied again through CSSOM after load;
// - print() can be modal in WebKitGTK: the overlay's second call only runs
//   when the first returned before any after-print and clean-up;
// - an off-screen frame may never get an animation frame: each wait races a
//   short timer.
import { errorText } from '../platform';
import type { CompanyCache } from '../access';
import { buildEscposDocument } from './escpos';
import { listPrinters, escposPrintRaw } from './printer-bridge';
import { announcePrintSheet, thermalSheetSize } from './thermal-receipt';
import { getPrintProfile, getThermalPrintSettings } from './print-settings';
import { EMPTY_COMPANY, buildDocumentHtml, mergeStoredCompany, readStoredPrintMode } from './document-html';
import type { HtmlMode, HtmlPaper } from './html-text';
import type { PrintData } from './types';

const PRINT_ROOT_ID = 'ks-print-root';
const PRINT_PROFILE_STYLE_ID = 'ks-print-profile';
const A4_OVERLAY_ID = 'ks-a4-print-overlay';
const A4_STYLE_ID = 'ks-a4-print-style';

const DISPATCH_TEXTS = {
  noThermalPrinter: 'Configure a impressora térmica antes de imprimir em modo silencioso.',
  emptyTemplate: 'Template de impressão está vazio',
  frameSetup: 'Não foi possível iniciar impressão (modo desktop). ',
  frameStart: 'Erro ao iniciar impressão: ',
  genericError: 'Erro ao imprimir documento',
} as const;

interface PrintDocumentOptions {
  empresa?: CompanyCache;
  paperSize?: HtmlPaper;
  printMode?: HtmlMode;
  copies?: number;
  preferHtmlThermal?: boolean;
}

const SLICE = 32768;

export async function sendEscposBytes(bytes: Uint8Array, options: { jobName?: string; printerName?: string; copies?: number } = {}): Promise<void> {
  let binary = '';
  for (let i = 0; i < bytes.length; i += SLICE) {
    binary += String.fromCharCode(...bytes.subarray(i, i + SLICE));
  }
  await escposPrintRaw(options.jobName, options.printerName, options.copies ?? 1, btoa(binary));
}

export function escposJobName(data: PrintData): string {
  return `Kestrova PDV - ${data?.tipo ?? ''} ${data?.numero ?? ''}`.trim();
}

export async function resolveThermalPrinterName(configured: string | null | undefined): Promise<string | null> {
  const name = typeof configured === 'string' ? configured.trim() : '';
  if (name) return name;
  try {
    const printers = await listPrinters();
    const marked = printers.find((p) => p.is_default);
    const markedName = marked ? String(marked.name ?? '').trim() : '';
    if (markedName) return markedName;
    const named = printers.filter((p) => typeof p.name === 'string' && p.name !== '');
    if (printers.length === 1 && named.length === 1) return named[0].name;
  } catch {
    // a failing listing means no printer
  }
  return null;
}

export async function printDocumentEscpos(data: PrintData, options: PrintDocumentOptions = {}): Promise<void> {
  const profile = getPrintProfile();
  const settings = getThermalPrintSettings();
  let paper: string = options.paperSize ?? (profile.preset === '58mm' || settings.paperWidth === '58' ? '58mm' : '80mm');
  if (paper !== '58mm') paper = '80mm';
  const company = mergeStoredCompany(options.empresa);
  const printer = await resolveThermalPrinterName(profile.printerName);
  if (!printer) throw new Error(DISPATCH_TEXTS.noThermalPrinter);
  const bytes = buildEscposDocument(data, company, paper as '58mm' | '80mm', options.printMode ?? readStoredPrintMode(), {
    columns80mm: settings.columns80mm,
    columns58mm: settings.columns58mm,
    autoCut: settings.autoCut,
    finalFeedLines: settings.finalFeedLines,
  });
  await sendEscposBytes(bytes, { jobName: escposJobName(data), printerName: printer, copies: options.copies ?? 1 });
}

function renderDocumentHtml(data: PrintData, options: { empresa?: CompanyCache; paperSize?: HtmlPaper; printMode?: HtmlMode } = {}): string {
  return buildDocumentHtml(data, options.empresa ?? EMPTY_COMPANY, options.paperSize, options.printMode);
}

export function printDocumentData(data: PrintData, options: PrintDocumentOptions = {}): void {
  const company = mergeStoredCompany(options.empresa);
  const preset = getPrintProfile().preset;
  const defaultPaper: HtmlPaper = preset === '58mm' || preset === '80mm' ? preset : '80mm';
  const paper = options.paperSize ?? defaultPaper;
  const mode = options.printMode ?? readStoredPrintMode();
  if ((paper === '58mm' || paper === '80mm') && !options.preferHtmlThermal) {
    printDocumentEscpos(data, { empresa: company, paperSize: paper, printMode: mode, copies: options.copies }).catch((err: unknown) => {
      console.error('[Print] Erro ao imprimir documento (ESC/POS):', err);
      window.alert(errorText(err));
    });
    return;
  }
  let html: string;
  try {
    html = renderDocumentHtml(data, { empresa: company, paperSize: paper, printMode: mode });
  } catch (err) {
    console.error('[Print] Erro ao imprimir documento (HTML):', err);
    window.alert(errorText(err));
    return;
  }
  // Already reported by printHtmlDocument; the rejection is left to the error capture.
  void printHtmlDocument(html, { forceDialog: paper === 'A4' });
}

function bodyClassOf(html: string): string {
  const m = /<body\b([^>]*)>/i.exec(html);
  if (!m) return '';
  const c = /\bclass\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))/i.exec(m[1]);
  return c ? (c[1] ?? c[2] ?? c[3] ?? '') : '';
}

function shortNumber(n: number): string {
  return String(Number(n.toFixed(4)));
}

function profileNumber(value: unknown, fallback: number): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? n : fallback;
}

export function applyPrintProfileOffset(html: string): string {
  try {
    if (typeof html !== 'string' || html === '') return html;
    const cls = bodyClassOf(html).toLowerCase();
    if (!cls.includes('paper-58mm') && !cls.includes('paper-80mm')) return html;
    if (html.includes(PRINT_ROOT_ID)) return html;
    const profile = getPrintProfile();
    if (!profile) return html;
    const left = profileNumber(profile.offsetLeftMm, 0);
    const top = profileNumber(profile.offsetTopMm, 0);
    let scale = profileNumber(profile.scale, 1);
    if (scale === 0) scale = 1;
    if (Math.abs(left) < 0.001 && Math.abs(top) < 0.001 && Math.abs(scale - 1) < 0.001) return html;
    const style =
      `<style id="${PRINT_PROFILE_STYLE_ID}">#${PRINT_ROOT_ID}{display:block;` +
      `transform:translate(${shortNumber(left)}mm, ${shortNumber(top)}mm) scale(${shortNumber(scale)});transform-origin:top left;}</style>`;
    let out = html;
    const headClose = /<\/head>/i.exec(out);
    if (headClose) out = out.slice(0, headClose.index) + style + out.slice(headClose.index);
    const bodyOpen = /<body\b[^>]*>/i.exec(out);
    if (bodyOpen) {
      const at = bodyOpen.index + bodyOpen[0].length;
      out = `${out.slice(0, at)}<div id="${PRINT_ROOT_ID}">${out.slice(at)}`;
    }
    const bodyClose = /<\/body>/i.exec(out);
    if (bodyClose) out = `${out.slice(0, bodyClose.index)}</div>${out.slice(bodyClose.index)}`;
    return out;
  } catch {
    return html;
  }
}

// The nonce of the page's own style element; style elements we add or
// hand to a srcdoc frame need it under the page's policy.
export function pageStyleNonce(): string {
  if (typeof document === 'undefined') return '';
  const el = document.querySelector<HTMLStyleElement>('style[nonce]') ?? document.querySelector<HTMLStyleElement>('style');
  return (el?.nonce || el?.getAttribute('nonce') || '').trim();
}

export function withStyleNonce(html: string, nonce: string = pageStyleNonce()): string {
  if (!nonce) return html;
  return html.replace(/<style\b(?![^>]*\bnonce=)/gi, `<style nonce="${nonce.replace(/"/g, '&quot;')}"`);
}

// Inline style attributes are dropped by the policy; CSSOM assignments are not.
export function reapplyInlineStyles(root: ParentNode): void {
  for (const el of Array.from(root.querySelectorAll<HTMLElement>('[style]'))) {
    const text = el.getAttribute('style');
    if (text) el.style.cssText = text;
  }
}

const isA4Html = (html: string) => /\bpaper-a4\b/i.test(bodyClassOf(html)) || /size:\s*A4/i.test(html);

function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function nextFrame(win: Window | null): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, 50);
    try {
      const raf = win?.requestAnimationFrame ?? globalThis.requestAnimationFrame;
      raf.call(win ?? globalThis, () => {
        clearTimeout(timer);
        resolve();
      });
    } catch {
      // the timer resolves
    }
  });
}

async function waitForFrameDocument(doc: Document | null | undefined): Promise<void> {
  if (!doc) return;
  for (let i = 0; i < 40 && doc.readyState !== 'complete'; i++) await delay(50);
  try {
    const fonts = (doc as Document & { fonts?: { ready?: Promise<unknown> } }).fonts;
    if (fonts?.ready) await fonts.ready;
  } catch {
    // fonts that fail still print
  }
  await Promise.all(
    Array.from(doc.images ?? []).map((img) =>
      img.complete && img.naturalWidth > 0
        ? undefined
        : new Promise<void>((resolve) => {
            const done = () => resolve();
            img.addEventListener('load', done, { once: true });
            img.addEventListener('error', done, { once: true });
            setTimeout(done, 1500);
          }),
    ),
  );
}

export async function printHtmlDocument(html: string, options: { forceDialog?: boolean } = {}): Promise<void> {
  try {
    if (typeof html !== 'string' || html.trim() === '') throw new Error(DISPATCH_TEXTS.emptyTemplate);
    const doc = applyPrintProfileOffset(html);
    if (isA4Html(doc) || options.forceDialog) {
      try {
        printA4Overlay(doc);
        return;
      } catch (err) {
        console.warn('[Print] Falha no modo A4 in-place, tentando fallback...', err);
      }
    }
    try {
      printInHiddenFrame(doc);
    } catch (err) {
      throw new Error(DISPATCH_TEXTS.frameSetup + errorText(err));
    }
  } catch (err) {
    console.error('[Print] Erro na impressão:', err);
    window.alert(errorText(err, DISPATCH_TEXTS.genericError));
    throw err;
  }
}

const PX_PER_MM = 96 / 25.4;
const MAX_SHEET_HEIGHT_MM = 5000;

// The roll sheet of a thermal document laid out in the frame: its paper's
// width and its laid-out height, with a little slack so rounding never
// pushes the last line onto a second sheet. Nothing for another paper or a
// document that was not laid out (the print then keeps the dialog's paper).
export function frameSheetSize(doc: Document): { widthMm: number; heightMm: number } | null {
  const body = doc.body;
  if (!body) return null;
  const paper = body.classList.contains('paper-80mm') ? '80' : body.classList.contains('paper-58mm') ? '58' : null;
  if (!paper) return null;
  const px = Math.max(doc.documentElement?.scrollHeight ?? 0, body.scrollHeight);
  if (!Number.isFinite(px) || px <= 0) return null;
  const sheet = thermalSheetSize(paper, Math.ceil(px / PX_PER_MM) + 2);
  return { widthMm: sheet.widthMm, heightMm: Math.min(MAX_SHEET_HEIGHT_MM, sheet.heightMm) };
}

function printInHiddenFrame(html: string): void {
  const frame = document.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  Object.assign(frame.style, {
    position: 'fixed',
    left: '-9999px',
    top: '0',
    width: '1px',
    height: '1px',
    border: '0',
    opacity: '0',
    pointerEvents: 'none',
  });
  document.body.appendChild(frame);
  let started = false;
  const routine = async () => {
    if (started) return;
    started = true;
    try {
      const doc = frame.contentDocument;
      if (doc) {
        await waitForFrameDocument(doc);
        reapplyInlineStyles(doc);
      }
      const win = frame.contentWindow;
      await nextFrame(win ?? window);
      await nextFrame(win ?? window);
      const sheet = doc ? frameSheetSize(doc) : null;
      if (sheet) await announcePrintSheet(sheet.widthMm, sheet.heightMm);
      win?.focus();
      win?.print();
    } catch (err) {
      console.error('[Print] Erro ao imprimir via iframe:', err);
      window.alert(DISPATCH_TEXTS.frameStart + errorText(err));
    } finally {
      setTimeout(() => frame.remove(), 1500);
    }
  };
  const source = withStyleNonce(html);
  try {
    frame.srcdoc = source;
  } catch {
    const doc = frame.contentDocument;
    doc?.open();
    doc?.write(source);
    doc?.close();
  }
  frame.addEventListener('load', () => void routine(), { once: true });
  setTimeout(() => void routine(), 700);
}

function printA4Overlay(html: string): void {
  try {
    document.getElementById(A4_OVERLAY_ID)?.remove();
    document.getElementById(A4_STYLE_ID)?.remove();
  } catch {
    // nothing to remove
  }
  const bodyMatch = /<body\b[^>]*>([\s\S]*?)<\/body>/i.exec(html) ?? /<body\b[^>]*>([\s\S]*)$/i.exec(html);
  const content = bodyMatch ? bodyMatch[1] : html;
  const docClasses = bodyClassOf(html).split(/\s+/).filter(Boolean);
  const styles: string[] = [];
  for (const m of html.matchAll(/<style\b[^>]*>([\s\S]*?)<\/style>/gi)) styles.push(m[1]);
  const pageBody = document.body;
  const rememberedClass = pageBody.getAttribute('class');

  const style = document.createElement('style');
  style.id = A4_STYLE_ID;
  const nonce = pageStyleNonce();
  if (nonce) style.nonce = nonce;
  style.textContent =
    `${styles.join('\n')}\n\n` +
    `@media print{body > *:not(#${A4_OVERLAY_ID}){display:none !important;}#${A4_OVERLAY_ID}{display:block !important;}}\n` +
    `@media screen{#${A4_OVERLAY_ID}{padding:16px;background:#fff;}}`;
  document.head.appendChild(style);

  const overlay = document.createElement('div');
  overlay.id = A4_OVERLAY_ID;
  Object.assign(overlay.style, {
    position: 'fixed',
    inset: '0',
    zIndex: '2147483647',
    background: '#fff',
    overflow: 'auto',
  });
  overlay.innerHTML = content;
  reapplyInlineStyles(overlay);
  pageBody.appendChild(overlay);
  for (const c of docClasses) pageBody.classList.add(c);

  let cleaned = false;
  let secondCall = false;
  const cleanUp = () => {
    if (cleaned) return;
    cleaned = true;
    window.removeEventListener('afterprint', cleanUp);
    clearTimeout(fallbackTimer);
    overlay.remove();
    style.remove();
    if (rememberedClass === null) pageBody.removeAttribute('class');
    else pageBody.setAttribute('class', rememberedClass);
  };
  window.addEventListener('afterprint', cleanUp, { once: true });
  const fallbackTimer = setTimeout(cleanUp, 10_000);

  void overlay.offsetHeight;
  try {
    window.focus();
  } catch {
    // focus is a courtesy
  }
  try {
    window.print();
  } catch (err) {
    cleanUp();
    throw err;
  }
  // A modal print() returns after the dialog, usually after afterprint: then
  // the clean-up has run and no second dialog opens.
  setTimeout(() => {
    if (cleaned || secondCall) return;
    secondCall = true;
    try {
      window.print();
    } catch {
      // the first call stands
    }
  }, 1200);
}
