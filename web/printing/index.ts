// Receipt printing: document data and numbers, the ESC/POS tickets, the
// printer bridge and the print settings, the HTML documents, the print
// dispatch and the print entry (printDocument) that business pages call. The printer chooser
// (PrinterSettings.tsx) is imported by file, lazily, by the settings page;
// the share/PDF button (WhatsAppButton.tsx) is imported by file too.
//
// Where it sits: above the business domains and finance, whose records it
// reads to build documents; nothing below imports it. Inside, shared pieces
// sit under the files that use them: escpos-ticket.ts under the generic
// ticket (escpos.ts) and the repair ticket (escpos-service-order.ts),
// html-text.ts under the generic HTML layout (document-html.ts) and the
// repair layout (service-order-html.ts). A split file never imports the
// file that delegates to it; the import rule checks there is no file loop.
//
// Relies on web/platform (the host's printer and PDF commands, only through
// printer-bridge.ts), web/access (company, store id, preferences), web/ui
// (toasts, external links) and the owners' reads of sales, finance, service
// orders and the shop.
//
// Easy to get wrong:
// - tickets are pure functions of the document: no settings, no storage;
//   the caller passes paper, mode and layout options;
// - receipts, receivables, customers and used devices are read as far as
//   they are loaded; sales and service orders wait for their load;
// - the page sorts printers for people, the host by bytes; failures of host
//   commands are plain texts shown as they are.
export type { PrintDocumentType, PrintRequest, PrintData, PrintItem, PrintDocument, ThermalReceiptModel, ThermalReceiptItem } from './types';
export { formatDocNumber, formatNumeroVenda, formatNumeroDevolucao, buildSalePrintDocument, loadPrintDocument } from './documents';
export type { EscposLayoutOptions, TicketBuffer, TicketMode, TicketPaper } from './escpos-ticket';
export { buildEscposDocument } from './escpos';
export {
  DEFAULT_ESCPOS_LAYOUT,
  TERMO_GARANTIA_PADRAO,
  ESCPOS_TEXTS,
  foldToPrinterAscii,
  tidyTicketText,
  wrapTicketText,
  boxTicketLines,
  encodeTicketLine,
  formatTicketMoney,
  formatTicketDate,
  describeTicketItem,
} from './escpos-ticket';
export {
  buildServiceOrderEscpos,
  buildServiceOrderEscpos58,
  buildServiceOrderEscpos80,
  formatTicketPhone,
  tidyTicketAddress,
  splitTicketDefects,
  normalizeTicketWarrantyTerms,
} from './escpos-service-order';
export type { PrinterInfo } from './printer-bridge';
export {
  escposPrintRaw,
  selectPdfOutputPath,
  exportPdfDocument,
  revealPdfInFolder,
  listPrinters,
  setDefaultPrinter,
  clearPrinterCache,
} from './printer-bridge';
export type { PrintProfile, ThermalPrintSettings } from './print-settings';
export {
  DEFAULT_PRINT_PROFILE,
  DEFAULT_THERMAL_PRINT_SETTINGS,
  PRINTER_PROFILES,
  PRINT_PROFILE_KEY,
  THERMAL_SETTINGS_KEY,
  PAPER_SIZE_KEY,
  getPrintProfile,
  savePrintProfile,
  getThermalPrintSettings,
  saveThermalPrintSettings,
} from './print-settings';
export type { HtmlMode, HtmlPaper } from './html-text';
export { EMPTY_COMPANY, buildDocumentHtml, readStoredPrintMode, mergeStoredCompany } from './document-html';
export { escapeHtml, renderTextBlock, formatBrl, cleanWarrantyTerms } from './html-text';
export {
  sendEscposBytes,
  resolveThermalPrinterName,
  printDocumentEscpos,
  printDocumentData,
  applyPrintProfileOffset,
  printHtmlDocument,
} from './dispatch';
export { printDocument, buildPrintRoute } from './print-entry';
export type { PdfSource } from './pdf-80mm';
export {
  PDF_TEXTS,
  normalizeWhatsAppPhone,
  sanitizePdfBaseName,
  pdfFileName80mm,
  pickPdfOutputPath,
  preparePdfHtml80mm,
  exportDocumentPdf80mm,
} from './pdf-80mm';
export {
  applyThermalPageSize,
  announcePrintSheet,
  thermalSheetSize,
  receiptHeightMm,
  routePrintSettings,
  parsePatternPoints,
  patternNumberGrid,
} from './thermal-receipt';
