// The point-of-sale page's arithmetic and texts, kept apart from the React
// page so that the payload, the lines and a card's money block are plain
// functions: the sale form's lines and totals, what it hands criarVenda, the
// sales search, the methods' labels and the warranty preferences (the money
// block of a stored sale is in `venda-card-money.ts`).
//
// Easy to get wrong:
// - a fee row's fixed part never enters a sale: the form keeps only the
//   percentage, looked up for an amount of 100 (`boleto` as `outro`).
import { quemAge } from '../../access/acting';
import { calcularTaxaCartao } from '../../ledger/taxas';
import type { TotaisVenda } from '../../sales/types';
import type { DescontoTipo, FormaPagamentoVenda, ItemVenda, Produto, VendaInput } from '../../sales/types';
import { lerProduto } from '../../sales/janela-produtos';
import { formatMoney, LIMITE_DINHEIRO, LIMITE_QUANTIDADE, lerNumero } from '../../format';

export const VENDAS_PAGE_TEXTS = {
  semProdutosCadastrados: 'Cadastre produtos antes de adicionar itens à venda.',
  semItens: '❌ Adicione pelo menos um produto antes de finalizar a venda!',
  manualInvalido: '❌ Items manuais devem ter nome e preço válidos!',
  descontoMaior: '❌ O desconto não pode ser maior que o total da venda!',
  registrada: (liquido: number) => `💰 Venda de ${formatMoney(liquido)} registrada com sucesso! Veja o comprovante na lista abaixo.`,
  erroRegistrar: 'Erro ao registrar venda. Revise os dados e tente novamente.',
  erroInesperado: 'Erro inesperado ao registrar venda. Tente novamente.',
  clienteSelecionado: (nome: string, telefone: string) => `Cliente selecionado: ${nome} · ${telefone}`,
  clienteCriado: 'Cliente criado com sucesso!',
  erroCriarCliente: 'Erro ao criar cliente.',
  fixado: '📌 Fixado',
  removido: '📌 Removido',
  excluida: '✅ Venda excluída e estornada no fluxo de caixa!',
  erroExcluir: '❌ Erro ao excluir venda.',
  confirmarTitulo: '🔐 Confirmar Exclusão de Venda',
  confirmarMensagem: '⚠️ Esta ação irá excluir a venda e criar um estorno no fluxo de caixa. Digite a senha para confirmar:',
  naoSalvo: 'A venda tem dados não salvos. Deseja sair mesmo assim?',
  falhaCarregarTitulo: 'Não foi possível carregar Vendas',
  falhaCarregar: (msg: string) => `Falha ao carregar dados de vendas: ${msg}`,
  logFalhaCarregar: '[VendasPage] Falha ao carregar clientes/vendas:',
  logFalhaRecarregarVendas: '[VendasPage] Falha ao recarregar vendas:',
  vendedorPadrao: 'Usuário',
} as const;

// Methods the form offers, in its order, with their labels.
export const FORMAS_FORMULARIO: ReadonlyArray<[FormaPagamentoVenda, string]> = [
  ['dinheiro', 'Dinheiro'],
  ['pix', 'PIX'],
  ['debito', 'Débito'],
  ['credito', 'Cartão Crédito'],
  ['outro', 'Outro'],
];

// What the screen says for a stored method; older sales stored `cartao` and
// `boleto`, and an unknown value is shown as stored rather than hidden.
const ROTULOS_FORMA: Readonly<Record<string, string>> = Object.fromEntries([...FORMAS_FORMULARIO, ['cartao', 'Cartão'], ['boleto', 'Boleto']]);

export function rotuloFormaPagamento(forma: unknown): string {
  const valor = typeof forma === 'string' ? forma.trim() : '';
  return ROTULOS_FORMA[valor.toLowerCase()] ?? valor;
}

// ---------------------------------------------------------------------------
// Lines of the form

export type LinhaVenda = ItemVenda & { key: string };

let linhaSeq = 0;
const novaChave = () => `l${++linhaSeq}`;

export function linhaVazia(manual: boolean): LinhaVenda {
  return { key: novaChave(), produtoNome: '', quantidade: 1, precoUnitario: 0, subtotal: 0, isManual: manual };
}

// These read as the seller types, so a refusal is a neutral value and never
// a number nobody meant ("1e308", "Infinity", "0x10" are unreadable).

// Quantity: a whole number of at least 1 (decimals cut); 0, a negative,
// unreadable or past-the-limit entry is 1.
export function lerQuantidade(text: string): number {
  const lido = lerNumero(text, { ...LIMITE_QUANTIDADE, inteiro: false });
  const n = lido.ok ? Math.trunc(lido.valor) : 0;
  return n >= 1 ? n : 1;
}

// Unit price: above 0 within the money limit; anything else is 0.
export function lerPreco(text: string): number {
  const lido = lerNumero(text, LIMITE_DINHEIRO);
  return lido.ok && lido.valor > 0 ? lido.valor : 0;
}

// Discount as typed: 0 when empty or unreadable; a negative one goes on, for
// the sale service to refuse.
export function lerDesconto(text: string): number {
  const lido = lerNumero(text, { min: -LIMITE_DINHEIRO.max, max: LIMITE_DINHEIRO.max });
  return lido.ok ? lido.valor : 0;
}

function custoUnitarioDe(produto: Partial<Produto>): number {
  const u = produto.custo_unitario;
  if (typeof u === 'number' && Number.isFinite(u)) return u;
  const c = produto.custo;
  if (typeof c === 'number' && Number.isFinite(c)) return c;
  return 0;
}

// Subtotal and cost follow quantity and price; the cost only when the line has one.
export function recalcularLinha<L extends ItemVenda>(linha: L): L {
  const out: L = { ...linha, subtotal: linha.quantidade * linha.precoUnitario };
  if (typeof linha.custoUnitario === 'number') out.custoTotal = linha.quantidade * linha.custoUnitario;
  return out;
}

export function escolherProduto<L extends ItemVenda>(linha: L, produto: Produto): L {
  return recalcularLinha({
    ...linha,
    produtoId: produto.id,
    produtoNome: produto.nome,
    produtoMarca: produto.marca,
    produtoModelo: produto.modelo,
    precoUnitario: typeof produto.preco === 'number' ? produto.preco : 0,
    custoUnitario: custoUnitarioDe(produto),
  });
}

// A quick-sale tap: one more unit of the product's line, or a new line of 1.
export function adicionarUmaUnidade(linhas: readonly LinhaVenda[], produto: Produto): LinhaVenda[] {
  const i = linhas.findIndex((l) => !l.isManual && l.produtoId === produto.id);
  if (i >= 0) {
    return linhas.map((l, j) => (j === i ? recalcularLinha({ ...l, quantidade: l.quantidade + 1 }) : l));
  }
  return [...linhas, escolherProduto({ ...linhaVazia(false), quantidade: 1 }, produto)];
}

// The sale's lines as the service stores them: without the form's keys.
export function itensDaVenda(linhas: readonly LinhaVenda[]): ItemVenda[] {
  return linhas.map(({ key: _key, ...item }) => item);
}

/**
 * The lines with their product's name, brand and model as stored now (the
 * picker's copy may be older); price, cost and quantity stay as the summary
 * showed them. A line whose product is gone is left as it is: the sale
 * service refuses it.
 */
export function itensComProdutoAtual(itens: readonly ItemVenda[], atuais: ReadonlyMap<string, Produto>): ItemVenda[] {
  return itens.map((item) => {
    const p = item.isManual || !item.produtoId ? undefined : atuais.get(item.produtoId);
    return p ? { ...item, produtoNome: p.nome, produtoMarca: p.marca, produtoModelo: p.modelo } : item;
  });
}

/** The chosen products of the lines, each read by id as stored now. */
export async function lerProdutosDasLinhas(itens: readonly ItemVenda[]): Promise<Map<string, Produto>> {
  const ids = [...new Set(itens.filter((i) => !i.isManual && i.produtoId).map((i) => i.produtoId as string))];
  const lidos = await Promise.all(ids.map((id) => lerProduto(id)));
  const out = new Map<string, Produto>();
  lidos.forEach((p) => p && out.set(p.id, p));
  return out;
}

// Changing the method keeps the instalments only for credit.
export function parcelasAoMudarForma(forma: string, parcelas: number): number {
  return forma === 'credito' ? parcelas : 1;
}

// The percentage of the current method and instalments; `boleto` is looked
// up as `outro`, and the fixed part of the row is left out.
export function taxaPercentualDaForma(forma: string, parcelas: number, storeId: string): number {
  try {
    const f = forma === 'boleto' ? 'outro' : forma;
    const p = calcularTaxaCartao(100, f, parcelas, storeId).taxa_percentual;
    return Number.isFinite(p) ? p : 0;
  } catch {
    return 0;
  }
}

// ---------------------------------------------------------------------------
// The payload

interface ClienteDaVenda {
  id: string;
  nome?: string;
  telefone?: string;
  endereco?: string;
  cidade?: string;
  estado?: string;
}

export interface FormularioVenda {
  clienteId: string;
  formaPagamento: FormaPagamentoVenda;
  parcelas: number;
  desconto: string;
  descontoTipo: DescontoTipo;
  warranty_months: number;
  warranty_terms: string;
  observacoes: string;
}

export function vendedorAtual(): string {
  return quemAge(VENDAS_PAGE_TEXTS.vendedorPadrao);
}

export function montarPayloadVenda(args: {
  vendaId: string;
  form: FormularioVenda;
  cliente: ClienteDaVenda | null;
  itens: ItemVenda[];
  totais: TotaisVenda;
  taxaPercentual: number;
  vendedor: string;
}): VendaInput {
  const { form, cliente, totais } = args;
  const desconto = lerDesconto(form.desconto);
  const payload: VendaInput = {
    id: args.vendaId,
    vendedor: args.vendedor,
    itens: args.itens,
    total: totais.totalBruto,
    desconto_tipo: form.descontoTipo,
    total_final: totais.totalFinal,
    taxa_cartao_percentual: args.taxaPercentual,
    taxa_cartao_valor: totais.taxaValor,
    total_liquido: totais.totalLiquido,
    custo_total: totais.custoTotal,
    lucro_bruto: totais.lucroBruto,
    lucro_liquido: totais.lucroLiquido,
    formaPagamento: form.formaPagamento,
    parcelas: form.formaPagamento === 'credito' ? form.parcelas : 1,
  };
  if (form.clienteId) {
    payload.clienteId = form.clienteId;
    if (cliente) {
      const campos: Array<[keyof VendaInput, unknown]> = [
        ['clienteNome', cliente.nome],
        ['clienteTelefone', cliente.telefone],
        ['clienteEndereco', cliente.endereco],
        ['clienteCidade', cliente.cidade],
        ['clienteEstado', cliente.estado],
      ];
      for (const [k, v] of campos) if (typeof v === 'string') payload[k] = v;
    }
  }
  if (desconto !== 0) payload.desconto = desconto;
  if (form.warranty_months > 0) payload.warranty_months = form.warranty_months;
  const termos = form.warranty_terms.trim();
  if (termos) payload.warranty_terms = termos;
  if (form.observacoes.trim()) payload.observacoes = form.observacoes;
  return payload;
}

// ---------------------------------------------------------------------------
// Warranty preferences

interface GarantiaPrefKeys {
  pinned: string;
  months: string;
  termsPinned: string;
  terms: string;
}

export function garantiaPrefKeys(storeId: string | null | undefined): GarantiaPrefKeys {
  const store = storeId && storeId.trim() ? storeId : 'global';
  return {
    pinned: `kestrova-sale-warranty-pinned:${store}`,
    months: `kestrova-sale-warranty-months:${store}`,
    termsPinned: `kestrova-sale-warranty-terms-pinned:${store}`,
    terms: `kestrova-sale-warranty-terms:${store}`,
  };
}

export const prefVerdadeira = (v: string | null | undefined): boolean => v === '1' || v === 'true';

export function mesesGarantia(v: unknown): number {
  const n = typeof v === 'number' ? v : Number(v);
  if (!Number.isFinite(n)) return 0;
  return Math.min(12, Math.max(0, Math.trunc(n)));
}

export interface GarantiaPrefs {
  pinned: boolean;
  months: number;
  termsPinned: boolean;
  terms: string;
}

export const GARANTIA_SEM_PREFS: GarantiaPrefs = { pinned: false, months: 0, termsPinned: false, terms: '' };
