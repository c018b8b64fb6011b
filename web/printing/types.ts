// The print records every renderer reads: the request a business page hands
// over, the document data (`PrintData`, ticket and HTML input) and the model
// of the thermal receipt on the print route.
import type { CompanyCache } from '../access';

export type PrintDocumentType = 'sale' | 'receipt' | 'service-order' | 'service-order-checklist' | 'charge' | 'used-purchase' | 'used-sale' | 'test';

type PaperWidth = '80' | '58';

export interface PrintRequest {
  type: PrintDocumentType;
  id: string;
  paperWidth?: PaperWidth;
  output?: 'silent' | 'preview';
  printerProfile?: string;
}

type PrintDataTipo = 'venda' | 'recibo' | 'ordem-servico' | 'checklist' | 'comprovante';

export interface PrintItem {
  nome: string;
  quantidade: number;
  preco: number;
  marca?: string;
  modelo?: string;
  descricao?: string;
}

// Every field but `tipo` is optional; renderers print only what is present.
export interface PrintData {
  tipo: PrintDataTipo | string;
  numero?: string;
  clienteNome?: string;
  clienteTelefone?: string;
  clienteEndereco?: string;
  cpfCnpj?: string;
  data?: string;
  hora?: string;
  itens?: PrintItem[];
  valorTotal?: number;
  valorBruto?: number;
  valorLiquido?: number;
  desconto?: number;
  taxaCartaoValor?: number;
  formaPagamento?: string;
  parcelas?: string;
  garantia?: string;
  termosGarantia?: string;
  termosCompra?: string;
  observacoes?: string;
  descricao?: string;
  tipoRecibo?: string;
  equipamento?: string;
  marca?: string;
  modelo?: string;
  cor?: string;
  defeito?: string;
  reparo?: string;
  laudoTecnico?: string;
  situacao?: string;
  tecnico?: string;
  dataPrevisao?: string;
  dataConclusao?: string;
  valorServico?: number;
  valorPecas?: number;
  acessorios?: string[];
  senhaCliente?: string;
  senhaPadrao?: string;
}

export interface ThermalReceiptItem {
  label: string;
  quantity?: number;
  unitPrice?: number;
  total: number;
  note?: string;
}

export interface ThermalReceiptModel {
  type: PrintDocumentType;
  title: string;
  documentNumber: string;
  dateLabel: string;
  customerName?: string;
  customerPhone?: string;
  customerAddress?: string;
  company: CompanyCache;
  items: ThermalReceiptItem[];
  subtotal?: number;
  discount?: number;
  total: number;
  paymentLabel?: string;
  installmentsLabel?: string;
  notes: string[];
  footerMessage: string;
  checklistPassword?: string;
  checklistPattern?: string;
}

export interface PrintDocument {
  printData: PrintData;
  thermalModel: ThermalReceiptModel;
}
