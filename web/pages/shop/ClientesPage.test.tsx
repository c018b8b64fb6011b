// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshInstallation, signInAs } from '../../test-support/access-fixtures';
import { clientesRepo } from '../../data';
import { criarCliente, listarClientesAsync } from '../../shop/clientes';
import { attachToastReceiver } from '../../ui/toast';
import { ClientesPage } from './ClientesPage';
import { validarClienteForm, type ClienteForm } from './clientes-model';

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
    <MemoryRouter initialEntries={['/clientes']}>
      <Routes>
        <Route path="/clientes" element={<ClientesPage />} />
      </Routes>
    </MemoryRouter>,
  );
}

const form = (patch: Partial<ClienteForm>): ClienteForm => ({
  nome: 'Ana',
  email: '',
  telefone: '',
  cpf: '',
  endereco: '',
  cidade: '',
  estado: '',
  cep: '',
  observacoes: '',
  ...patch,
});

describe('the customer form checks, in order', () => {
  it.each<[string, Partial<ClienteForm>, string | null]>([
    ['a name of blanks', { nome: '   ', email: 'x' }, 'Nome é obrigatório'],
    ['a bad e-mail before a bad phone', { email: 'ana@', telefone: '123' }, 'Email inválido'],
    ['a phone of 9 digits', { telefone: '119999999' }, 'Telefone inválido'],
    ['a CPF with a wrong check digit', { cpf: '529.982.247-26' }, 'CPF inválido'],
    ['a CEP of 7 digits', { cep: '0131010' }, 'CEP inválido'],
    ['empty optional fields', {}, null],
    ['a CPF as bare digits', { cpf: '52998224725', telefone: '1133334444' }, null],
  ])('%s', (_case, patch, message) => {
    expect(validarClienteForm(form(patch))).toBe(message);
  });
});

describe('the customers page', () => {
  it('saves a new customer with the phone and CPF formatted and lists it', async () => {
    renderPage();
    await screen.findByText('Nenhum cliente ainda', {}, SLOW);
    fireEvent.click(screen.getByText('Novo cliente'));
    const inputs = document.querySelectorAll<HTMLInputElement>('#cliente-form input');
    fireEvent.change(inputs[0], { target: { value: 'Ana Souza' } });
    fireEvent.change(screen.getByPlaceholderText('123.456.789-09'), { target: { value: '52998224725' } });
    fireEvent.change(screen.getByPlaceholderText('(11) 98765-4321'), { target: { value: '1133334444' } });
    fireEvent.click(screen.getByText('Criar'));
    await waitFor(() => expect(toasts).toContainEqual(['Cliente criado com sucesso!', 'success']), SLOW);
    const [saved] = await listarClientesAsync();
    expect(saved).toMatchObject({ nome: 'Ana Souza', cpf: '529.982.247-25', telefone: '(11) 3333-4444', email: '' });
    expect(await screen.findByText('Ana Souza', {}, SLOW)).toBeTruthy();
    expect(screen.getByText('1 cliente')).toBeTruthy();
  });

  it('keeps the form open with the error toast when the write fails', async () => {
    renderPage();
    await screen.findByText('Nenhum cliente ainda', {}, SLOW);
    vi.spyOn(clientesRepo, 'upsert').mockResolvedValue(null);
    fireEvent.click(screen.getByText('Novo cliente'));
    fireEvent.change(document.querySelector<HTMLInputElement>('#cliente-form input')!, { target: { value: 'Bia' } });
    fireEvent.click(screen.getByText('Criar'));
    await waitFor(() => expect(toasts).toContainEqual(['Erro ao criar cliente. Verifique os dados e tente novamente.', 'error']), SLOW);
    expect(document.querySelector('#cliente-form')).not.toBeNull();
  });

  it('fills a new form from the phone only while the name is blank', async () => {
    await criarCliente({ nome: 'Caio', telefone: '(11) 98888-7777', cidade: 'Recife', cpf: '529.982.247-25' });
    renderPage();
    await screen.findByText('Caio', {}, SLOW);
    fireEvent.click(screen.getByText('Novo cliente'));
    const phone = screen.getByPlaceholderText('(11) 98765-4321');
    fireEvent.change(phone, { target: { value: '(21) 98888-7777' } });
    await waitFor(() => expect(toasts).toContainEqual(['Cliente encontrado! Dados preenchidos automaticamente.', 'info']), SLOW);
    const inputs = document.querySelectorAll<HTMLInputElement>('#cliente-form input');
    expect(inputs[0].value).toBe('Caio');
    expect((screen.getByPlaceholderText('(11) 98765-4321') as HTMLInputElement).value).toBe('(21) 98888-7777');

    // with a name typed, nothing is filled
    fireEvent.change(inputs[0], { target: { value: 'Outro' } });
    toasts = [];
    fireEvent.change(phone, { target: { value: '(31) 98888-7777' } });
    await act(() => new Promise((r) => setTimeout(r, 450)));
    expect(toasts).toEqual([]);
    expect(inputs[0].value).toBe('Outro');
  });
});

describe('the customers search', () => {
  it.each(['conceicao', 'CONCEIÇÃO', 'maria', 'Mária'])('finds "Mária Conceição" by %j, ignoring case and accents', async (query) => {
    await clientesRepo.listAsync();
    await clientesRepo.clear();
    await criarCliente({ nome: 'Mária Conceição' });
    await criarCliente({ nome: 'Bruno Lima' });
    renderPage();
    await screen.findByText('Bruno Lima', {}, SLOW);
    fireEvent.change(screen.getByPlaceholderText('Buscar clientes...'), { target: { value: query } });
    await waitFor(() => expect(screen.queryByText('Bruno Lima')).toBeNull(), SLOW);
    expect(screen.getByText('Mária Conceição')).toBeTruthy();
    expect(screen.getByText('1 cliente')).toBeTruthy();
  });
});

describe('the customers list read a page at a time', () => {
  const nomes = () => Array.from(document.querySelectorAll('.cliente-card .cliente-header h3, .cliente-card h3')).map((e) => e.textContent);
  // What the list must show: every valid customer, newest first, read whole.
  const esperado = async () =>
    [...(await listarClientesAsync())]
      .sort((a, b) => (b.created_at ?? '').localeCompare(a.created_at ?? '') || (a.id < b.id ? 1 : -1))
      .map((c) => c.nome);
  const em = (d: number) => new Date(Date.UTC(2026, 0, d)).toISOString();

  async function semear() {
    await clientesRepo.listAsync();
    await clientesRepo.clear();
    for (let n = 1; n <= 10; n++) await clientesRepo.upsert({ id: `c${n}`, nome: `Cliente ${n}`, created_at: em(n), storeId: 's' });
    await clientesRepo.upsert({ id: 'c-cpf', nome: 'Sem Data', cpf: '123.456.789-09', telefone: '(11) 98765-4321', storeId: 's' });
  }

  it.each<[string, () => Promise<unknown>]>([
    ['nothing changed', async () => undefined],
    ['a customer created', () => clientesRepo.upsert({ id: 'c11', nome: 'Cliente Novo', created_at: em(20), storeId: 's' })],
    ['a customer renamed', () => clientesRepo.upsert({ id: 'c9', nome: 'Renomeado', created_at: em(9), storeId: 's' })],
    ['a customer deleted', () => clientesRepo.remove('c10')],
    ['a record without a name written', () => clientesRepo.upsert({ id: 'c-ruim', nome: ' ', created_at: em(30), storeId: 's' } as never)],
  ])('after %s, the pages together show every customer newest first', async (_nome, mudar) => {
    await semear();
    renderPage();
    await screen.findByText('Cliente 10', {}, SLOW);
    await act(async () => {
      await mudar();
      window.dispatchEvent(new CustomEvent('kestrova-cliente-atualizado'));
    });
    const todos = await esperado();
    // The count is the collection's: a record that is not a customer is
    // counted there, but never shown as a card.
    const registros = (await clientesRepo.listAsync()).length;
    await waitFor(() => expect(screen.getByText(`${registros} clientes`)).toBeTruthy(), SLOW);
    await waitFor(() => expect(nomes()).toEqual(todos.slice(0, nomes().length)), SLOW);
    await waitFor(() => expect(nomes()[0]).toBe(todos[0]), SLOW);
    const primeira = nomes();
    fireEvent.click(screen.getByRole('button', { name: 'Ir para página 2' }));
    await waitFor(() => expect(nomes()).not.toEqual(primeira), SLOW);
    expect([...primeira, ...nomes()]).toEqual(todos);
  });

  it.each([
    ['a CPF as typed', '123.456.789'],
    ['a phone with its area code', '(11) 98765'],
    ['a phone without its area code', '98765-43'],
    ['the beginning of a name', 'sem da'],
  ])('the search finds a customer by %s', async (_nome, busca) => {
    await semear();
    renderPage();
    await screen.findByText('Cliente 10', {}, SLOW);
    fireEvent.change(screen.getByPlaceholderText('Buscar clientes...'), { target: { value: busca } });
    await waitFor(() => expect(nomes()).toEqual(['Sem Data']), SLOW);
    expect(screen.getByText('1 cliente')).toBeTruthy();
  });
});
