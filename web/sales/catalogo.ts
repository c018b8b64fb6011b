// What the products and stock pages decide, without a DOM: the product form
// (typing filters, checks in order, the record it sends), the bar-code
// suggestion, the fast view's box, and the stock page's levels and typed
// adjustment. The lists, searches and counts are the host's
// (janela-produtos.ts).
//
// Easy to get wrong:
// - the stock field is read as a whole number the way the form always read
//   it: "2.5" passes and is saved as 2;
// - an empty optional field is sent absent on create; on an edit the page
//   sends it as a key without a value, so that clearing it really clears it;
// - "Baixo" on a card covers negative stock, but the low-stock count and
//   filter take only stock above 0 (a negative stock is counted in neither,
//   janela-produtos.ts).
import type { Produto, ProdutoInput } from './types';
import { LIMITE_DINHEIRO, LIMITE_QUANTIDADE, lerNumero, NUMERO_TEXTS, type LimitesNumero } from '../format';

export const PRODUTO_FORM_TEXTS = {
  nomeObrigatorio: 'Nome do produto é obrigatório',
  precoInvalido: 'Preço inválido. Deve ser um número maior ou igual a zero',
  custoInvalido: 'Custo inválido. Deve ser um número maior ou igual a zero',
  estoqueInvalido: 'Estoque inválido. Deve ser um número inteiro maior ou igual a zero',
  codigoInvalido: 'Código de barras inválido. Deve ter 8, 12 ou 13 dígitos',
} as const;

type ProdutoStatusTexto = 'Ativo' | 'Inativo';

export interface ProdutoForm {
  nome: string;
  marca: string;
  modelo: string;
  descricao: string;
  preco: string;
  custo: string;
  estoque: string;
  codigoBarras: string;
  categoria: string;
  fotoDataUrl: string;
  ativo: ProdutoStatusTexto;
}

export const PRODUTO_FORM_VAZIO: ProdutoForm = {
  nome: '',
  marca: '',
  modelo: '',
  descricao: '',
  preco: '',
  custo: '',
  estoque: '',
  codigoBarras: '',
  categoria: '',
  fotoDataUrl: '',
  ativo: 'Ativo',
};

const CODIGO_BARRAS_MAX = 13;
const CODIGO_BARRAS_TAMANHOS = [8, 12, 13];

// ----------------------------------------------------------- typing filters

/**
 * Money fields take only "" or a decimal at least 0 while typing (the field
 * is a text field: a number field hands over "" for "1e", and what was
 * typed around it is lost). Past the limit the save says so.
 */
export function aceitaValorDigitado(texto: string): boolean {
  if (texto === '') return true;
  return /^\d*[.,]?\d*$/.test(texto) && texto !== '.' && texto !== ',';
}

/** The stock field takes only "" or a whole number at least 0, read as the save reads it. */
export function aceitaEstoqueDigitado(texto: string): boolean {
  if (texto === '') return true;
  return /^\d+(\.\d*)?$/.test(texto);
}

export function digitosCodigoBarras(texto: string): string {
  return texto.replace(/\D/g, '').slice(0, CODIGO_BARRAS_MAX);
}

// ------------------------------------------------------------------ saving

function lerDecimal(texto: string): number | null {
  const lido = lerNumero(texto, LIMITE_DINHEIRO);
  return lido.ok ? lido.valor : null;
}

// The stock as saved: the whole part of what was typed ("3.7" is 3).
function lerInteiro(texto: string): number | null {
  const lido = lerNumero(texto, { ...LIMITE_QUANTIDADE, inteiro: false });
  return lido.ok ? Math.trunc(lido.valor) : null;
}

// A refusal names the field and, past a limit, the limit.
function motivoDoCampo(texto: string, limites: LimitesNumero, invalido: string): string | null {
  const lido = lerNumero(texto, limites);
  if (lido.ok) return null;
  // below zero the field's own text says it all; past the top, name the limit
  if (lido.motivo === NUMERO_TEXTS.invalido || texto.trim().startsWith('-')) return invalido;
  return `${invalido}. ${lido.motivo}`;
}

/** The first failing check's message, in the form's order, or null. */
export function validarProdutoForm(form: ProdutoForm): string | null {
  if (form.nome.trim() === '') return PRODUTO_FORM_TEXTS.nomeObrigatorio;
  const preco = motivoDoCampo(form.preco, LIMITE_DINHEIRO, PRODUTO_FORM_TEXTS.precoInvalido);
  if (preco) return preco;
  if (form.custo.trim() !== '') {
    const custo = motivoDoCampo(form.custo, LIMITE_DINHEIRO, PRODUTO_FORM_TEXTS.custoInvalido);
    if (custo) return custo;
  }
  const estoque = motivoDoCampo(form.estoque, { ...LIMITE_QUANTIDADE, inteiro: false }, PRODUTO_FORM_TEXTS.estoqueInvalido);
  if (estoque) return estoque;
  const codigo = form.codigoBarras.replace(/\D/g, '');
  if (form.codigoBarras.trim() !== '' && !CODIGO_BARRAS_TAMANHOS.includes(codigo.length)) return PRODUTO_FORM_TEXTS.codigoInvalido;
  return null;
}

const CAMPOS_TEXTO_OPCIONAIS = ['marca', 'modelo', 'descricao', 'categoria'] as const;

/**
 * The record a valid form sends to `criarProduto`: empty optional fields are
 * absent. Call only after `validarProdutoForm` answered null.
 */
export function montarProduto(form: ProdutoForm): ProdutoInput {
  const dados: ProdutoInput = {
    nome: form.nome.trim(),
    preco: lerDecimal(form.preco) ?? 0,
    estoque: lerInteiro(form.estoque) ?? 0,
    ativo: form.ativo === 'Ativo',
  };
  for (const campo of CAMPOS_TEXTO_OPCIONAIS) {
    const v = form[campo].trim();
    if (v !== '') dados[campo] = v;
  }
  const custo = lerDecimal(form.custo);
  if (custo !== null) dados.custo = custo;
  const codigo = form.codigoBarras.replace(/\D/g, '');
  if (codigo !== '') dados.codigoBarras = codigo;
  if (form.fotoDataUrl !== '') dados.fotoDataUrl = form.fotoDataUrl;
  return dados;
}

const CAMPOS_LIMPAVEIS = [...CAMPOS_TEXTO_OPCIONAIS, 'codigoBarras', 'custo', 'fotoDataUrl'] as const;

/**
 * The patch of an edit: as `montarProduto`, with every cleared optional field
 * present without a value, so that `atualizarProduto` removes it instead of
 * keeping what was stored.
 */
export function montarPatchProduto(form: ProdutoForm): ProdutoInput {
  const dados = montarProduto(form);
  for (const campo of CAMPOS_LIMPAVEIS) {
    if (!Object.prototype.hasOwnProperty.call(dados, campo)) dados[campo] = undefined;
  }
  return dados;
}

function texto(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

function numeroTexto(v: unknown): string {
  return typeof v === 'number' && Number.isFinite(v) ? String(v) : '';
}

/** The form of an edit: the photo only when it is a data URL. */
export function produtoParaForm(p: Produto): ProdutoForm {
  const foto = texto(p.fotoDataUrl);
  return {
    nome: texto(p.nome),
    marca: texto(p.marca),
    modelo: texto(p.modelo),
    descricao: texto(p.descricao),
    preco: numeroTexto(p.preco),
    custo: numeroTexto(p.custo),
    estoque: numeroTexto(p.estoque),
    codigoBarras: texto(p.codigoBarras),
    categoria: texto(p.categoria),
    fotoDataUrl: foto.startsWith('data:') ? foto : '',
    ativo: p.ativo === false ? 'Inativo' : 'Ativo',
  };
}

export function temFotoValida(p: Pick<Produto, 'fotoDataUrl'>): boolean {
  return typeof p.fotoDataUrl === 'string' && p.fotoDataUrl.startsWith('data:image/');
}

// ------------------------------------------------------- bar-code suggestion

const SUGESTAO_MIN_DIGITOS = 8;

/**
 * A new product's form whose name is still empty, filled from the first
 * product with the same bar-code digits: the typed bar code stays, and a form
 * value stays where the product has none. Null when nothing applies.
 */
export function sugerirPorCodigo(form: ProdutoForm, produtos: readonly Produto[]): ProdutoForm | null {
  const digitos = form.codigoBarras.replace(/\D/g, '');
  if (digitos.length < SUGESTAO_MIN_DIGITOS || form.nome.trim() !== '') return null;
  const achado = produtos.find((p) => texto(p.codigoBarras).replace(/\D/g, '') === digitos);
  if (!achado) return null;
  const de = produtoParaForm(achado);
  const ou = (a: string, b: string) => (a !== '' ? a : b);
  return {
    ...form,
    nome: ou(de.nome, form.nome),
    descricao: ou(de.descricao, form.descricao),
    marca: ou(de.marca, form.marca),
    modelo: ou(de.modelo, form.modelo),
    preco: ou(de.preco, form.preco),
    custo: ou(de.custo, form.custo),
    categoria: ou(de.categoria, form.categoria),
  };
}

// -------------------------------------------------------------- catalogue

export type FiltroStatusProduto = 'todos' | 'ativos' | 'inativos';

// Fast view's box: the window height − 320, kept between 360 and 760.
export const LINHA_RAPIDA_PX = 64;
export const OVERSCAN_RAPIDO = 8;
export function alturaModoRapido(alturaJanela: number | null | undefined): number {
  if (typeof alturaJanela !== 'number' || !Number.isFinite(alturaJanela) || alturaJanela <= 0) return 520;
  return Math.min(760, Math.max(360, alturaJanela - 320));
}

// ------------------------------------------------------------------ stock

export type FiltroEstoque = 'todos' | 'baixo' | 'zerado';
type NivelEstoque = 'Zerado' | 'Baixo' | 'OK';

const ESTOQUE_BAIXO_LIMITE = 10;

export function nivelEstoque(estoque: number): NivelEstoque {
  if (estoque === 0) return 'Zerado';
  if (estoque < ESTOQUE_BAIXO_LIMITE) return 'Baixo';
  return 'OK';
}

export const ESTOQUE_TEXTS = {
  vazio: '⚠️ Digite o novo valor de estoque antes de atualizar.',
  negativo: '⚠️ Estoque não pode ser negativo.',
  invalido: (motivo: string) => `⚠️ Estoque inválido. ${motivo}`,
  falha: '❌ Falha ao salvar estoque.',
  erroCarregar: 'Erro ao carregar estoque.',
} as const;

type LeituraEstoque = { ok: true; estoque: number } | { ok: false; aviso: string };

/** The typed new stock: empty, negative, unreadable and past the limit warn; decimals are cut. */
export function lerNovoEstoque(digitado: string): LeituraEstoque {
  if (digitado.trim() === '') return { ok: false, aviso: ESTOQUE_TEXTS.vazio };
  const limites = { ...LIMITE_QUANTIDADE, inteiro: false };
  const lido = lerNumero(digitado, limites);
  if (lido.ok) return { ok: true, estoque: Math.trunc(lido.valor) };
  const semSinal = digitado.trim().replace(/^-/, '');
  if (semSinal !== digitado.trim() && lerNumero(semSinal, limites).ok) return { ok: false, aviso: ESTOQUE_TEXTS.negativo };
  return { ok: false, aviso: ESTOQUE_TEXTS.invalido(lido.motivo) };
}
