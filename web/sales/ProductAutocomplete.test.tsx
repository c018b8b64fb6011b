// @vitest-environment jsdom
// The sale form's product picker over the host's index (the Node double):
// a keystroke brings the active products the text finds, never an inactive
// one; the keys pick as a scanner and a seller expect.
import { cleanup, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshInstallation, signInAs } from '../test-support/access-fixtures';
import { produtosRepo } from '../data';
import { ProductAutocomplete, PRODUCT_PICKER_TEXTS } from './ProductAutocomplete';
import type { Produto } from './types';

// Real SQLite under a loaded machine: a wait may take seconds.
configure({ asyncUtilTimeout: 8000 });

let relogio = 0;
const p = (id: string, extra: Partial<Produto> = {}): Produto => {
  const at = new Date(Date.UTC(2026, 0, 1) + (relogio += 1000)).toISOString();
  return { id, nome: `Produto ${id}`, preco: 10, estoque: 1, ativo: true, created_at: at, updated_at: at, ...extra };
};

const CATALOGO: Produto[] = [
  p('a', { nome: 'Capa iPhone', marca: 'Apple', modelo: '13', codigoBarras: '7891234567890', categoria: 'Capas' }),
  p('b', { nome: 'Película 3D', descricao: 'Vidro temperado 9H' }),
  p('c', { nome: 'Carregador antigo', ativo: false }),
  p('d', { nome: 'Fone', estoque: 0 }),
  ...Array.from({ length: 10 }, (_, i) => p(`x${i}`, { nome: `Cabo USB ${i}`, categoria: 'Cabos' })),
];

beforeEach(async () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  await freshInstallation();
  signInAs('atendente');
  for (const x of await produtosRepo.listAsync()) await produtosRepo.remove(x.id);
  await produtosRepo.restoreMany(CATALOGO);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Harness({ inicial = '' }: { inicial?: string }) {
  const [id, setId] = useState(inicial);
  return (
    <>
      <ProductAutocomplete value={id} onChange={(x) => setId(x.id)} placeholder="Buscar produto" />
      <output data-testid="chosen">{id}</output>
    </>
  );
}

const opcoes = () => screen.queryAllByRole('option').map((o) => o.querySelector('.option-name')?.textContent);

describe('a keystroke in the product picker', () => {
  it.each<[string, string, string[]]>([
    ['a brand in capitals with blanks around', '  APPLE ', ['Capa iPhone']],
    ['a model', '13', ['Capa iPhone']],
    ['a whole bar code, as a scanner types it', '7891234567890', ['Capa iPhone']],
    ['a category', 'capas', ['Capa iPhone']],
    ['a word of the description', 'temperado', ['Película 3D']],
    ['a name without its accent', 'pelicula', ['Película 3D']],
    ['a name with an accent in capitals', 'PELÍCULA', ['Película 3D']],
    ['the name of an inactive product', 'carregador', []],
    ['a word of many products: at most 8', 'cabo', Array.from({ length: 8 }, (_, i) => `Cabo USB ${i}`)],
    ['nothing: the first 8 active products', '', ['Capa iPhone', 'Película 3D', 'Fone', ...Array.from({ length: 5 }, (_, i) => `Cabo USB ${i}`)]],
  ])('%s (%j) suggests %j', async (_, texto, nomes) => {
    render(<Harness />);
    const input = screen.getByPlaceholderText('Buscar produto');
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: texto } });
    if (nomes.length === 0) expect(await screen.findByText(PRODUCT_PICKER_TEXTS.semResultado)).toBeTruthy();
    else await waitFor(() => expect(opcoes()).toEqual(nomes));
    expect(screen.queryByText('Carregador antigo')).toBeNull();
  });
});

describe('the product picker keys', () => {
  it('Enter takes the first option, ArrowDown moves the highlight, Escape restores the chosen name', async () => {
    render(<Harness />);
    const input = screen.getByPlaceholderText('Buscar produto') as HTMLInputElement;
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: 'cabo' } });
    expect(await screen.findByText(PRODUCT_PICKER_TEXTS.filtrar)).toBeTruthy();
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(screen.getByTestId('chosen').textContent).toBe('x0');
    expect(screen.getByText(PRODUCT_PICKER_TEXTS.selecionado)).toBeTruthy();

    fireEvent.change(input, { target: { value: 'cabo usb' } });
    await waitFor(() => expect(opcoes()).toHaveLength(8));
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

  it('an Enter typed before the answer for its text picks from that answer, not from an older text', async () => {
    render(<Harness />);
    const input = screen.getByPlaceholderText('Buscar produto');
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: 'cabo' } });
    await waitFor(() => expect(opcoes()).toHaveLength(8));
    fireEvent.change(input, { target: { value: '7891234567890' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(screen.getByTestId('chosen').textContent).toBe('a'));
  });

  it('offers a product without stock marked empty, and it can be chosen', async () => {
    render(<Harness />);
    const input = screen.getByPlaceholderText('Buscar produto');
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: 'fone' } });
    const option = await screen.findByRole('option');
    expect(option.className).toContain('sem-estoque');
    expect(option.textContent).toContain('Estoque: 0');
    fireEvent.click(option);
    expect(screen.getByTestId('chosen').textContent).toBe('d');
  });

  it('a product handed in by id shows its stored name', async () => {
    render(<Harness inicial="b" />);
    const input = screen.getByPlaceholderText('Buscar produto') as HTMLInputElement;
    await waitFor(() => expect(input.value).toBe('Película 3D'));
    expect(screen.getByText(PRODUCT_PICKER_TEXTS.selecionado)).toBeTruthy();
  });
});
