// The generic ESC/POS ticket (receipts, sales, checklists and every other
// kind but the repair intake, which has its own in escpos-service-order.ts).
// Both are built from the shared pieces of escpos-ticket.ts.
//
// Easy to get wrong: the generic ticket takes the layout options only to
// pass them on; its columns, feeds and cut are fixed.
import type { CompanyCache } from '../access';
import { buildServiceOrderEscpos } from './escpos-service-order';
import {
  asText,
  boldOff,
  boldOn,
  createTicketBuffer,
  cutPaper,
  describeTicketItem,
  ESCPOS_TEXTS,
  feedLines,
  foldToPrinterAscii,
  formatTicketDateTime,
  formatTicketMoney,
  initializePrinter,
  isSet,
  pushLine,
  selectCodeTable,
  setAlignment,
  setBold,
  setCharacterSize,
  setLineSpacing,
  ticketBytes,
  writeBoldLabelValue,
  writeBoldTitle,
  writeLabelValue,
  writePatternGrid,
  writeTicketDoubleRule,
  writeTicketRule,
  writeTicketSection,
  writeTicketText,
  writeTwoColumns,
} from './escpos-ticket';
import type { EscposLayoutOptions, TicketMode, TicketPaper } from './escpos-ticket';
import type { PrintData, PrintItem } from './types';

// ---------------------------------------------------------------- ticket

function isNumber(value: unknown): value is number {
  return typeof value === 'number' && !Number.isNaN(value);
}

function numberOr0(value: unknown): number {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

const HEADING_WORDS: Record<string, string> = {
  recibo: 'RECIBO',
  venda: 'VENDA',
  checklist: 'CHECKLIST',
};
const RECEIPT_LIKE = new Set(['recibo', 'comprovante']);
const SIGNED_KINDS = new Set(['recibo', 'venda', 'comprovante']);
const PURCHASE_TERMS_HEADINGS = /^(?:\s*TERMO[A-Z]*\s+DE\s+COMPRA\s*(?:\([^)]*\))?\s*[:-]*)+/i;
const WARRANTY_TERMS_HEADINGS = /^(?:\s*TERMOS\s+DE\s+GARANTIA\s*[:-]*)+/i;

export function buildEscposDocument(
  data: PrintData,
  company: CompanyCache | null | undefined,
  paper: TicketPaper,
  mode: TicketMode = 'compact',
  layout?: Partial<EscposLayoutOptions> | null,
): Uint8Array {
  if (data?.tipo === 'ordem-servico') return buildServiceOrderEscpos(data, company, paper, mode, layout);

  const n = paper === '58mm' ? 32 : 48;
  const compact = mode === 'compact';
  const tipo = asText(data?.tipo);
  const buf = createTicketBuffer();

  // 1-2: opening and the store name in double size.
  initializePrinter(buf);
  selectCodeTable(buf);
  setLineSpacing(buf, compact ? 26 : 34);
  feedLines(buf, 1);
  setAlignment(buf, 1);
  const name = foldToPrinterAscii(company?.nome) || ESCPOS_TEXTS.noCompany;
  setCharacterSize(buf, 1, 1);
  boldOn(buf);
  writeTicketText(buf, name, Math.max(12, Math.floor(n / 2)));
  boldOff(buf);
  setCharacterSize(buf, 0, 0);

  // 3: company lines.
  const phone = foldToPrinterAscii(company?.telefone);
  const cnpj = foldToPrinterAscii(company?.cnpj);
  const companyLines = [
    phone && cnpj ? `Tel: ${phone}  CNPJ: ${cnpj}` : phone ? `Tel: ${phone}` : cnpj ? `CNPJ: ${cnpj}` : '',
    foldToPrinterAscii(company?.endereco),
    [foldToPrinterAscii(company?.cidade), foldToPrinterAscii(company?.estado)].filter((p) => p !== '').join(' - '),
    foldToPrinterAscii(company?.slogan),
  ];
  for (const line of companyLines) if (line !== '') writeTicketText(buf, line, n);

  // 4: heading.
  setAlignment(buf, 0);
  writeTicketRule(buf, n);
  setAlignment(buf, 1);
  setBold(buf, true);
  writeTicketText(buf, `${HEADING_WORDS[tipo] ?? 'COMPROVANTE'}: ${foldToPrinterAscii(data?.numero).trim()}`, n);
  if (tipo === 'recibo') {
    setBold(buf, false);
    writeTicketText(buf, ESCPOS_TEXTS.receiptSubtitle, n);
    setBold(buf, true);
  }
  setBold(buf, false);
  setAlignment(buf, 0);
  writeTicketRule(buf, n);

  // 5: date and customer.
  writeBoldLabelValue(buf, 'DATA', formatTicketDateTime(data?.data, data?.hora), n);
  writeTicketRule(buf, n);
  writeBoldLabelValue(buf, 'CLIENTE', data?.clienteNome, n);
  writeLabelValue(buf, 'TEL', data?.clienteTelefone, n);
  writeLabelValue(buf, 'CPF/CNPJ', data?.cpfCnpj, n);
  writeLabelValue(buf, 'END', data?.clienteEndereco, n);
  writeTicketRule(buf, n);

  // 6: guarantee.
  if (tipo !== 'checklist' && isSet(data?.garantia)) {
    writeBoldLabelValue(buf, 'GARANTIA', data.garantia, n);
    writeTicketRule(buf, n);
  }

  // 7: checklist.
  if (tipo === 'checklist') {
    writeBoldLabelValue(buf, 'EQUIP', data.equipamento, n);
    writeBoldLabelValue(buf, 'MARCA', data.marca, n);
    writeBoldLabelValue(buf, 'MODELO', data.modelo, n);
    writeBoldLabelValue(buf, 'COR', data.cor, n);
    if (isSet(data.senhaCliente) || isSet(data.senhaPadrao)) {
      writeTicketRule(buf, n);
      writeBoldTitle(buf, ESCPOS_TEXTS.passwordTitle);
      if (isSet(data.senhaCliente)) writeBoldLabelValue(buf, 'SENHA/PIN', data.senhaCliente, n);
      if (isSet(data.senhaPadrao)) writePatternGrid(buf, asText(data.senhaPadrao), n);
    }
    if (Array.isArray(data.acessorios) && data.acessorios.length > 0) {
      writeTicketRule(buf, n);
      writeBoldTitle(buf, ESCPOS_TEXTS.accessoriesTitle);
      for (const item of data.acessorios) {
        const folded = foldToPrinterAscii(item);
        if (folded !== '') writeTicketText(buf, `- ${folded}`, n);
      }
    }
    if (isSet(data.laudoTecnico)) {
      writeTicketRule(buf, n);
      writeTicketSection(buf, ESCPOS_TEXTS.notes, data.laudoTecnico, n);
    }
  }

  // 8: totals, before the items.
  const receiptLike = RECEIPT_LIKE.has(tipo);
  const total = isNumber(data?.valorLiquido) ? data.valorLiquido : isNumber(data?.valorTotal) ? data.valorTotal : null;
  const serviceAmounts = !receiptLike && (isNumber(data?.valorServico) || isNumber(data?.valorPecas));
  if (total !== null || serviceAmounts) {
    writeTicketDoubleRule(buf, n);
    if (!receiptLike) {
      if (isNumber(data.valorServico)) writeLabelValue(buf, 'SERVICO', formatTicketMoney(data.valorServico), n);
      if (isNumber(data.valorPecas)) writeLabelValue(buf, 'PECAS', formatTicketMoney(data.valorPecas), n);
      writeTicketRule(buf, n);
    }
    if (total !== null) writeTwoColumns(buf, receiptLike ? 'TOTAL A PAGAR' : 'TOTAL', formatTicketMoney(total), n, true);
    writeLabelValue(buf, 'PAGAMENTO', data.formaPagamento, n);
    writeLabelValue(buf, 'PARCELAS', data.parcelas, n);
    writeTicketDoubleRule(buf, n);
  }

  // 9: items with their unit price.
  if (Array.isArray(data?.itens) && data.itens.length > 0) {
    writeBoldTitle(buf, ESCPOS_TEXTS.items);
    for (const item of data.itens) {
      const line = `${numberOr0(item?.quantidade)}x ${foldToPrinterAscii(item?.nome)} - ${formatTicketMoney(numberOr0(item?.preco))}`;
      writeTicketText(buf, line, n);
      const detail = describeTicketItem(item ?? ({} as PrintItem));
      if (detail !== '') writeTicketText(buf, detail, n);
    }
    writeTicketRule(buf, n);
  }

  // 10-12: remarks and terms.
  if (isSet(data?.observacoes)) {
    writeTicketSection(buf, ESCPOS_TEXTS.notes, data.observacoes, n);
    writeTicketRule(buf, n);
  }
  const purchaseTerms = foldToPrinterAscii(data?.termosCompra).replace(PURCHASE_TERMS_HEADINGS, '').trim();
  if (purchaseTerms !== '') {
    writeTicketSection(buf, ESCPOS_TEXTS.purchaseTerms, purchaseTerms, n);
    writeTicketRule(buf, n);
  }
  const warrantyTerms = foldToPrinterAscii(data?.termosGarantia).replace(WARRANTY_TERMS_HEADINGS, '').trim();
  if (warrantyTerms !== '') {
    writeTicketSection(buf, ESCPOS_TEXTS.warrantyTerms, warrantyTerms, n);
    writeTicketRule(buf, n);
  }

  // 13: signature.
  if (SIGNED_KINDS.has(tipo)) {
    setAlignment(buf, 1);
    pushLine(buf, ESCPOS_TEXTS.signature);
    pushLine(buf, '_'.repeat(Math.min(n, 30)));
    feedLines(buf, 1);
    if (isSet(data.clienteNome)) writeTicketText(buf, data.clienteNome, n);
    setAlignment(buf, 0);
    writeTicketRule(buf, n);
  }

  // 14: feed and cut, always.
  feedLines(buf, compact ? 4 : 8);
  cutPaper(buf);
  return ticketBytes(buf);
}
