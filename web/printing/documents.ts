// Document data: a stored record of sales, finance, service orders or used
// devices turned into a `PrintDocument` (the ticket and HTML input and the
// print route's receipt model), and the short document numbers.
//
// Relies on the owners' reads: sales and service orders after their load;
// receipts, receivables, customers, people and used devices as far as they
// are loaded (right after a page load those may still be missing).
//
// Easy to get wrong:
// - builders never throw on missing fields; only an unknown type or a record
//   not found gives null, and a company that cannot be read prints the
//   fallback name and slogan;
// - money texts here take the ASCII space after "R$": the same text goes to
//   the ticket, whose folding drops a no-break space ("R$33,33");
// - every load reads the record and the company again: nothing is kept.
import { getCompany } from '../access';
import { parseDocumentDate } from './escpos-ticket';
import type { CompanyCache } from '../access';
import { lerCobrancaPorId, listarRecibos } from '../finance';
import { ordensRepo, vendasRepo } from '../data';
import type { Repository } from '../data';
import type { ItemVenda, Venda } from '../sales';
import { isValidVenda } from '../sales';
import { isValidOrdemServico } from '../service-orders';
import type { OrdemServico } from '../service-orders';
import { getUsado, getVendaUsado, lerCliente, listarPessoas } from '../shop';
import type { Cliente, Pessoa } from '../shop';
import type { PrintData, PrintDocument, PrintDocumentType, PrintItem, ThermalReceiptItem, ThermalReceiptModel } from './types';
import { formatMoneyAscii } from '../format';

const DOCUMENT_TEXTS = {
  noCompany: 'Empresa não cadastrada',
  defaultSlogan: 'Obrigado pela preferencia. Volte sempre.',
  titles: {
    sale: 'Comprovante de venda',
    receipt: 'Recibo simples',
    serviceOrder: 'Ordem de serviço',
    checklist: 'Checklist de entrada',
    chargePaid: 'Comprovante de pagamento',
    chargeOpen: 'Comprovante de cobrança',
    usedPurchase: 'Comprovante de compra',
    usedSale: 'Comprovante de venda',
    test: 'Impressão de teste',
  },
  serviceItem: 'Serviço técnico',
  partsItem: 'Peças',
  serviceOrderItem: 'Ordem de serviço',
  equipmentPending: 'Equipamento em análise',
  patternGiven: 'Padrão de desbloqueio informado',
  accessories: 'Acessórios: ',
  noAccessories: 'Acessórios: nenhum informado',
  chargeItem: 'Cobrança',
  chargePaidOn: 'Cobrança quitada em ',
  chargeDue: 'Vencimento: ',
  chargePayment: 'Pagamento: ',
  chargeNoPayment: 'não informado',
  chargeStatus: 'Status: ',
  chargePending: 'pendente',
  usedPurchasePayment: 'COMPRA (USADO)',
  usedSaleBuyer: 'Cliente',
  usedSaleItem: 'Item vendido',
} as const;

// ---------------------------------------------------------------- numbers

const UUID_LIKE_MIN_LENGTH = 20;

// A UUID gives four digits from its last eight hex digits; a number or a text
// that starts with digits keeps them (never cut); anything else gives the sum
// of its character codes.
export function formatDocNumber(prefix: string, value: unknown, width = 4): string {
  if (value === null || value === undefined || value === '' || value === 0) return `${prefix}-0000`;
  const pad = (digits: string) => `${prefix}-${digits.padStart(width, '0')}`;
  const text = String(value);
  if (text.includes('-') && text.length > UUID_LIKE_MIN_LENGTH) {
    const tail = text.replace(/-/g, '').slice(-8);
    if (/^[0-9a-f]+$/i.test(tail)) return pad(String(Number.parseInt(tail, 16) % 10000));
  }
  if (typeof value === 'number' && Number.isFinite(value)) return pad(String(Math.trunc(value)));
  const leading = /^\d+/.exec(text);
  if (leading) return pad(leading[0].replace(/^0+(?=\d)/, ''));
  let sum = 0;
  for (let i = 0; i < text.length; i += 1) sum += text.charCodeAt(i);
  return pad(String(sum % 10000));
}

export const formatNumeroVenda = (id: unknown): string => formatDocNumber('V', id);
const formatNumeroCobranca = (id: unknown): string => formatDocNumber('COB', id);
export const formatNumeroDevolucao = (id: unknown): string => formatDocNumber('DEV', id);

// ---------------------------------------------------------------- company

async function getPrintCompany(): Promise<CompanyCache> {
  let company: Record<string, unknown> | null = null;
  try {
    const answer = await getCompany();
    if (answer?.success && answer.company) company = answer.company as unknown as Record<string, unknown>;
  } catch {
    company = null;
  }
  const field = (key: string): string | undefined => {
    const value = company?.[key];
    return typeof value === 'string' && value.trim() !== '' ? value : undefined;
  };
  const cache: CompanyCache = { nome: field('nome_fantasia') ?? field('razao_social') ?? DOCUMENT_TEXTS.noCompany };
  for (const key of ['cnpj', 'telefone', 'endereco', 'cidade', 'estado', 'logo_url'] as const) {
    const value = field(key);
    if (value !== undefined) cache[key] = value;
  }
  cache.slogan = field('mensagem_rodape') ?? DOCUMENT_TEXTS.defaultSlogan;
  return cache;
}

// ---------------------------------------------------------------- shared rules

const DATE_LABEL = new Intl.DateTimeFormat('pt-BR', {
  day: '2-digit',
  month: '2-digit',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
});

// A stored date that does not parse prints as stored rather than failing
// the whole document. A bare day (a due date) is that day here: read as UTC
// midnight it would print the evening before in Brazil.
function formatDateLabel(value: unknown): string {
  if (value === null || value === undefined || value === '') return DATE_LABEL.format(new Date());
  const date = parseDocumentDate(value);
  return date === null ? String(value) : DATE_LABEL.format(date);
}

function text(value: unknown): string {
  if (value === null || value === undefined) return '';
  return typeof value === 'string' ? value : String(value);
}

function nonEmpty(value: unknown): string | undefined {
  const t = text(value);
  return t.trim() === '' ? undefined : t;
}

function trimmedNonEmpty(value: unknown): string | undefined {
  const t = text(value).trim();
  return t === '' ? undefined : t;
}

function present(value: unknown): boolean {
  return value !== null && value !== undefined;
}

function num(value: unknown): number {
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : 0;
}

function firstNumber(...values: unknown[]): number | undefined {
  for (const value of values) if (typeof value === 'number' && Number.isFinite(value)) return value;
  return undefined;
}

function guaranteeText(months: unknown): string | undefined {
  const n = num(months);
  if (n === 0) return undefined;
  return `${n} ${n === 1 ? 'mês' : 'meses'}`;
}

function clienteAddress(cliente: Cliente | null): string | undefined {
  if (!cliente) return undefined;
  const parts = [cliente.endereco, cliente.cidade, cliente.estado].map(text).filter((p) => p.trim() !== '');
  return parts.length > 0 ? parts.join(', ') : undefined;
}

// The document's customer read by id from the host; a failed read prints
// the document with what the record itself carries.
async function findCliente(id: unknown): Promise<Cliente | null> {
  if (typeof id !== 'string' || id === '') return null;
  try {
    return await lerCliente(id);
  } catch {
    return null;
  }
}

function findPessoa(id: unknown): Pessoa | null {
  if (!present(id) || id === '') return null;
  return listarPessoas().find((p) => p.id === id) ?? null;
}

function notes(...values: unknown[]): string[] {
  return values.map(text).filter((v) => v.trim() !== '');
}

function upper(value: unknown): string | undefined {
  const t = nonEmpty(value);
  return t === undefined ? undefined : t.toUpperCase();
}

// Leaves out the keys whose value is undefined, so a document carries only
// what is present.
function compact<T extends object>(record: T): T {
  for (const key of Object.keys(record) as Array<keyof T>) if (record[key] === undefined) delete record[key];
  return record;
}

function model(
  type: PrintDocumentType,
  title: string,
  documentNumber: string,
  date: unknown,
  company: CompanyCache,
  fields: Partial<ThermalReceiptModel> & { items: ThermalReceiptItem[]; total: number },
): ThermalReceiptModel {
  return compact({
    type,
    title,
    documentNumber,
    dateLabel: formatDateLabel(date),
    company,
    notes: [],
    footerMessage: company.slogan ?? DOCUMENT_TEXTS.defaultSlogan,
    ...fields,
  });
}

// ---------------------------------------------------------------- builders

// The record with that id among the owner's checked list after the
// collection's load, as `listarVendasAsync`/`listarOrdensAsync` would give
// it, without copying and checking a list of 100,000 sales for one lookup.
async function findAfterLoad<T>(repo: Repository, id: string, check: (value: unknown) => value is T): Promise<T | null> {
  try {
    await repo.preloadLocal();
  } catch {
    // a failed load answers the records at hand, as the owners' lists do
  }
  const record = repo.getById(id);
  return record !== null && check(record) ? record : null;
}

function describeSaleItem(item: ItemVenda): string | undefined {
  const parts: string[] = [];
  const add = (label: string, value: unknown) => {
    const t = text(value).trim();
    if (t !== '') parts.push(label + t);
  };
  add('Marca: ', item.produtoMarca);
  add('Modelo: ', item.produtoModelo);
  add('Modelo: ', item.manual_modelo);
  add('Cor: ', item.manual_cor);
  add('IMEI: ', item.manual_imei);
  add('', item.manual_descricao);
  return parts.length > 0 ? parts.join(' | ') : undefined;
}

export async function buildSalePrintDocument(id: string): Promise<PrintDocument | null> {
  const venda = (await findAfterLoad<Venda>(vendasRepo, id, isValidVenda)) as (Venda & Record<string, unknown>) | null;
  if (!venda) return null;
  const company = await getPrintCompany();
  const cliente = await findCliente(venda.clienteId);

  const address = [
    present(venda.clienteEndereco) ? venda.clienteEndereco : cliente?.endereco,
    present(venda.clienteCidade) ? venda.clienteCidade : cliente?.cidade,
    present(venda.clienteEstado) ? venda.clienteEstado : cliente?.estado,
  ]
    .map(text)
    .filter((p) => p.trim() !== '')
    .join(', ');
  const itens: PrintItem[] = (Array.isArray(venda.itens) ? venda.itens : []).map((item) =>
    compact({
      nome: text(item?.produtoNome),
      quantidade: num(item?.quantidade),
      preco: num(item?.precoUnitario),
      marca: nonEmpty(item?.produtoMarca),
      modelo: nonEmpty(item?.produtoModelo),
      descricao: item ? describeSaleItem(item) : undefined,
    }),
  );
  const total = firstNumber(venda.total_liquido, venda.totalLiquido, venda.total_final, venda.total) ?? 0;
  const gross = firstNumber(venda.total_bruto, venda.total) ?? total;
  const discount = num(venda.desconto);
  const forma = text(venda.formaPagamento);
  const count = present(venda.parcelas) ? num(venda.parcelas) : 1;
  const parcelas = (forma === 'credito' || forma === 'cartao') && total > 0 && count > 1 ? `${count}x de ${formatMoneyAscii(total / count)}` : '';
  const numero = nonEmpty(venda.numero_venda) ? `V-${text(venda.numero_venda)}` : formatNumeroVenda(venda.id);
  const telefone = present(venda.clienteTelefone) ? text(venda.clienteTelefone) : cliente?.telefone;
  const customerAddress = address === '' ? undefined : address;

  const printData: PrintData = compact({
    tipo: 'venda',
    numero,
    clienteNome: venda.clienteNome,
    clienteTelefone: telefone,
    clienteEndereco: customerAddress,
    data: venda.data,
    itens,
    valorTotal: total,
    valorBruto: gross,
    desconto: discount,
    formaPagamento: venda.formaPagamento,
    parcelas,
    cpfCnpj: nonEmpty(cliente?.cpfCnpj) ?? nonEmpty(cliente?.cpf),
    garantia: guaranteeText(venda.warranty_months),
    termosGarantia: trimmedNonEmpty(venda.warranty_terms),
    observacoes: nonEmpty(venda.observacoes),
  });
  const thermalModel = model('sale', DOCUMENT_TEXTS.titles.sale, numero, venda.data, company, {
    customerName: nonEmpty(venda.clienteNome),
    customerPhone: telefone,
    customerAddress,
    items: itens.map((item) =>
      compact({ label: item.nome, quantity: item.quantidade, unitPrice: item.preco, total: item.preco * item.quantidade, note: item.descricao }),
    ),
    subtotal: gross,
    discount: discount > 0 ? discount : undefined,
    total,
    paymentLabel: upper(venda.formaPagamento),
    installmentsLabel: parcelas === '' ? undefined : parcelas,
    notes: notes(venda.observacoes, venda.warranty_terms),
  });
  return { printData, thermalModel };
}

async function buildReceiptPrintDocument(id: string): Promise<PrintDocument | null> {
  const recibo = listarRecibos().find((r) => r.id === id);
  if (!recibo) return null;
  const company = await getPrintCompany();
  const cliente = await findCliente(recibo.clienteId);
  const telefone = nonEmpty(cliente?.telefone) ?? recibo.clienteTelefone;
  const address = clienteAddress(cliente);
  const numero = text(recibo.numero);
  const printData: PrintData = compact({
    tipo: 'recibo',
    numero,
    clienteNome: recibo.clienteNome,
    clienteTelefone: telefone,
    clienteEndereco: address,
    data: recibo.data,
    descricao: recibo.descricao,
    tipoRecibo: recibo.tipo,
    valorTotal: num(recibo.valor),
    formaPagamento: recibo.formaPagamento,
    observacoes: recibo.observacoes,
  });
  const thermalModel = model('receipt', DOCUMENT_TEXTS.titles.receipt, numero, recibo.data, company, {
    customerName: nonEmpty(recibo.clienteNome),
    customerPhone: telefone,
    customerAddress: address,
    items: [{ label: text(recibo.descricao), total: num(recibo.valor) }],
    total: num(recibo.valor),
    paymentLabel: upper(recibo.formaPagamento),
    notes: notes(recibo.observacoes),
  });
  return { printData, thermalModel };
}

async function buildServiceOrderPrintDocument(id: string): Promise<PrintDocument | null> {
  const ordem = await findAfterLoad<OrdemServico>(ordensRepo, id, isValidOrdemServico);
  if (!ordem) return null;
  const company = await getPrintCompany();
  const cliente = await findCliente(ordem.clienteId);
  const servico = num(ordem.valorServico);
  const pecas = num(ordem.valorPecas);
  const total = [num(ordem.total_bruto), num(ordem.valorTotal)].find((v) => v !== 0) ?? servico + pecas;
  const items: ThermalReceiptItem[] = [];
  if (servico > 0) items.push({ label: DOCUMENT_TEXTS.serviceItem, total: servico });
  if (pecas > 0) items.push({ label: DOCUMENT_TEXTS.partsItem, total: pecas });
  if (items.length === 0) items.push({ label: nonEmpty(ordem.equipamento) ?? DOCUMENT_TEXTS.serviceOrderItem, total });
  const telefone = nonEmpty(ordem.clienteTelefone) ?? cliente?.telefone;
  const address = clienteAddress(cliente);
  const numero = text(ordem.numero);
  const printData: PrintData = compact({
    tipo: 'ordem-servico',
    numero,
    clienteNome: ordem.clienteNome,
    clienteTelefone: telefone,
    clienteEndereco: address,
    data: ordem.dataAbertura,
    equipamento: ordem.equipamento,
    marca: ordem.marca,
    modelo: ordem.modelo,
    cor: ordem.cor,
    garantia: guaranteeText(ordem.warranty_months),
    defeito: ordem.defeito,
    reparo: nonEmpty(ordem.laudoTecnico),
    situacao: ordem.situacao,
    tecnico: ordem.tecnico,
    dataConclusao: ordem.dataConclusao,
    valorServico: ordem.valorServico,
    valorPecas: ordem.valorPecas,
    valorTotal: total,
    valorBruto: total,
    formaPagamento: ordem.formaPagamento,
    parcelas: present(ordem.parcelas) && ordem.parcelas !== ('' as unknown) ? `${text(ordem.parcelas)}x` : undefined,
    observacoes: ordem.observacoes,
    termosGarantia: nonEmpty(ordem.warranty_terms_snapshot),
    acessorios: Array.isArray(ordem.acessorios) ? ordem.acessorios.map(text) : [],
    laudoTecnico: nonEmpty(ordem.laudoTecnico),
  });
  const thermalModel = model('service-order', DOCUMENT_TEXTS.titles.serviceOrder, numero, ordem.dataAbertura, company, {
    customerName: nonEmpty(ordem.clienteNome),
    customerPhone: telefone,
    customerAddress: address,
    items,
    total,
    paymentLabel: upper(ordem.formaPagamento),
    notes: notes(ordem.defeito, ordem.laudoTecnico, ordem.observacoes, ordem.warranty_terms_snapshot),
  });
  return { printData, thermalModel };
}

async function buildChecklistPrintDocument(id: string): Promise<PrintDocument | null> {
  const ordem = await findAfterLoad<OrdemServico>(ordensRepo, id, isValidOrdemServico);
  if (!ordem) return null;
  const company = await getPrintCompany();
  const cliente = await findCliente(ordem.clienteId);
  const acessorios = (Array.isArray(ordem.acessorios) ? ordem.acessorios : []).map(text).filter((a) => a.trim() !== '');
  const T = DOCUMENT_TEXTS;
  const checklistNotes: string[] = [];
  const addNote = (label: string, value: unknown) => {
    if (nonEmpty(value) !== undefined) checklistNotes.push(label + text(value));
  };
  addNote('Equipamento: ', ordem.equipamento);
  addNote('Marca: ', ordem.marca);
  addNote('Modelo: ', ordem.modelo);
  addNote('Cor: ', ordem.cor);
  addNote('Defeito: ', ordem.defeito);
  addNote('Senha: ', ordem.senhaCliente);
  if (nonEmpty(ordem.senhaPadrao) !== undefined) checklistNotes.push(T.patternGiven);
  checklistNotes.push(acessorios.length > 0 ? T.accessories + acessorios.join(', ') : T.noAccessories);

  const telefone = nonEmpty(ordem.clienteTelefone) ?? cliente?.telefone;
  const address = clienteAddress(cliente);
  const numero = text(ordem.numero);
  const device = [ordem.marca, ordem.modelo, ordem.cor].map(text).filter((p) => p.trim() !== '');
  const printData: PrintData = compact({
    tipo: 'checklist',
    numero,
    clienteNome: ordem.clienteNome,
    clienteTelefone: telefone,
    clienteEndereco: address,
    data: ordem.dataAbertura,
    equipamento: ordem.equipamento,
    marca: ordem.marca,
    modelo: ordem.modelo,
    cor: ordem.cor,
    defeito: ordem.defeito,
    senhaCliente: ordem.senhaCliente,
    senhaPadrao: ordem.senhaPadrao,
    acessorios,
  });
  const thermalModel = model('service-order-checklist', T.titles.checklist, numero, ordem.dataAbertura, company, {
    customerName: nonEmpty(ordem.clienteNome),
    customerPhone: telefone,
    customerAddress: address,
    items: [
      compact({
        label: nonEmpty(ordem.equipamento) ?? T.equipmentPending,
        total: 0,
        note: device.length > 0 ? device.join(' | ') : undefined,
      }),
    ],
    total: 0,
    checklistPassword: nonEmpty(ordem.senhaCliente),
    checklistPattern: nonEmpty(ordem.senhaPadrao),
    notes: checklistNotes,
  });
  return { printData, thermalModel };
}

async function buildChargePrintDocument(id: string): Promise<PrintDocument | null> {
  // The receivables page reads windows: neither its collection nor the
  // customers are loaded, so both are read by id.
  const cobranca = await lerCobrancaPorId(id);
  if (!cobranca) return null;
  const company = await getPrintCompany();
  const cliente = await findCliente(cobranca.clienteId);
  const T = DOCUMENT_TEXTS;
  const paid = cobranca.status === 'paga';
  const date = paid && nonEmpty(cobranca.dataPagamento) !== undefined ? cobranca.dataPagamento : cobranca.dataCriacao;
  const chargeNotes = notes(
    paid
      ? T.chargePaidOn + formatDateLabel(nonEmpty(cobranca.dataPagamento) ?? cobranca.dataCriacao)
      : T.chargeDue + formatDateLabel(cobranca.vencimento),
    cobranca.observacoes,
  );
  const numero = formatNumeroCobranca(cobranca.id);
  const address = clienteAddress(cliente);
  const printData: PrintData = compact({
    tipo: 'comprovante',
    numero,
    clienteNome: cobranca.clienteNome,
    clienteTelefone: cliente?.telefone,
    clienteEndereco: address,
    data: date,
    descricao: cobranca.descricao,
    valorTotal: num(cobranca.valor),
    formaPagamento: cobranca.formaPagamento,
    observacoes: chargeNotes.join(' | '),
  });
  const note = paid
    ? T.chargePayment + (nonEmpty(cobranca.formaPagamento) ?? T.chargeNoPayment).toUpperCase()
    : T.chargeStatus + (nonEmpty(cobranca.status) ?? T.chargePending).toUpperCase();
  const thermalModel = model('charge', paid ? T.titles.chargePaid : T.titles.chargeOpen, numero, date, company, {
    customerName: nonEmpty(cobranca.clienteNome),
    customerPhone: cliente?.telefone,
    customerAddress: address,
    items: [{ label: nonEmpty(cobranca.descricao) ?? T.chargeItem, total: num(cobranca.valor), note }],
    total: num(cobranca.valor),
    paymentLabel: upper(cobranca.formaPagamento),
    notes: chargeNotes,
  });
  return { printData, thermalModel };
}

function lastSix(id: string): string {
  return text(id).slice(-6).toUpperCase();
}

function deviceDetail(imei: unknown, descricao: unknown): string | undefined {
  const parts: string[] = [];
  if (nonEmpty(imei) !== undefined) parts.push(`IMEI: ${text(imei)}`);
  if (nonEmpty(descricao) !== undefined) parts.push(text(descricao));
  return parts.length > 0 ? parts.join(' | ') : undefined;
}

async function buildUsedPurchasePrintDocument(id: string): Promise<PrintDocument | null> {
  const usado = getUsado(id);
  if (!usado) return null;
  const company = await getPrintCompany();
  const vendedor = findPessoa(usado.vendedorId);
  const numero = `UC-${lastSix(usado.id)}`;
  const detail = deviceDetail(usado.imei, usado.descricao);
  const price = num(usado.valorCompra);
  const address = trimmedNonEmpty(vendedor?.endereco);
  const printData: PrintData = compact({
    tipo: 'comprovante',
    numero,
    clienteNome: vendedor?.nome,
    clienteTelefone: vendedor?.telefone,
    cpfCnpj: vendedor?.cpfCnpj,
    clienteEndereco: address,
    data: usado.created_at,
    itens: [compact({ nome: text(usado.titulo), quantidade: 1, preco: price, descricao: detail })],
    valorTotal: price,
    formaPagamento: DOCUMENT_TEXTS.usedPurchasePayment,
    termosCompra: trimmedNonEmpty(usado.termos_compra_snapshot),
    observacoes: trimmedNonEmpty(usado.descricao),
  });
  const thermalModel = model('used-purchase', DOCUMENT_TEXTS.titles.usedPurchase, numero, usado.created_at, company, {
    customerName: nonEmpty(vendedor?.nome),
    customerPhone: vendedor?.telefone,
    customerAddress: address,
    items: [compact({ label: text(usado.titulo), quantity: 1, unitPrice: price, total: price, note: detail })],
    total: price,
    paymentLabel: DOCUMENT_TEXTS.usedPurchasePayment,
    notes: notes(usado.termos_compra_snapshot, usado.descricao),
  });
  return { printData, thermalModel };
}

async function buildUsedSalePrintDocument(id: string): Promise<PrintDocument | null> {
  const venda = getVendaUsado(id);
  if (!venda) return null;
  const company = await getPrintCompany();
  const usado = present(venda.usadoId) ? getUsado(venda.usadoId) : null;
  const comprador = findPessoa(venda.compradorId);
  const numero = `UV-${lastSix(venda.id)}`;
  const detail = deviceDetail(usado?.imei, usado?.descricao);
  const price = num(venda.valorVenda);
  const buyer = nonEmpty(comprador?.nome) ?? DOCUMENT_TEXTS.usedSaleBuyer;
  const itemName = nonEmpty(usado?.titulo) ?? DOCUMENT_TEXTS.usedSaleItem;
  const address = trimmedNonEmpty(comprador?.endereco);
  const garantia = guaranteeText(venda.warranty_months);
  const printData: PrintData = compact({
    tipo: 'venda',
    numero,
    clienteNome: buyer,
    clienteTelefone: comprador?.telefone,
    cpfCnpj: comprador?.cpfCnpj,
    clienteEndereco: address,
    data: venda.dataVenda,
    itens: [compact({ nome: itemName, quantidade: 1, preco: price, descricao: detail })],
    valorTotal: price,
    formaPagamento: venda.formaPagamento,
    garantia,
    termosGarantia: trimmedNonEmpty(venda.warranty_terms),
    observacoes: trimmedNonEmpty(venda.observacoes),
  });
  const thermalModel = model('used-sale', DOCUMENT_TEXTS.titles.usedSale, numero, venda.dataVenda, company, {
    customerName: buyer,
    customerPhone: comprador?.telefone,
    customerAddress: address,
    items: [compact({ label: itemName, quantity: 1, unitPrice: price, total: price, note: detail })],
    total: price,
    paymentLabel: upper(venda.formaPagamento),
    notes: notes(garantia, venda.warranty_terms, venda.observacoes),
  });
  return { printData, thermalModel };
}

const TEST_DOCUMENT = {
  number: 'TESTE-001',
  customer: 'Cliente de teste',
  phone: '(11) 99999-0000',
  address: 'Rua Exemplo, 123',
  firstItem: 'Impressão térmica 58/80mm',
  secondItem: 'Teste de alinhamento',
  remarks: 'Cupom de teste para validar papel, fonte, logo e alinhamento.',
  firstNote: 'Valida largura e espaçamento',
  secondNote: 'Confere corte e centralização',
  readyNote: 'Se este cupom saiu correto, a impressora está pronta para uso.',
} as const;

async function buildTestPrintDocument(): Promise<PrintDocument> {
  const company = await getPrintCompany();
  const now = new Date().toISOString();
  const D = TEST_DOCUMENT;
  const printData: PrintData = {
    tipo: 'venda',
    numero: D.number,
    clienteNome: D.customer,
    clienteTelefone: D.phone,
    clienteEndereco: D.address,
    data: now,
    itens: [
      { nome: D.firstItem, quantidade: 1, preco: 25 },
      { nome: D.secondItem, quantidade: 1, preco: 0 },
    ],
    valorTotal: 25,
    valorBruto: 25,
    formaPagamento: 'dinheiro',
    observacoes: D.remarks,
  };
  const thermalModel = model('test', DOCUMENT_TEXTS.titles.test, D.number, now, company, {
    customerName: D.customer,
    customerPhone: D.phone,
    customerAddress: D.address,
    items: [
      { label: D.firstItem, quantity: 1, unitPrice: 25, total: 25, note: D.firstNote },
      { label: D.secondItem, quantity: 1, unitPrice: 0, total: 0, note: D.secondNote },
    ],
    subtotal: 25,
    total: 25,
    paymentLabel: 'DINHEIRO',
    notes: [D.readyNote],
  });
  return { printData, thermalModel };
}

export async function loadPrintDocument(type: PrintDocumentType | string, id: string): Promise<PrintDocument | null> {
  switch (type) {
    case 'sale':
      return buildSalePrintDocument(id);
    case 'receipt':
      return buildReceiptPrintDocument(id);
    case 'service-order':
      return buildServiceOrderPrintDocument(id);
    case 'service-order-checklist':
      return buildChecklistPrintDocument(id);
    case 'charge':
      return buildChargePrintDocument(id);
    case 'used-purchase':
      return buildUsedPurchasePrintDocument(id);
    case 'used-sale':
      return buildUsedSalePrintDocument(id);
    case 'test':
      return buildTestPrintDocument();
    default:
      return null;
  }
}
