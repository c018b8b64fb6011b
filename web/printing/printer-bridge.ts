// The page's one way to the printer and PDF commands of the host: a thin
// operation per command with the argument keys the host reads, and the
// printer list behind a 15-second cache shared by concurrent callers.
//
// Every listing costs the host a printer query (a PowerShell run on
// Windows), and an ESC/POS print without a chosen printer asks for the list,
// so a burst of prints must reach the host once.
//
// Easy to get wrong:
// - failures are the host's text, passed on unchanged; nothing here catches;
// - a failed listing caches nothing; a forced listing takes the in-flight
//   slot, and an older listing that ends later still stores its list (the
//   one that ends last wins);
// - a field the caller leaves out is left out of the arguments.
import { invoke } from '../platform';

export interface PrinterInfo {
  name: string;
  is_default: boolean;
}

interface EscposRawArgs {
  jobName?: string;
  printerName?: string;
  copies: number;
  dataBase64: string;
}

interface DocumentPdfArgs {
  html: string;
  fileName?: string;
  outputPath?: string;
  allowFallbackDownloads: boolean;
}

const PRINTER_CACHE_MS = 15_000;

let cached: { list: PrinterInfo[]; expiresAt: number } | null = null;
let inFlight: Promise<PrinterInfo[]> | null = null;

function withoutUndefined<T extends object>(record: T): T {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(record)) if (value !== undefined) out[key] = value;
  return out as T;
}

const PRINTER_ORDER = new Intl.Collator('pt-BR', { sensitivity: 'base' });

// The host sorts by bytes; the page sorts as a Brazilian reader would, with
// default printers first. The sort is stable, so names equal to the reader
// keep the host's order.
export function normalizePrinterList(answer: unknown): PrinterInfo[] {
  if (!Array.isArray(answer)) return [];
  const list: PrinterInfo[] = [];
  for (const item of answer) {
    if (!item || typeof item !== 'object' || Array.isArray(item)) continue;
    const record = item as Record<string, unknown>;
    const name = record.name === undefined || record.name === null ? '' : String(record.name).trim();
    if (name === '') continue;
    list.push({ name, is_default: record.is_default === true });
  }
  return list.sort((a, b) => {
    if (a.is_default !== b.is_default) return a.is_default ? -1 : 1;
    return PRINTER_ORDER.compare(a.name, b.name);
  });
}

export async function escposPrintRaw(
  jobName: string | undefined,
  printerName: string | undefined,
  copies: number | undefined,
  dataBase64: string,
): Promise<void> {
  const args: EscposRawArgs = withoutUndefined({ jobName, printerName, copies: copies ?? 1, dataBase64 });
  await invoke('escpos_print_raw', { args });
}

interface PrintPageSizeArgs {
  widthMm: number;
  heightMm: number;
  marginMm?: number;
}

// The sheet of the next print() (WebKitGTK ignores the page's @page size);
// the host applies it to one print only.
export async function setPrintPageSize(size: PrintPageSizeArgs): Promise<void> {
  await invoke('set_print_page_size', withoutUndefined({ ...size }));
}

export function selectPdfOutputPath(fileName: string): Promise<string | null> {
  return invoke<string | null>('select_pdf_output_path', { fileName });
}

export function exportPdfDocument(html: string, fileName?: string, outputPath?: string, allowFallbackDownloads?: boolean): Promise<string> {
  const args: DocumentPdfArgs = withoutUndefined({
    html,
    fileName,
    outputPath,
    allowFallbackDownloads: allowFallbackDownloads ?? false,
  });
  return invoke<string>('export_pdf_document', { args });
}

export async function revealPdfInFolder(path: string): Promise<void> {
  await invoke('reveal_pdf_in_folder', { path });
}

export function listPrinters(options?: { force?: boolean }): Promise<PrinterInfo[]> {
  const force = options?.force === true;
  if (!force && cached && cached.expiresAt > Date.now()) return Promise.resolve(cached.list.slice());
  if (!force && inFlight) return inFlight.then((list) => list.slice());
  const request = invoke<unknown>('list_printers', {}).then((answer) => {
    const list = normalizePrinterList(answer);
    cached = { list, expiresAt: Date.now() + PRINTER_CACHE_MS };
    return list.slice();
  });
  inFlight = request;
  const release = () => {
    if (inFlight === request) inFlight = null;
  };
  request.then(release, release);
  return request;
}

export async function setDefaultPrinter(name: string): Promise<void> {
  await invoke('set_default_printer', { printerName: name });
  clearPrinterCache();
}

// A listing in flight is left alone and still fills the cache when it ends.
export function clearPrinterCache(): void {
  cached = null;
}
