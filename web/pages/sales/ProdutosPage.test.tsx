// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshInstallation, signInAs } from '../../test-support/access-fixtures';
import { produtosRepo } from '../../data';
import { produtoDe } from '../../test-support/sales-fixtures';
import { criarProduto, getPinnedProductIds, listarProdutosAsync } from '../../sales/produtos';
import { attachToastReceiver } from '../../ui/toast';
import { FAST_MODE_KEY, ProdutosPage } from './ProdutosPage';

const SLOW = { timeout: 8000 };
let toasts: Array<[string, string]> = [];
let detach: () => void = () => {};

beforeEach(async () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  await freshInstallation();
  signInAs('atendente');
  toasts = [];
  detach = attachToastReceiver((m, t) => toasts.push([m, t]));
});
afterEach(() => {
  cleanup();
  detach();
  vi.restoreAllMocks();
});

function renderPage() {
  return render(
    <MemoryRouter initialEntries={['/produtos']}>
      <Routes>
        <Route path="/produtos" element={<ProdutosPage />} />
      </Routes>
    </MemoryRouter>,
  );
}

const field = (name: string) => document.querySelector<HTMLInputElement>(`#produto-form [name="${name}"]`)!;
const type = (name: string, value: string) => fireEvent.change(field(name), { target: { value } });

async function openNewForm() {
  fireEvent.click(screen.getAllByText('Novo produto')[0]);
  await waitFor(() => expect(document.querySelector('#produto-form')).not.toBeNull(), SLOW);
}

describe('the products page', () => {
  it('creates a product from the form: stock "2.5" saved as 2, empty optional fields absent, listed in the fast view', async () => {
    renderPage();
    await screen.findByText('Nenhum produto encontrado', {}, SLOW);
    expect(localStorage.getItem(FAST_MODE_KEY)).toBe('1');
    await openNewForm();
    type('nome', 'Carregador Turbo');
    type('preco', '79.9');
    type('custo', '');
    type('estoque', '2.5');
    fireEvent.click(screen.getByText('Criar'));
    await waitFor(() => expect(toasts).toContainEqual(['Produto criado com sucesso!', 'success']), SLOW);
    const saved = (await listarProdutosAsync()).find((p) => p.nome === 'Carregador Turbo')!;
    expect(saved).toMatchObject({ preco: 79.9, estoque: 2, ativo: true });
    for (const key of ['marca', 'modelo', 'descricao', 'custo', 'codigoBarras', 'categoria', 'fotoDataUrl']) expect(saved).not.toHaveProperty(key);
    expect(await screen.findByText('Carregador Turbo', {}, SLOW)).toBeTruthy();
    expect(screen.getByText('Preço: R$ 79,90')).toBeTruthy();
    expect(document.querySelector('#produto-form')).toBeNull();
  });

  it.each<[string, Record<string, string>, string]>([
    [
      'a bar code of 11 digits',
      { nome: 'Cabo', preco: '10', estoque: '1', codigoBarras: '12345678901' },
      'Código de barras inválido. Deve ter 8, 12 ou 13 dígitos',
    ],
    ['no price', { nome: 'Cabo', estoque: '1' }, 'Preço inválido. Deve ser um número maior ou igual a zero'],
    ['no stock', { nome: 'Cabo', preco: '10' }, 'Estoque inválido. Deve ser um número inteiro maior ou igual a zero'],
  ])('refuses %s with its toast and keeps the form open, saving nothing', async (_label, values, message) => {
    renderPage();
    await waitFor(() => expect(document.querySelector('.produtos-page')).not.toBeNull(), SLOW);
    const before = (await listarProdutosAsync()).length;
    await openNewForm();
    for (const [name, value] of Object.entries(values)) type(name, value);
    fireEvent.click(screen.getByText('Criar'));
    expect(toasts).toContainEqual([message, 'error']);
    expect(document.querySelector('#produto-form')).not.toBeNull();
    expect((await listarProdutosAsync()).length).toBe(before);
  });

  it('keeps the form open with the error toast when the write fails', async () => {
    renderPage();
    await waitFor(() => expect(document.querySelector('.produtos-page')).not.toBeNull(), SLOW);
    vi.spyOn(produtosRepo, 'upsert').mockResolvedValue(null);
    await openNewForm();
    type('nome', 'Falha');
    type('preco', '1');
    type('estoque', '1');
    fireEvent.click(screen.getByText('Criar'));
    await waitFor(() => expect(toasts).toContainEqual(['Erro ao criar produto. Verifique os dados e tente novamente.', 'error']), SLOW);
    expect(document.querySelector('#produto-form')).not.toBeNull();
  });

  it('suggests a known product from its bar code while the name is empty', async () => {
    await criarProduto({ nome: 'Película 3D', preco: 30, estoque: 4, codigoBarras: '7891234567895', marca: 'Gorila' });
    renderPage();
    await screen.findByText('Película 3D', {}, SLOW);
    await openNewForm();
    type('modelo', 'A15');
    type('codigoBarras', '789-1234567895');
    await waitFor(() => expect(toasts).toContainEqual(['Produto já existe! Dados sugeridos automaticamente.', 'info']), SLOW);
    expect(field('nome').value).toBe('Película 3D');
    expect(field('marca').value).toBe('Gorila');
    expect(field('modelo').value).toBe('A15');
    expect(field('codigoBarras').value).toBe('7891234567895');
  });

  it('clearing the brand of an edited product removes it from the record', async () => {
    const p = produtoDe(await criarProduto({ nome: 'Fone Editado', preco: 50, estoque: 3, marca: 'JBL', custo: 20 }));
    localStorage.setItem(FAST_MODE_KEY, '0');
    renderPage();
    await screen.findByText('Fone Editado', {}, SLOW);
    const card = screen.getByText('Fone Editado').closest('.produto-card')!;
    fireEvent.click(card.querySelector('[title="Editar produto"]')!);
    await waitFor(() => expect(field('marca').value).toBe('JBL'), SLOW);
    type('marca', '');
    type('custo', '');
    fireEvent.click(screen.getByText('Salvar'));
    await waitFor(() => expect(toasts).toContainEqual(['Produto atualizado com sucesso!', 'success']), SLOW);
    const stored = produtosRepo.getById(p.id) as Record<string, unknown>;
    expect(stored).not.toHaveProperty('marca');
    expect(stored.custo).toBeUndefined();
    expect(stored.preco).toBe(50);
  });

  it('deleting the last product empties the list instead of keeping it as an early empty reload would', async () => {
    signInAs('admin');
    for (const p of await listarProdutosAsync()) await produtosRepo.remove(p.id);
    await criarProduto({ nome: 'Único', preco: 5, estoque: 1 });
    vi.spyOn(globalThis, 'confirm').mockReturnValue(true);
    renderPage();
    await screen.findByText('Único', {}, SLOW);
    fireEvent.click(screen.getByText('Excluir'));
    await waitFor(() => expect(toasts).toContainEqual(['Produto excluído com sucesso!', 'success']), SLOW);
    await screen.findByText('Nenhum produto encontrado', {}, SLOW);
    await new Promise((r) => setTimeout(r, 600));
    expect(screen.queryByText('Único')).toBeNull();
  });

  it('pins and unpins a product with its toasts', async () => {
    const p = produtoDe(await criarProduto({ nome: 'Capa Fixa', preco: 15, estoque: 9 }));
    renderPage();
    await screen.findByText('Capa Fixa', {}, SLOW);
    const row = screen.getByText('Capa Fixa').closest('.produto-linha')!;
    fireEvent.click(row.querySelector('[title="Fixar"]')!);
    expect(toasts).toContainEqual(['📌 Produto fixado para venda rápida', 'success']);
    expect(getPinnedProductIds()).toContain(p.id);
    await waitFor(() => expect(row.querySelector('[title="Desfixar"]')).not.toBeNull(), SLOW);
    fireEvent.click(row.querySelector('[title="Desfixar"]')!);
    expect(toasts).toContainEqual(['📌 Produto removido dos fixados', 'success']);
    expect(getPinnedProductIds()).not.toContain(p.id);
  });

  it('builds only the visible rows of a catalogue of 150 in the fast view, and cards of 8 in the normal view', async () => {
    const now = new Date().toISOString();
    for (let i = 0; i < 150; i += 1) {
      await produtosRepo.upsert({ id: `bulk-${i}`, nome: `Item ${String(i).padStart(3, '0')}`, preco: 1, estoque: i, ativo: true, created_at: now });
    }
    renderPage();
    await screen.findByText('Item 000', {}, SLOW);
    const rows = document.querySelectorAll('.produtos-rapido [role="listitem"]');
    expect(rows.length).toBeGreaterThan(0);
    expect(rows.length).toBeLessThanOrEqual(Math.ceil(760 / 64) + 8);
    fireEvent.click(screen.getByRole('radio', { name: 'Normal' }));
    await waitFor(() => expect(document.querySelectorAll('.produto-card')).toHaveLength(8), SLOW);
    expect(localStorage.getItem(FAST_MODE_KEY)).toBe('0');
  });

  it('the fast view scrolled far down shows the rows there, read as they come into sight', async () => {
    const base = Date.UTC(2026, 0, 1);
    for (let i = 0; i < 150; i += 1) {
      const at = new Date(base + i * 1000).toISOString();
      await produtosRepo.upsert({ id: `bulk-${i}`, nome: `Item ${String(i).padStart(3, '0')}`, preco: 1, estoque: i, ativo: true, created_at: at });
    }
    renderPage();
    await screen.findByText('Item 000', {}, SLOW);
    expect(screen.queryByText('Item 130')).toBeNull();
    const box = document.querySelector<HTMLElement>('.produtos-rapido .virtual-rows')!;
    box.scrollTop = 128 * 64;
    fireEvent.scroll(box);
    expect(await screen.findByText('Item 130', {}, SLOW)).toBeTruthy();
    expect(screen.queryByText('Item 000')).toBeNull();
  });

  it.each<[string, string, string, string[]]>([
    ['a brand by its beginning', 'sams', 'Todos', ['Película A15', 'Carregador']],
    ['a model among the active', 'a15', 'Ativos', ['Película A15']],
    ['the inactive ones', '', 'Inativos', ['Carregador']],
    ['a description word without its accent', 'protecao', 'Todos', ['Película A15']],
  ])('searching %s (%j, %s) lists what the index finds, in catalogue order', async (_, busca, status, nomes) => {
    const base = Date.UTC(2026, 0, 1);
    const at = (k: number) => new Date(base + k * 1000).toISOString();
    await produtosRepo.upsert({
      id: 'p1',
      nome: 'Película A15',
      marca: 'Samsung',
      modelo: 'A15',
      descricao: 'Proteção',
      preco: 1,
      estoque: 1,
      ativo: true,
      created_at: at(1),
    });
    await produtosRepo.upsert({ id: 'p2', nome: 'Capa', marca: 'Apple', preco: 1, estoque: 1, ativo: true, created_at: at(2) });
    await produtosRepo.upsert({ id: 'p3', nome: 'Carregador', marca: 'Samsung', preco: 1, estoque: 1, ativo: false, created_at: at(3) });
    renderPage();
    await screen.findByText('Capa', {}, SLOW);
    fireEvent.change(screen.getByPlaceholderText('Buscar produtos...'), { target: { value: busca } });
    fireEvent.click(screen.getByRole('radio', { name: status }));
    await waitFor(() => {
      const shown = Array.from(document.querySelectorAll('.produtos-rapido [role="listitem"] .produto-linha-nome strong')).map((e) => e.textContent);
      expect(shown).toEqual(nomes);
    }, SLOW);
  });
});
