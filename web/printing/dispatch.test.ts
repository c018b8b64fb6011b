// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as data from '../data';
import { hostDouble } from '../test-support/setup';
import {
  applyPrintProfileOffset,
  escposJobName,
  frameSheetSize,
  printDocumentData,
  printDocumentEscpos,
  printHtmlDocument,
  resolveThermalPrinterName,
  sendEscposBytes,
  withStyleNonce,
} from './dispatch';
import { buildDocumentHtml } from './document-html';
import { buildEscposDocument } from './escpos';
import { clearPrinterCache } from './printer-bridge';
import { PRINT_PROFILE_KEY } from './print-settings';
import type { PrintData } from './types';

const STORE = '0f8fad5b-d9cb-469f-a165-70867728950e';
const SALE: PrintData = {
  tipo: 'venda',
  numero: 'V-0001',
  clienteNome: 'Ana',
  itens: [{ nome: 'Capinha', quantidade: 2, preco: 10 }],
  valorTotal: 20,
  formaPagamento: 'pix',
};

type RawArgs = { jobName?: string; printerName?: string; copies?: number; dataBase64: string };
const rawCalls = () =>
  hostDouble()
    .calls.filter((c) => c.cmd === 'escpos_print_raw')
    .map((c) => (c.args as { args: RawArgs }).args);

function setProfile(profile: Record<string, unknown>): void {
  localStorage.setItem(PRINT_PROFILE_KEY, JSON.stringify({ engine: 'escpos', preset: '80mm', ...profile }));
}

function decode(b64: string): Uint8Array {
  return Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
}

beforeEach(() => {
  localStorage.clear();
  data.persistStoreId(STORE, { force: true });
  clearPrinterCache();
  hostDouble().calls.length = 0;
  hostDouble().commands.set('list_printers', () => [{ name: 'Elgin', is_default: true }]);
  hostDouble().commands.set('escpos_print_raw', () => null);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

describe('choosing the thermal printer', () => {
  it.each<[string, string | undefined, unknown, string | null]>([
    ['a configured name with spaces is used trimmed', ' X ', [], 'X'],
    [
      'the printer marked default wins over the first',
      '',
      [
        { name: 'A', is_default: false },
        { name: ' B ', is_default: true },
      ],
      'B',
    ],
    ['a single printer is used without a default mark', undefined, [{ name: 'Only', is_default: false }], 'Only'],
    [
      'two printers without a default give none',
      '',
      [
        { name: 'A', is_default: false },
        { name: 'B', is_default: false },
      ],
      null,
    ],
  ])('%s', async (_name, configured, list, expected) => {
    hostDouble().commands.set('list_printers', () => list);
    await expect(resolveThermalPrinterName(configured)).resolves.toBe(expected);
  });

  it('a failing printer listing gives no printer instead of an error', async () => {
    hostDouble().commands.set('list_printers', () => {
      throw 'spooler parado';
    });
    await expect(resolveThermalPrinterName(null)).resolves.toBeNull();
  });
});

describe('the silent ESC/POS road', () => {
  it('sends the built ticket bytes, one copy, under the job name with the sale number', async () => {
    await printDocumentEscpos(SALE, { paperSize: '80mm', printMode: 'compact' });
    const [call] = rawCalls();
    expect(call.jobName).toBe('Kestrova PDV - venda V-0001');
    expect(call.printerName).toBe('Elgin');
    expect(call.copies).toBe(1);
    const expected = buildEscposDocument(SALE, { nome: '' }, '80mm', 'compact', {
      columns80mm: 48,
      columns58mm: 32,
      autoCut: true,
      finalFeedLines: 6,
    });
    expect(decode(call.dataBase64)).toEqual(expected);
  });

  it('a document without number gets the job name of its type alone, no trailing space', () => {
    expect(escposJobName({ tipo: 'comprovante' })).toBe('Kestrova PDV - comprovante');
  });

  it('without any printer it fails with the not-configured sentence and sends nothing', async () => {
    hostDouble().commands.set('list_printers', () => []);
    await expect(printDocumentEscpos(SALE)).rejects.toThrow('Configure a impressora térmica antes de imprimir em modo silencioso.');
    expect(rawCalls()).toHaveLength(0);
  });

  it('passes the host error text on unchanged', async () => {
    hostDouble().commands.set('escpos_print_raw', () => {
      throw "OpenPrinterW failed for 'Elgin': sem fila";
    });
    await expect(printDocumentEscpos(SALE)).rejects.toThrow("OpenPrinterW failed for 'Elgin': sem fila");
  });

  it('the stored company cache name replaces the one passed in', async () => {
    localStorage.setItem(`kestrova:${STORE}:kestrova-company-cache`, JSON.stringify({ nome: 'Loja Guardada' }));
    await printDocumentEscpos(SALE, { empresa: { nome: 'Passada' }, paperSize: '80mm', printMode: 'compact' });
    const text = String.fromCharCode(...decode(rawCalls()[0].dataBase64));
    expect(text).toContain('Loja Guardada');
    expect(text).not.toContain('Passada');
  });

  it('encodes payloads longer than one 32768-byte slice without loss', async () => {
    const bytes = Uint8Array.from({ length: 70_000 }, (_, i) => i % 256);
    await sendEscposBytes(bytes, { printerName: 'P' });
    expect(decode(rawCalls()[0].dataBase64)).toEqual(bytes);
  });
});

describe('routing a ready document', () => {
  it('with a profile preset of 58mm and no paper, prints a 58 mm ESC/POS ticket', async () => {
    setProfile({ preset: '58mm' });
    printDocumentData(SALE);
    await vi.waitFor(() => expect(rawCalls()).toHaveLength(1));
    const expected = buildEscposDocument(SALE, { nome: '' }, '58mm', 'compact', {
      columns80mm: 48,
      columns58mm: 32,
      autoCut: true,
      finalFeedLines: 6,
    });
    expect(decode(rawCalls()[0].dataBase64)).toEqual(expected);
  });

  it('A4 always takes the overlay, even when HTML thermal is preferred', () => {
    const print = vi.spyOn(window, 'print').mockImplementation(() => undefined);
    printDocumentData(SALE, { paperSize: 'A4', preferHtmlThermal: true });
    expect(document.getElementById('ks-a4-print-overlay')).not.toBeNull();
    expect(document.querySelector('iframe')).toBeNull();
    expect(print).toHaveBeenCalledTimes(1);
    expect(rawCalls()).toHaveLength(0);
  });

  it('80 mm with HTML preferred prints through a hidden frame, not the printer command', () => {
    printDocumentData(SALE, { paperSize: '80mm', preferHtmlThermal: true });
    const frame = document.querySelector('iframe');
    expect(frame?.getAttribute('aria-hidden')).toBe('true');
    expect(frame?.srcdoc).toContain('paper-80mm');
    expect(rawCalls()).toHaveLength(0);
  });

  it('a silent print that fails later shows the message in one alert', async () => {
    hostDouble().commands.set('list_printers', () => []);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    printDocumentData(SALE, { paperSize: '80mm' });
    await vi.waitFor(() => expect(alert).toHaveBeenCalledTimes(1));
    expect(alert).toHaveBeenCalledWith('Configure a impressora térmica antes de imprimir em modo silencioso.');
  });
});

describe('the printer profile offset', () => {
  const thermal = buildDocumentHtml(SALE, { nome: '' }, '80mm');
  it.each<[string, Record<string, unknown>, string, boolean, string?]>([
    ['offsets 0, 0 and scale 1.0005 leave the document unchanged', { offsetLeftMm: 0, offsetTopMm: 0, scale: 1.0005 }, thermal, false],
    ['left 2 wraps the body and adds the style', { offsetLeftMm: 2 }, thermal, true, 'translate(2mm, 0mm) scale(1)'],
    [
      'text numbers are read in their short form',
      { offsetLeftMm: '1.5', offsetTopMm: '-2', scale: '0.95' },
      thermal,
      true,
      'translate(1.5mm, -2mm) scale(0.95)',
    ],
    ['an A4 document is never wrapped', { offsetLeftMm: 2 }, buildDocumentHtml(SALE, { nome: '' }, 'A4'), false],
  ])('%s', (_name, profile, html, wrapped, transform) => {
    setProfile(profile);
    const out = applyPrintProfileOffset(html);
    expect(out === html).toBe(!wrapped);
    if (transform) {
      const doc = new DOMParser().parseFromString(out, 'text/html');
      expect(doc.getElementById('ks-print-profile')?.textContent).toContain(transform);
      expect(doc.body.firstElementChild?.id).toBe('ks-print-root');
      expect(doc.body.className).toContain('paper-80mm');
    }
  });

  it('a document already wrapped is not wrapped twice', () => {
    setProfile({ offsetLeftMm: 2 });
    const once = applyPrintProfileOffset(thermal);
    expect(applyPrintProfileOffset(once)).toBe(once);
  });
});

describe('printing HTML', () => {
  it('an empty template fails with its text and one alert', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await expect(printHtmlDocument('  ')).rejects.toThrow('Template de impressão está vazio');
    expect(alert).toHaveBeenCalledWith('Template de impressão está vazio');
  });

  it('starts the frame print 700 ms after filling it when load never fires, and removes the frame', async () => {
    vi.useFakeTimers();
    const html = buildDocumentHtml(SALE, { nome: '' }, '80mm');
    await printHtmlDocument(html);
    const frame = document.querySelector('iframe')!;
    const print = vi.fn();
    Object.defineProperty(frame, 'contentWindow', { value: { print, focus: vi.fn(), requestAnimationFrame: undefined } });
    Object.defineProperty(frame, 'contentDocument', { value: null });
    await vi.advanceTimersByTimeAsync(699);
    expect(print).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(200);
    expect(print).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1600);
    expect(document.querySelector('iframe')).toBeNull();
  });

  it('the overlay cleans up on afterprint, gives the body its classes back and makes no second print', async () => {
    vi.useFakeTimers();
    document.body.className = 'app';
    const print = vi.spyOn(window, 'print').mockImplementation(() => undefined);
    await printHtmlDocument(buildDocumentHtml(SALE, { nome: '' }, 'A4'));
    expect(document.body.classList.contains('paper-A4')).toBe(true);
    window.dispatchEvent(new Event('afterprint'));
    expect(document.getElementById('ks-a4-print-overlay')).toBeNull();
    expect(document.getElementById('ks-a4-print-style')).toBeNull();
    expect(document.body.className).toBe('app');
    await vi.advanceTimersByTimeAsync(2000);
    expect(print).toHaveBeenCalledTimes(1);
  });

  it('without afterprint the overlay prints a second time at 1200 ms and is gone after 10 s', async () => {
    vi.useFakeTimers();
    const print = vi.spyOn(window, 'print').mockImplementation(() => undefined);
    await printHtmlDocument(buildDocumentHtml(SALE, { nome: '' }, 'A4'));
    await vi.advanceTimersByTimeAsync(1200);
    expect(print).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(9000);
    expect(document.getElementById('ks-a4-print-overlay')).toBeNull();
  });

  it('style elements handed to a frame carry the page nonce, once', () => {
    const out = withStyleNonce('<style>a{}</style><style nonce="x">b{}</style>', 'abc');
    expect(out).toBe('<style nonce="abc">a{}</style><style nonce="x">b{}</style>');
  });
});

describe('the sheet of a hidden-frame print', () => {
  function laidOut(bodyClass: string, heightPx: number): Document {
    const doc = document.implementation.createHTMLDocument('');
    doc.body.className = bodyClass;
    Object.defineProperty(doc.body, 'scrollHeight', { value: heightPx });
    Object.defineProperty(doc, 'readyState', { value: 'complete' });
    return doc;
  }

  it.each<[string, string, number, { widthMm: number; heightMm: number } | null]>([
    ['an 80 mm roll takes its laid-out height and 2 mm of slack', 'print-receipt paper-80mm', 377, { widthMm: 80, heightMm: 102 }],
    ['a 58 mm roll takes the 58 mm width', 'print-receipt paper-58mm', 96, { widthMm: 58, heightMm: 28 }],
    ['a short document gets the 22 mm floor', 'paper-80mm', 10, { widthMm: 80, heightMm: 22 }],
    ['a very long one stops at the 5 m cap', 'paper-80mm', 40_000, { widthMm: 80, heightMm: 5000 }],
    ['an A4 document keeps the dialog paper', 'paper-A4', 1000, null],
    ['a document that was not laid out announces nothing', 'paper-80mm', 0, null],
  ])('%s', (_name, bodyClass, px, sheet) => {
    expect(frameSheetSize(laidOut(bodyClass, px))).toEqual(sheet);
  });

  it('asks the host for the 80 mm sheet before the frame prints, and prints when the host refuses it', async () => {
    vi.useFakeTimers();
    const order: string[] = [];
    const announced: unknown[] = [];
    hostDouble().commands.set('set_print_page_size', (args) => {
      order.push('sheet');
      announced.push(args);
      throw 'refused';
    });
    await printHtmlDocument(buildDocumentHtml(SALE, { nome: '' }, '80mm'));
    const frame = document.querySelector('iframe')!;
    const print = vi.fn(() => order.push('print'));
    Object.defineProperty(frame, 'contentWindow', { value: { print, focus: vi.fn(), requestAnimationFrame: undefined } });
    Object.defineProperty(frame, 'contentDocument', { value: laidOut('print-receipt paper-80mm', 377) });
    await vi.advanceTimersByTimeAsync(900);
    await vi.advanceTimersByTimeAsync(10);
    expect(order).toEqual(['sheet', 'print']);
    expect(announced).toEqual([{ widthMm: 80, heightMm: 102, marginMm: 0 }]);
  });
});
