// @vitest-environment jsdom
// The sale page: the price checks, the typed buyer created before the device
// check, the warranty period after a sale, the numbers of its prints and the
// one-off mode of an empty stock.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { updateStoreSettings } from '../../access/settings';
import { freshInstallation, signInAs } from '../../test-support/access-fixtures';
import { pessoasRepo, usadosRepo, usadosVendasRepo } from '../../data';
import * as dispatch from '../../printing/dispatch';
import { loadPrintDocument } from '../../printing/documents';
import { criarUsado } from '../../shop/usados';
import { VendaUsadosPage } from './VendaUsadosPage';

const SLOW = { timeout: 8000 };

beforeEach(async () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  await freshInstallation();
  signInAs('atendente');
  for (const repo of [usadosRepo, pessoasRepo, usadosVendasRepo]) {
    await repo.listAsync();
    await repo.clear();
  }
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function renderPage() {
  render(
    <MemoryRouter>
      <VendaUsadosPage />
    </MemoryRouter>,
  );
  await screen.findByText('Estoque disponível', {}, SLOW);
}

const precoInput = () => document.querySelector('input[type="number"]') as HTMLInputElement;
const confirmar = () => fireEvent.click(screen.getByText('✅ Confirmar Venda'));

async function escolherNoEstoque(titulo: string) {
  const input = screen.getByPlaceholderText('Buscar aparelho por modelo, IMEI ou valor...');
  fireEvent.focus(input);
  fireEvent.click((await screen.findAllByRole('option', {}, SLOW)).find((o) => o.textContent?.includes(titulo))!);
}

describe('the price', () => {
  it.each(['', '0', '-1', 'abc', '1e308', '1e3'])('%j is refused before anything is written', async (preco) => {
    await criarUsado({ titulo: 'iPhone X', valorCompra: 500 });
    await renderPage();
    fireEvent.change(precoInput(), { target: { value: preco } });
    confirmar();
    expect(await screen.findByText('Informe um valor de venda válido', {}, SLOW)).toBeTruthy();
    expect(await usadosVendasRepo.listAsync()).toEqual([]);
    expect(await pessoasRepo.listAsync()).toEqual([]);
  });
});

it('creates the typed buyer before the device check, and again on a second confirm', async () => {
  await criarUsado({ titulo: 'iPhone X', valorCompra: 500 });
  await renderPage();
  const nome = screen.getByText('Nome *').querySelector('input')!;
  fireEvent.change(nome, { target: { value: 'Carla' } });
  fireEvent.change(precoInput(), { target: { value: '900' } });
  confirmar();
  expect(await screen.findByText('Selecione um item em estoque ou escolha “Avulso”', {}, SLOW)).toBeTruthy();
  confirmar();
  await waitFor(async () => expect((await pessoasRepo.listAsync()).map((p) => p.nome)).toEqual(['Carla', 'Carla']), SLOW);
  expect(await usadosVendasRepo.listAsync()).toEqual([]);
});

it('prints a 3-month warranty as "3 meses", sets the period back to 0, and numbers the sale US-/UV- with the same characters', async () => {
  const usado = await criarUsado({ titulo: 'Galaxy S10', imei: '3590', valorCompra: 300 });
  const a4 = vi.spyOn(dispatch, 'printDocumentData').mockImplementation(() => undefined);
  await renderPage();
  await escolherNoEstoque('Galaxy S10');
  fireEvent.change(precoInput(), { target: { value: '450.50' } });
  const prazo = screen.getByDisplayValue('Sem garantia') as HTMLSelectElement;
  fireEvent.change(prazo, { target: { value: '3' } });
  confirmar();
  expect(await screen.findByText('Venda registrada com sucesso!', {}, SLOW)).toBeTruthy();
  expect(prazo.value).toBe('0');
  const [venda] = await usadosVendasRepo.listAsync();
  expect(venda).toMatchObject({ usadoId: usado.ok && usado.usado.id, valorVenda: 450.5, warranty_months: 3 });
  fireEvent.click(screen.getByTitle('Imprimir última venda em A4'));
  const data = a4.mock.calls[0][0];
  const six = venda.id.slice(-6).toUpperCase();
  expect(data).toMatchObject({ numero: `US-${six}`, garantia: '3 meses', tipo: 'venda' });
  expect(a4.mock.calls[0][1]).toEqual({ paperSize: 'A4', printMode: 'normal' });
  expect((await loadPrintDocument('used-sale', venda.id))!.thermalModel.documentNumber).toBe(`UV-${six}`);
});

it('keeps a warranty period pinned by the store settings row after a sale', async () => {
  await updateStoreSettings({ default_warranty_months: 6, warranty_months_pinned: true });
  await renderPage();
  const prazo = (await screen.findByDisplayValue('6 meses', {}, SLOW)) as HTMLSelectElement;
  fireEvent.change(screen.getByPlaceholderText('Ex: iPhone 13'), { target: { value: 'Moto' } });
  fireEvent.change(precoInput(), { target: { value: '100' } });
  confirmar();
  expect(await screen.findByText('Venda registrada com sucesso!', {}, SLOW)).toBeTruthy();
  expect(prazo.value).toBe('6');
  expect(localStorage.getItem('kestrova.venda_usados.warranty.months')).toBe('6');
});

it('opens in one-off mode with an empty stock and sells the typed item', async () => {
  await renderPage();
  const modelo = await screen.findByPlaceholderText('Ex: iPhone 13', {}, SLOW);
  fireEvent.change(modelo, { target: { value: 'iPhone 13' } });
  fireEvent.change(screen.getByPlaceholderText('Ex: Branco'), { target: { value: 'Branco' } });
  fireEvent.change(precoInput(), { target: { value: '1000' } });
  confirmar();
  expect(await screen.findByText('Venda registrada com sucesso!', {}, SLOW)).toBeTruthy();
  expect((await usadosRepo.listAsync())[0]).toMatchObject({ titulo: 'iPhone 13 - Branco', is_avulso: true, status: 'vendido' });
});
