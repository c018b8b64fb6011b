// The one call through which business pages print a stored document: load
// it, then print it silently as ESC/POS or open the print route, whose page
// shows the thermal receipt and the print dialog. Never throws towards the
// caller; every failure is logged and shown once.
import { appendDiagLog } from '../diagnostics';
import { getActiveStoreId } from '../data';
import { errorText } from '../platform';
import { loadPrintDocument } from './documents';
import { printDocumentEscpos } from './dispatch';
import { getThermalPrintSettings } from './print-settings';
import type { PrintRequest } from './types';

const PRINT_ENTRY_TEXTS = {
  notFound: 'Documento de impressão não encontrado.',
  noWindow: 'Impressão indisponível fora do ambiente com janela.',
  noThermalPrinter: 'Configure a impressora térmica antes de imprimir em modo silencioso.',
  unavailable: 'Impressão térmica indisponível no momento.',
  checkPrinter: 'Verifique a impressora configurada no desktop e tente novamente.',
  logMessage: '[Print] Falha ao imprimir recibo',
} as const;

type PrintPath = 'escpos' | 'route';

export function choosePrintPath(output: PrintRequest['output'] | string | undefined, backend: string, silentPrinting: boolean): PrintPath {
  if (output === 'preview') return 'route';
  if (output === 'silent') return 'escpos';
  if (backend === 'browser-route') return 'route';
  return silentPrinting ? 'escpos' : 'route';
}

export function printFailureAlertText(message: string): string {
  if (message === PRINT_ENTRY_TEXTS.noThermalPrinter) return message;
  return `${PRINT_ENTRY_TEXTS.unavailable}\n\n${message}\n\n${PRINT_ENTRY_TEXTS.checkPrinter}`;
}

export function buildPrintRoute(request: PrintRequest): string {
  const settings = getThermalPrintSettings();
  const query = new URLSearchParams();
  query.set('paper', request.paperWidth ?? settings.paperWidth);
  query.set('profile', request.printerProfile ?? settings.printerProfile);
  const store = getActiveStoreId();
  if (store) query.set('store', store);
  if (typeof window !== 'undefined' && window.location) {
    query.set('returnTo', `${window.location.pathname}${window.location.search}`);
  }
  return `/print/${request.type}/${encodeURIComponent(request.id)}?${query.toString()}`;
}

export async function printDocument(request: PrintRequest): Promise<void> {
  try {
    const settings = getThermalPrintSettings();
    const paperWidth = request.paperWidth ?? settings.paperWidth;
    const printMode = settings.printDensity === 'compact' ? 'compact' : 'normal';
    const document = await loadPrintDocument(request.type, request.id);
    if (!document) throw new Error(PRINT_ENTRY_TEXTS.notFound);
    if (choosePrintPath(request.output, settings.backend, settings.silentPrinting) === 'escpos') {
      await printDocumentEscpos(document.printData, {
        empresa: document.thermalModel.company,
        paperSize: paperWidth === '80' ? '80mm' : '58mm',
        printMode,
      });
      return;
    }
    if (typeof window === 'undefined' || !window.location) throw new Error(PRINT_ENTRY_TEXTS.noWindow);
    window.location.assign(buildPrintRoute(request));
  } catch (err) {
    const message = errorText(err);
    console.error('[Print] Falha ao imprimir recibo:', err);
    appendDiagLog('error', PRINT_ENTRY_TEXTS.logMessage, {
      type: request?.type,
      id: request?.id,
      paperWidth: request?.paperWidth,
      message,
    });
    try {
      window.alert(printFailureAlertText(message));
    } catch {
      // no window to show it in; the log has it
    }
  }
}
