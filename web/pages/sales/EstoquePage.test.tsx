// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshInstallation, signInAs } from '../../test-support/access-fixtures';
import { produtosRepo } from '../../data';
import { produtoDe } from '../../test-support/sales-fixtures';
import { criarProduto, listarProdutosAsync } from '../../sales/produtos';
import { attachToastReceiver } from '../../ui/toast';
import { EstoquePage } from './EstoquePage';

const SLOW = { timeout: 8000 };
let toasts: Array<[string, string]> = [];
let detach: () => void = () => {};

beforeEach(async () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  await freshInstallation();
  signInAs('tecnico');
  toasts = [];
  detach = attachToastReceiver((m, t) => toasts.push([m, t]));
  // Each test starts from its own catalogue.
  for (const p of await listarProdutosAsync()) await produtosRepo.remove(p.id);
});
afterEach(() => {
  cleanup();
  detach();
  vi.restoreAllMocks();
});

function renderPage() {
  return render(
    <MemoryRouter initialEntries={['/estoque']}>
      <EstoquePage />
    </MemoryRouter>,
  );
}

const count = (title: string) =>
  Array.from(document.querySelectorAll('.stat-card'))
    .find((c) => c.querySelector('.stat-title')?.textContent === title)
    ?.querySelector('.stat-value')?.textContent;
const names = () => Array.from(document.querySelectorAll('.estoque-card h3')).map((h) => h.textContent);
const card = (name: string) => screen.getByText(name, { selector: '.estoque-card h3' }).closest('.estoque-card')!;

describe('the stock page', () => {
  it('setting a stock of 0 moves the product into "Estoque Zerado" and to the top, with no toast', async () => {
    await criarProduto({ nome: 'Cabo', preco: 10, estoque: 3 });
    await criarProduto({ nome: 'Capa', preco: 1200.5, estoque: 12 });
    renderPage();
    await screen.findByText('Capa', { selector: '.estoque-card h3' }, SLOW);
    expect(names()).toEqual(['Cabo', 'Capa']);
    expect([count('Total de Produtos'), count('Estoque Baixo'), count('Estoque Zerado')]).toEqual(['2', '1', '0']);
    expect(card('Capa').textContent).toContain('R$\u00a01.200,50');
    expect(card('Capa').textContent).toContain('OK');

    const input = card('Capa').querySelector('input')!;
    fireEvent.change(input, { target: { value: '0' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(count('Estoque Zerado')).toBe('1'), SLOW);
    expect(names()).toEqual(['Capa', 'Cabo']);
    expect(card('Capa').textContent).toContain('Zerado');
    expect(card('Capa').textContent).toContain('Estoque Atual: 0 unidades');
    expect(toasts).toEqual([]);
    expect(card('Capa').querySelector('input')!.value).toBe('');

    fireEvent.click(screen.getByRole('button', { name: 'Estoque Zerado' }));
    await waitFor(() => expect(names()).toEqual(['Capa']), SLOW);
    expect(screen.getByText('Exibindo 1 de 2 produtos')).toBeTruthy();
    expect(screen.getByText('1 exibidos')).toBeTruthy();
  });

  it('marks a negative stock "Baixo" but counts it in neither level, and lists it under neither filter', async () => {
    await criarProduto({ nome: 'Fone', preco: 10, estoque: 5 });
    const neg = produtoDe(await criarProduto({ nome: 'Bateria', preco: 10, estoque: 1 }));
    await produtosRepo.upsert({ ...neg, estoque: -2 });
    renderPage();
    await screen.findByText('Bateria', { selector: '.estoque-card h3' }, SLOW);
    expect(card('Bateria').querySelector('.estoque-badge')!.textContent).toBe('Baixo');
    expect([count('Estoque Baixo'), count('Estoque Zerado')]).toEqual(['1', '0']);
    fireEvent.click(screen.getByRole('button', { name: 'Estoque Baixo' }));
    await waitFor(() => expect(names()).toEqual(['Fone']), SLOW);
    fireEvent.click(screen.getByRole('button', { name: 'Estoque Zerado' }));
    await waitFor(() => expect(screen.getByText('Nenhum item em estoque zerado.')).toBeTruthy(), SLOW);
  });

  it.each<[string, string, string]>([
    ['an empty input', '', '⚠️ Digite o novo valor de estoque antes de atualizar.'],
    ['a negative value', '-4', '⚠️ Estoque não pode ser negativo.'],
  ])('warns on %s and changes nothing', async (_label, typed, warning) => {
    const p = produtoDe(await criarProduto({ nome: 'Chip', preco: 5, estoque: 7 }));
    renderPage();
    await screen.findByText('Chip', { selector: '.estoque-card h3' }, SLOW);
    fireEvent.change(card('Chip').querySelector('input')!, { target: { value: typed } });
    fireEvent.click(screen.getByText('Salvar ajuste'));
    expect(toasts).toEqual([[warning, 'warning']]);
    expect((produtosRepo.getById(p.id) as unknown as { estoque: number }).estoque).toBe(7);
  });

  it('shows the error when the adjustment is not saved', async () => {
    await criarProduto({ nome: 'Película', preco: 5, estoque: 7 });
    renderPage();
    await screen.findByText('Película', { selector: '.estoque-card h3' }, SLOW);
    // the stock write fails inside its transaction
    const store = produtosRepo.localStore;
    const real = store.stageAdjust.bind(store);
    vi.spyOn(store, 'stageAdjust').mockImplementation((id, change) => ({
      ...real(id, change),
      apply: () => Promise.reject(new Error('disk I/O error')),
    }));
    fireEvent.change(card('Película').querySelector('input')!, { target: { value: '3' } });
    fireEvent.click(screen.getByText('Salvar ajuste'));
    await waitFor(() => expect(toasts).toEqual([['❌ Falha ao salvar estoque.', 'error']]), SLOW);
  });

  it('says which search is active and what an empty search shows', async () => {
    await criarProduto({ nome: 'Suporte', preco: 5, estoque: 20, categoria: 'Acessórios' });
    renderPage();
    await screen.findByText('Suporte', { selector: '.estoque-card h3' }, SLOW);
    expect(screen.getByText('Sem busca ativa')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Buscar produtos...'), { target: { value: 'xyz' } });
    await screen.findByText('Busca ativa para "xyz"', {}, SLOW);
    expect(screen.getByText('Nenhum produto corresponde à busca atual.')).toBeTruthy();
  });
});
