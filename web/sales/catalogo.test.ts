import { describe, expect, it } from 'vitest';
import {
  aceitaEstoqueDigitado,
  aceitaValorDigitado,
  alturaModoRapido,
  digitosCodigoBarras,
  lerNovoEstoque,
  montarPatchProduto,
  montarProduto,
  nivelEstoque,
  PRODUTO_FORM_TEXTS as T,
  PRODUTO_FORM_VAZIO,
  produtoParaForm,
  sugerirPorCodigo,
  validarProdutoForm,
  type ProdutoForm,
} from './catalogo';
import type { Produto } from './types';

const form = (extra: Partial<ProdutoForm>): ProdutoForm => ({ ...PRODUTO_FORM_VAZIO, nome: 'Capa', preco: '10', estoque: '1', ...extra });
const produto = (id: string, extra: Partial<Produto> = {}): Produto => ({ id, nome: id, preco: 10, estoque: 5, ativo: true, ...extra });

describe('the product form', () => {
  it.each<[string, Partial<ProdutoForm>, string | null]>([
    ['a blank name', { nome: '  ' }, T.nomeObrigatorio],
    ['an empty price', { preco: '' }, T.precoInvalido],
    ['a negative price', { preco: '-1' }, T.precoInvalido],
    ['a price of 0', { preco: '0' }, null],
    ['a cost of −1', { custo: '-1' }, T.custoInvalido],
    ['an unreadable cost', { custo: 'abc' }, T.custoInvalido],
    ['an empty stock', { estoque: '' }, T.estoqueInvalido],
    ['a negative stock', { estoque: '-2' }, T.estoqueInvalido],
    ['a stock of 0', { estoque: '0' }, null],
    ['a stock of 2.5', { estoque: '2.5' }, null],
    ['a bar code of 11 digits', { codigoBarras: '12345678901' }, T.codigoInvalido],
    ['a bar code of 12 digits', { codigoBarras: '123456789012' }, null],
    ['a bar code of 8 digits', { codigoBarras: '12345678' }, null],
    ['a bar code of 13 digits', { codigoBarras: '7891234567895' }, null],
    ['a blank name before a bad price', { nome: '', preco: '-1' }, T.nomeObrigatorio],
    ['a bad cost before a bad stock', { custo: '-1', estoque: '-1' }, T.custoInvalido],
    // Number() would take these as prices
    ['a price of 1e308', { preco: '1e308' }, T.precoInvalido],
    ['a price of Infinity', { preco: 'Infinity' }, T.precoInvalido],
    ['a price in hexadecimal', { preco: '0x10' }, T.precoInvalido],
    ['a price past the largest one', { preco: '100000000' }, `${T.precoInvalido}. O valor deve ficar entre 0,00 e 99.999.999,99.`],
    ['a stock past the largest one', { estoque: '10000000' }, `${T.estoqueInvalido}. O valor deve ficar entre 0 e 9.999.999.`],
    ['a price with a decimal comma', { preco: '19,90' }, null],
  ])('%s → %s', (_label, extra, message) => {
    expect(validarProdutoForm(form(extra))).toBe(message);
  });

  it('saves a stock of "2.5" as 2 and sends empty optional fields absent', () => {
    const dados = montarProduto(form({ nome: ' Capa ', estoque: '2.5', marca: '  ', preco: '19.9' }));
    expect(dados).toEqual({ nome: 'Capa', preco: 19.9, estoque: 2, ativo: true });
  });

  it('sends every typed field, "Inativo" as false', () => {
    const dados = montarProduto(
      form({
        marca: ' Samsung ',
        modelo: 'A15',
        descricao: 'azul',
        custo: '4.5',
        codigoBarras: '12345678',
        categoria: 'Capas',
        fotoDataUrl: 'data:image/jpeg;base64,AA',
        ativo: 'Inativo',
      }),
    );
    expect(dados).toEqual({
      nome: 'Capa',
      preco: 10,
      estoque: 1,
      ativo: false,
      marca: 'Samsung',
      modelo: 'A15',
      descricao: 'azul',
      custo: 4.5,
      codigoBarras: '12345678',
      categoria: 'Capas',
      fotoDataUrl: 'data:image/jpeg;base64,AA',
    });
  });

  it('an edit sends cleared optional fields as keys without a value, so they are removed', () => {
    const patch = montarPatchProduto(form({ marca: 'X' }));
    expect(patch.marca).toBe('X');
    for (const key of ['modelo', 'descricao', 'categoria', 'codigoBarras', 'custo', 'fotoDataUrl']) {
      expect(Object.prototype.hasOwnProperty.call(patch, key) && patch[key] === undefined).toBe(true);
    }
  });

  it('an edit takes the photo only when it is a data URL', () => {
    expect(produtoParaForm(produto('a', { fotoDataUrl: 'https://x/y.jpg' })).fotoDataUrl).toBe('');
    expect(produtoParaForm(produto('a', { fotoDataUrl: 'data:image/jpeg;base64,AA', custo: 3 }))).toMatchObject({
      fotoDataUrl: 'data:image/jpeg;base64,AA',
      custo: '3',
      preco: '10',
      estoque: '5',
      ativo: 'Ativo',
    });
  });

  it.each<[string, boolean, boolean]>([
    ['', true, true],
    ['12', true, true],
    ['12.5', true, true],
    ['12.', true, true],
    ['-1', false, false],
    ['abc', false, false],
    ['1,5', true, false],
    ['1e308', false, false],
  ])('typing %j: money %s, stock %s', (text, money, stock) => {
    expect(aceitaValorDigitado(text)).toBe(money);
    expect(aceitaEstoqueDigitado(text)).toBe(stock);
  });

  it('keeps only digits in the bar code, at most 13', () => {
    expect(digitosCodigoBarras('789-1234 5678 9512')).toBe('7891234567895');
  });
});

describe('the bar-code suggestion', () => {
  const known = produto('p1', { nome: 'Película', codigoBarras: '7891234567895', marca: 'Gorila', preco: 25, categoria: 'Películas' });

  it('fills a new form from the product with the same digits, keeping the typed code and values the product lacks', () => {
    const out = sugerirPorCodigo(form({ nome: '', codigoBarras: '7891234567895', modelo: 'A15', preco: '' }), [produto('x'), known]);
    expect(out).toMatchObject({
      nome: 'Película',
      marca: 'Gorila',
      modelo: 'A15',
      preco: '25',
      categoria: 'Películas',
      codigoBarras: '7891234567895',
    });
  });

  it.each<[string, Partial<ProdutoForm>]>([
    ['a typed name', { nome: 'Outro', codigoBarras: '7891234567895' }],
    ['fewer than 8 digits', { nome: '', codigoBarras: '7891234' }],
    ['an unknown code', { nome: '', codigoBarras: '12345678' }],
  ])('suggests nothing with %s', (_label, extra) => {
    expect(sugerirPorCodigo(form(extra), [known])).toBeNull();
  });
});

describe('the fast view', () => {
  it.each<[number | null, number]>([
    [null, 520],
    [0, 520],
    [500, 360],
    [900, 580],
    [1400, 760],
  ])('the fast view box for a window of %s px is %s px', (h, box) => {
    expect(alturaModoRapido(h)).toBe(box);
  });
});

describe('stock levels', () => {
  it.each<[number, string]>([
    [0, 'Zerado'],
    [-3, 'Baixo'],
    [9, 'Baixo'],
    [10, 'OK'],
  ])('a stock of %s is "%s"', (estoque, nivel) => {
    expect(nivelEstoque(estoque)).toBe(nivel);
  });

  it.each<[string, ReturnType<typeof lerNovoEstoque>]>([
    ['', { ok: false, aviso: '⚠️ Digite o novo valor de estoque antes de atualizar.' }],
    ['  ', { ok: false, aviso: '⚠️ Digite o novo valor de estoque antes de atualizar.' }],
    ['-1', { ok: false, aviso: '⚠️ Estoque não pode ser negativo.' }],
    ['abc', { ok: false, aviso: '⚠️ Estoque inválido. Digite somente algarismos, com vírgula ou ponto antes dos centavos.' }],
    ['1e308', { ok: false, aviso: '⚠️ Estoque inválido. Digite somente algarismos, com vírgula ou ponto antes dos centavos.' }],
    ['10000000', { ok: false, aviso: '⚠️ Estoque inválido. O valor deve ficar entre 0 e 9.999.999.' }],
    ['7.9', { ok: true, estoque: 7 }],
    ['0', { ok: true, estoque: 0 }],
  ])('a typed new stock %j reads as %j', (typed, result) => {
    expect(lerNovoEstoque(typed)).toEqual(result);
  });
});
