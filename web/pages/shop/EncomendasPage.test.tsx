// @vitest-environment jsdom
// The orders page: one order for a double click, the quantity check, and a
// received order moved back in transit losing its receipt date.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshInstallation, signInAs, STORE } from '../../test-support/access-fixtures';
import { clientesRepo, encomendasRepo } from '../../data';
import { attachToastReceiver } from '../../ui/toast';
import { EncomendasPage } from './EncomendasPage';
import { printDataEncomenda } from './encomendas-model';

const SLOW = { timeout: 8000 };
let toasts: Array<[string, string]> = [];
let detach = () => {};

beforeEach(async () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  await freshInstallation();
  signInAs('atendente');
  await encomendasRepo.listAsync();
  await encomendasRepo.clear();
  await clientesRepo.upsert({ id: 'c1', nome: 'Ana Souza', telefone: '11999990000', storeId: STORE });
  await clientesRepo.listAsync();
  toasts = [];
  detach = attachToastReceiver((m, t) => toasts.push([m, t]));
});
afterEach(() => {
  cleanup();
  detach();
  vi.restoreAllMocks();
});

async function openForm() {
  render(
    <MemoryRouter>
      <EncomendasPage />
    </MemoryRouter>,
  );
  fireEvent.click(await screen.findByText('+ Nova Encomenda', { selector: '.encomendas-create-button' }, SLOW));
  fireEvent.change(screen.getByPlaceholderText('Buscar cliente por nome, telefone ou CPF...'), { target: { value: 'Ana' } });
  fireEvent.click(await screen.findByText('Ana Souza', { selector: '.option-name' }, SLOW));
  const form = document.querySelector('#encomenda-form')!;
  fireEvent.change(form.querySelector('input.form-input:not([type])')!, { target: { value: 'Capa iPhone 15' } });
  return form;
}

describe('the orders page', () => {
  it.each(['0', ''])('refuses a quantity of %j and writes nothing', async (q) => {
    const form = await openForm();
    fireEvent.change(form.querySelector('input[type="number"][min="1"]')!, { target: { value: q } });
    // past the field's own check, as a pasted value may come
    fireEvent.submit(form);
    await waitFor(() => expect(toasts).toContainEqual(['Informe uma quantidade válida maior que zero.', 'warning']), SLOW);
    expect(await encomendasRepo.listAsync()).toEqual([]);
  });

  it('makes one order for a double submit', async () => {
    const form = await openForm();
    // two submits before the first one's state reaches the button
    fireEvent.submit(form);
    fireEvent.submit(form);
    await waitFor(() => expect(document.querySelector('#encomenda-form')).toBeNull(), SLOW);
    expect(await encomendasRepo.listAsync()).toHaveLength(1);
    expect(await screen.findByText('Capa iPhone 15', {}, SLOW)).toBeTruthy();
  });

  it('stamps a received order and removes the stamp when it is saved in transit', async () => {
    const form = await openForm();
    fireEvent.change(form.querySelector('select')!, { target: { value: 'recebida' } });
    fireEvent.click(screen.getByText('Criar'));
    await waitFor(() => expect(document.querySelector('#encomenda-form')).toBeNull(), SLOW);
    const [criada] = (await encomendasRepo.listAsync()) as Array<Record<string, unknown>>;
    expect(typeof criada.dataRecebimento).toBe('string');
    fireEvent.click(await screen.findByTitle('Editar encomenda', {}, SLOW));
    fireEvent.change(document.querySelector('#encomenda-form select')!, { target: { value: 'em_transito' } });
    fireEvent.click(screen.getByText('Salvar'));
    await waitFor(() => expect(document.querySelector('#encomenda-form')).toBeNull(), SLOW);
    const [salva] = (await encomendasRepo.listAsync()) as Array<Record<string, unknown>>;
    expect(salva.status).toBe('em_transito');
    expect(salva).not.toHaveProperty('dataRecebimento');
    expect(salva.dataSolicitacao).toBe(criada.dataSolicitacao);
  });
});

it('numbers the order PDF by the first 8 id characters and lists its lines', () => {
  const data = printDataEncomenda({
    id: 'abcdef12-3456',
    clienteNome: 'Ana',
    produto: 'Capa',
    quantidade: 2,
    status: 'em_transito',
    dataPrevisao: '2026-05-10',
    valor: 30,
  });
  expect(data).toMatchObject({ tipo: 'comprovante', numero: 'ABCDEF12', valorTotal: 30 });
  expect(data.descricao).toBe('Produto: Capa\nQuantidade: 2\nStatus: Em Trânsito\nPrevisão: 2026-05-10');
});
