// The used-device sale page's texts, warranty preference keys and receipt
// data, free of React so the tests reach them without a DOM.
import type { PrintData } from '../../printing/types';
import type { Pessoa, Usado, VendaUsado } from '../../shop/types';
import { pluralCount } from '../../format';
import { text } from './usados-shared';

export const WARRANTY_KEYS = {
  pinned: 'kestrova.venda_usados.warranty.pinned',
  months: 'kestrova.venda_usados.warranty.months',
  termsPinned: 'kestrova.venda_usados.warrantyTerms.pinned',
  termsText: 'kestrova.venda_usados.warrantyTerms.text',
} as const;

const ROTULOS_PAGAMENTO_USADO: Record<string, string> = {
  dinheiro: 'DINHEIRO',
  pix: 'PIX',
  debito: 'DÉBITO',
  credito: 'CRÉDITO',
  boleto: 'BOLETO',
  outro: 'OUTRO',
};

export const VENDA_USADOS_TEXTS = {
  valorInvalido: 'Informe um valor de venda válido',
  selecioneEstoque: 'Selecione um item em estoque ou escolha “Avulso”',
  informeModelo: 'Informe o modelo/título do item avulso',
  erroRegistrar: 'Erro ao registrar venda',
  sucesso: 'Venda registrada com sucesso!',
  erroConfirmar: 'Erro ao confirmar venda',
  excluida: '✅ Venda excluída e estornada! Item retornado ao estoque.',
  erroExcluir: '❌ Erro ao excluir venda',
  fixados: '✅ Termos de garantia fixados como padrão',
  desafixados: '✅ Termos de garantia desafixados',
  salvos: '✅ Termos de garantia salvos',
  falhaTermos: 'Falha ao salvar termos de garantia',
} as const;

export const AVULSO_OPTION = '__avulso__';

export const clampMonths = (n: unknown) => {
  const v = typeof n === 'number' && Number.isFinite(n) ? Math.trunc(n) : 0;
  return Math.min(12, Math.max(0, v));
};
export const mesesLabel = (n: number) => pluralCount(n, 'mês', 'meses');

interface CompradorFallback {
  nome?: string;
  telefone?: string;
  cpfCnpj?: string;
  endereco?: string;
}

export function buildVendaUsadoPrintData(venda: VendaUsado, usado: Usado | null, comprador: Pessoa | null, fallback?: CompradorFallback): PrintData {
  const pick = (k: 'telefone' | 'cpfCnpj' | 'endereco') => text(comprador?.[k]) || text(fallback?.[k]).trim() || undefined;
  const detalhe = [usado?.imei ? `IMEI: ${usado.imei}` : '', text(usado?.descricao)].filter(Boolean).join(' • ');
  const data: PrintData = {
    tipo: 'venda',
    numero: venda.id ? `US-${venda.id.slice(-6).toUpperCase()}` : 'USADO',
    data: venda.dataVenda || new Date().toISOString(),
    clienteNome: text(comprador?.nome) || text(fallback?.nome).trim() || 'Cliente',
    clienteTelefone: pick('telefone'),
    cpfCnpj: pick('cpfCnpj'),
    clienteEndereco: pick('endereco'),
    itens: [{ nome: text(usado?.titulo) || 'Item vendido', quantidade: 1, preco: venda.valorVenda, ...(detalhe ? { descricao: detalhe } : {}) }],
    valorTotal: venda.valorVenda,
    formaPagamento: ROTULOS_PAGAMENTO_USADO[venda.formaPagamento || 'dinheiro'] ?? String(venda.formaPagamento).toUpperCase(),
  };
  const meses = typeof venda.warranty_months === 'number' ? venda.warranty_months : 0;
  if (meses > 0) data.garantia = mesesLabel(meses);
  const termos = text(venda.warranty_terms).trim();
  if (termos) data.termosGarantia = termos;
  const obs = text(venda.observacoes).trim();
  if (obs) data.observacoes = obs;
  return data;
}

// Local midnight of today, as the "Hoje" card counts from it.
function inicioDeHoje(): number {
  const d = new Date();
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

export interface Ultima {
  id: string;
  printData: PrintData;
}

// Today's takings and the mean sale, over the sales listed.
export function resumoVendasUsados(vendas: readonly VendaUsado[]) {
  const inicio = inicioDeHoje();
  const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  const total = vendas.reduce((s, v) => s + num(v.valorVenda), 0);
  const hoje = vendas.filter((v) => new Date(text(v.dataVenda)).getTime() >= inicio).reduce((s, v) => s + num(v.valorVenda), 0);
  return { hoje, media: vendas.length ? total / vendas.length : 0 };
}
