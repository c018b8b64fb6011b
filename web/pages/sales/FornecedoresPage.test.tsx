// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshInstallation, signInAs } from '../../test-support/access-fixtures';
import { fornecedoresRepo } from '../../data';
import { attachToastReceiver } from '../../ui/toast';
import { contarFornecedores, FornecedoresPage, siteUrl, type Fornecedor } from './FornecedoresPage';

const SLOW = { timeout: 8000 };

describe('the supplier site and counts', () => {
  it.each<[string, string]>([
    ['loja.com.br', 'https://loja.com.br'],
    ['http://loja.com.br', 'http://loja.com.br'],
    ['HTTPS://Loja.com', 'HTTPS://Loja.com'],
    [' www.x.com ', 'https://www.x.com'],
  ])('opens %s as %s', (site, url) => {
    expect(siteUrl(site)).toBe(url);
  });

  it('counts a supplier without phone or site as no contact, and an inactive one apart', () => {
    const f = (id: string, extra: Partial<Fornecedor>): Fornecedor => ({ id, nome: id, ativo: true, created_at: '', updated_at: '', ...extra });
    expect(contarFornecedores([f('a', {}), f('b', { site: 'x.com' }), f('c', { telefone: '11', ativo: false })])).toEqual({
      total: 3,
      ativos: 2,
      inativos: 1,
      comContato: 2,
    });
  });
});

describe('the suppliers page', () => {
  let toasts: Array<[string, string]> = [];
  let detach = () => {};
  beforeEach(async () => {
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

  it('lists Alfa before beta, and clearing the phone removes it from the record', async () => {
    const now = new Date().toISOString();
    await fornecedoresRepo.upsert({ id: 'b', nome: 'beta', telefone: '11999998888', ativo: true, created_at: now, updated_at: now });
    await fornecedoresRepo.upsert({ id: 'a', nome: 'Alfa', ativo: true, created_at: now, updated_at: now });
    render(
      <MemoryRouter>
        <FornecedoresPage />
      </MemoryRouter>,
    );
    await screen.findByText('beta', {}, SLOW);
    const names = Array.from(document.querySelectorAll('.fornecedor-card h3')).map((h) => h.textContent);
    expect(names.slice(0, 2)).toEqual(['Alfa', 'beta']);
    expect(screen.getByText('WhatsApp')).toBeTruthy();

    fireEvent.click(screen.getAllByText('Editar')[1]);
    fireEvent.change(screen.getByPlaceholderText('(11) 99999-9999'), { target: { value: '  ' } });
    fireEvent.click(screen.getByText('Salvar'));
    await waitFor(() => expect(toasts).toContainEqual(['Fornecedor atualizado.', 'success']), SLOW);
    const stored = fornecedoresRepo.getById('b') as Record<string, unknown>;
    expect(stored).not.toHaveProperty('telefone');
    await waitFor(() => expect(screen.queryByText('WhatsApp')).toBeNull(), SLOW);
  });

  it('refuses a blank name and keeps the form open when the write fails', async () => {
    render(
      <MemoryRouter>
        <FornecedoresPage />
      </MemoryRouter>,
    );
    await waitFor(() => expect(screen.queryByText('Carregando fornecedores...')).toBeNull(), SLOW);
    fireEvent.click(screen.getByText('Novo fornecedor'));
    fireEvent.click(screen.getByText('Cadastrar'));
    await waitFor(() => expect(toasts).toContainEqual(['Nome é obrigatório', 'error']), SLOW);
    vi.spyOn(fornecedoresRepo, 'upsert').mockResolvedValue(null);
    fireEvent.change(screen.getByPlaceholderText('Nome do fornecedor'), { target: { value: 'Gama' } });
    fireEvent.click(screen.getByText('Cadastrar'));
    await waitFor(() => expect(toasts).toContainEqual(['Erro ao salvar fornecedor', 'error']), SLOW);
    expect(document.querySelector('#fornecedor-form')).not.toBeNull();
  });
});
