// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as data from '../data';
import { getDiagLogs } from '../diagnostics';
import { hostDouble } from '../test-support/setup';
import { buildEscposDocument } from './escpos';
import { buildPrintRoute, choosePrintPath, printDocument, printFailureAlertText } from './print-entry';
import { clearPrinterCache } from './printer-bridge';
import { THERMAL_SETTINGS_KEY } from './print-settings';
import type { PrintDocument } from './types';

const loadPrintDocument = vi.hoisted(() => vi.fn());
vi.mock('./documents', async (original) => ({ ...(await original<object>()), loadPrintDocument }));

const STORE = '0f8fad5b-d9cb-469f-a165-70867728950e';
const DOC = {
  printData: { tipo: 'venda', numero: 'V-0001', valorTotal: 10 },
  thermalModel: { company: { nome: 'Loja' } },
} as unknown as PrintDocument;

const rawCalls = () => hostDouble().calls.filter((c) => c.cmd === 'escpos_print_raw');
let alert: ReturnType<typeof vi.spyOn>;
let assign: ReturnType<typeof vi.fn>;

function settings(values: Record<string, unknown>): void {
  localStorage.setItem(`${THERMAL_SETTINGS_KEY}:${STORE}`, JSON.stringify(values));
}

beforeEach(() => {
  localStorage.clear();
  data.persistStoreId(STORE, { force: true });
  clearPrinterCache();
  hostDouble().calls.length = 0;
  hostDouble().commands.set('list_printers', () => [{ name: 'Elgin', is_default: true }]);
  hostDouble().commands.set('escpos_print_raw', () => null);
  loadPrintDocument.mockReset().mockResolvedValue(DOC);
  alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  assign = vi.fn();
  vi.stubGlobal('location', { ...window.location, pathname: '/vendas', search: '', assign });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('choosing the print path', () => {
  it.each<[string | undefined, string, boolean, string]>([
    ['preview', 'native-escpos', true, 'route'],
    ['silent', 'browser-route', false, 'escpos'],
    [undefined, 'browser-route', true, 'route'],
    [undefined, 'native-escpos', false, 'route'],
    [undefined, 'native-escpos', true, 'escpos'],
  ])('output %s, backend %s, silent %s → %s', (output, backend, silent, path) => {
    expect(choosePrintPath(output, backend, silent)).toBe(path);
  });
});

describe('printDocument', () => {
  it('with backend browser-route a silent request still goes out as ESC/POS', async () => {
    settings({ backend: 'browser-route' });
    await printDocument({ type: 'sale', id: 's1', output: 'silent' });
    expect(rawCalls()).toHaveLength(1);
    expect(assign).not.toHaveBeenCalled();
    expect(alert).not.toHaveBeenCalled();
  });

  it('a dense print density goes to the ticket as normal mode', async () => {
    settings({ printDensity: 'dense' });
    await printDocument({ type: 'sale', id: 's1' });
    const sent = (rawCalls()[0].args as { args: { dataBase64: string } }).args.dataBase64;
    const expected = buildEscposDocument(DOC.printData, { nome: 'Loja' }, '80mm', 'normal', {
      columns80mm: 48,
      columns58mm: 32,
      autoCut: true,
      finalFeedLines: 6,
    });
    expect(Uint8Array.from(atob(sent), (c) => c.charCodeAt(0))).toEqual(expected);
  });

  it('a missing printer alerts the bare not-configured sentence and logs the request', async () => {
    hostDouble().commands.set('list_printers', () => []);
    await printDocument({ type: 'sale', id: 's1', paperWidth: '58' });
    expect(alert).toHaveBeenCalledWith('Configure a impressora térmica antes de imprimir em modo silencioso.');
    const entry = getDiagLogs().at(-1);
    expect(entry).toMatchObject({
      level: 'error',
      message: '[Print] Falha ao imprimir recibo',
      meta: { type: 'sale', id: 's1', paperWidth: '58', message: 'Configure a impressora térmica antes de imprimir em modo silencioso.' },
    });
  });

  it('a host error is wrapped in the two fixed paragraphs', async () => {
    hostDouble().commands.set('escpos_print_raw', () => {
      throw 'WritePrinter failed.';
    });
    await printDocument({ type: 'sale', id: 's1' });
    expect(alert).toHaveBeenCalledWith(
      'Impressão térmica indisponível no momento.\n\nWritePrinter failed.\n\nVerifique a impressora configurada no desktop e tente novamente.',
    );
  });

  it('a document that cannot be found fails before the route is opened', async () => {
    settings({ backend: 'browser-route' });
    loadPrintDocument.mockResolvedValue(null);
    await expect(printDocument({ type: 'sale', id: 'x' })).resolves.toBeUndefined();
    expect(assign).not.toHaveBeenCalled();
    expect(alert).toHaveBeenCalledWith(printFailureAlertText('Documento de impressão não encontrado.'));
  });

  it('the route path navigates to the print route of the request', async () => {
    await printDocument({ type: 'sale', id: 's1', output: 'preview' });
    expect(assign).toHaveBeenCalledWith(`/print/sale/s1?paper=80&profile=generic-pos-80&store=${STORE}&returnTo=%2Fvendas`);
  });
});

describe('the print route address', () => {
  it('carries paper, profile, store and the return path in that order', () => {
    expect(buildPrintRoute({ type: 'sale', id: 'a/b' })).toBe(`/print/sale/a%2Fb?paper=80&profile=generic-pos-80&store=${STORE}&returnTo=%2Fvendas`);
  });

  it('has no store parameter without an active store', () => {
    vi.spyOn(data, 'getActiveStoreId').mockReturnValue(null);
    expect(buildPrintRoute({ type: 'sale', id: 's1', paperWidth: '58' })).toBe('/print/sale/s1?paper=58&profile=generic-pos-80&returnTo=%2Fvendas');
  });
});
