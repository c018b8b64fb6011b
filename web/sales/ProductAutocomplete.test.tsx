// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { filtrarProdutosPicker, indexarProdutosPicker, ProductAutocomplete, PRODUCT_PICKER_TEXTS } from './ProductAutocomplete';
import type { Produto } from './types';

afterEach(cleanup);

const p = (id: string, extra: Partial<Produto> = {}): Produto => ({ id, nome: `Produto ${id}`, preco: 10, estoque: 1, ativo: true, ...extra });

const CATALOGO: Produto[] = [
  p('a', { nome: 'Capa iPhone', marca: 'Apple', modelo: '13', codigoBarras: '7891234567890', categoria: 'Capas' }),
  p('b', { nome: 'Película', descricao: 'Vidro temperado 9H' }),
  p('c', { nome: 'Carregador antigo', ativo: false }),
  p('d', { nome: 'Fone', estoque: 0 }),
  ...Array.from({ length: 10 }, (_, i) => p(`x${i}`, { nome: `Cabo USB ${i}`, categoria: 'Cabos' })),
];

describe('the product picker matches', () => {
  const index = indexarProdutosPicker(CATALOGO);
  it.each<[string, string[]]>([
    ['  APPLE ', ['a']],
    ['13', ['a']],
    ['7891234567890', ['a']],
    ['capas', ['a']],
    ['temperado', ['b']],
    ['x3', ['x3']],
    ['carregador', []],
    ['cabo', ['x0', 'x1', 'x2', 'x3', 'x4', 'x5', 'x6', 'x7']],
    ['', ['a', 'b', 'd', 'x0', 'x1', 'x2', 'x3', 'x4']],
  ])('"%s" → %j (inactive products never, at most 8)', (q, ids) => {
    expect(filtrarProdutosPicker(index, q).map((x) => x.id)).toEqual(ids);
  });
});

function Harness() {
  const [id, setId] = useState('');
  return (
    <>
      <ProductAutocomplete produtos={CATALOGO} value={id} onChange={(x) => setId(x.id)} placeholder="Buscar produto" />
      <output data-testid="chosen">{id}</output>
    </>
  );
}

describe('the product picker keys', () => {
  it('Enter takes the first option, ArrowDown moves the highlight, Escape restores the chosen name', () => {
    render(<Harness />);
    const input = screen.getByPlaceholderText('Buscar produto') as HTMLInputElement;
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: 'cabo' } });
    expect(screen.getByText(PRODUCT_PICKER_TEXTS.filtrar)).toBeTruthy();
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(screen.getByTestId('chosen').textContent).toBe('x0');
    expect(screen.getByText(PRODUCT_PICKER_TEXTS.selecionado)).toBeTruthy();

    fireEvent.change(input, { target: { value: 'cabo' } });
    fireEvent.keyDown(input, { key: 'ArrowDown' });
    fireEvent.keyDown(input, { key: 'ArrowDown' });
    fireEvent.keyDown(input, { key: 'ArrowUp' });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(screen.getByTestId('chosen').textContent).toBe('x1');

    fireEvent.change(input, { target: { value: 'pel' } });
    fireEvent.keyDown(input, { key: 'Escape' });
    expect(input.value).toBe('Cabo USB 1');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('offers a product without stock marked empty, and it can be chosen', () => {
    render(<Harness />);
    const input = screen.getByPlaceholderText('Buscar produto');
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: 'fone' } });
    const option = screen.getByRole('option');
    expect(option.className).toContain('sem-estoque');
    expect(option.textContent).toContain('Estoque: 0');
    fireEvent.click(option);
    expect(screen.getByTestId('chosen').textContent).toBe('d');
  });

  it('says how to sell an unregistered item when nothing matches', () => {
    render(<Harness />);
    const input = screen.getByPlaceholderText('Buscar produto');
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: 'zzz' } });
    expect(screen.getByText('Nenhum produto encontrado. Use “Item Manual” para venda avulsa.')).toBeTruthy();
  });
});
