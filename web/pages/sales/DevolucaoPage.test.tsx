// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshInstallation, signInAs, STORE } from '../../test-support/access-fixtures';
import { clientesRepo, devolucoesRepo, STORE_CHANGED_EVENT, vendasRepo } from '../../data';
import * as lancamentos from '../../sales/lancamentos';
import { listarMovimentacoesAsync } from '../../ledger/movimentacoes';
import { attachToastReceiver } from '../../ui/toast';
import { hostDouble } from '../../test-support/setup';
import { formatNumeroDevolucao, formatNumeroVenda } from '../../printing/documents';
import { DevolucaoPage } from './DevolucaoPage';
import { printDataDevolucao } from './devolucao-model';

const SLOW = { timeout: 8000 };
let toasts: Array<[string, string]> = [];
let detach = () => {};

beforeEach(async () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  await freshInstallation();
  signInAs('atendente');
  await clientesRepo.upsert({ id: 'c1', nome: 'Ana Souza', storeId: STORE });
  await vendasRepo.upsert({
    id: 'v1',
    numero_venda: '0001',
    total: 60,
    total_final: 60,
    total_liquido: 50,
    itens: [],
    formaPagamento: 'dinheiro',
    vendedor: 'caixa',
    data: new Date().toISOString(),
    clienteNome: 'Ana Souza',
    storeId: STORE,
  });
  await clientesRepo.listAsync();
  await vendasRepo.listAsync();
  await devolucoesRepo.listAsync();
  toasts = [];
  detach = attachToastReceiver((m, t) => toasts.push([m, t]));
});
afterEach(() => {
  cleanup();
  detach();
  vi.restoreAllMocks();
});

async function fillForm(valor: string) {
  render(
    <MemoryRouter>
      <DevolucaoPage />
    </MemoryRouter>,
  );
  fireEvent.click(screen.getByText('+ Nova Devolução'));
  fireEvent.change(screen.getByPlaceholderText('Buscar cliente por nome, telefone ou CPF...'), { target: { value: 'Ana' } });
  fireEvent.click(await screen.findByText('Ana Souza', { selector: '.option-name' }));
  const venda = screen.getByPlaceholderText('Buscar venda por cliente, numero ou valor...');
  fireEvent.focus(venda);
  fireEvent.change(venda, { target: { value: 'Ana' } });
  fireEvent.click((await screen.findAllByRole('option')).find((o) => o.textContent?.includes('Ana Souza'))!);
  const form = document.querySelector('#devolucao-form')!;
  fireEvent.change(form.querySelector('input[type="number"]')!, { target: { value: valor } });
  fireEvent.change(form.querySelectorAll('input.form-input')[form.querySelectorAll('input.form-input').length - 1], {
    target: { value: 'Defeito' },
  });
}

describe('the returns page', () => {
  it('refuses an amount above the sale net total plus a cent, naming both as currency', async () => {
    await fillForm('50.02');
    fireEvent.click(screen.getByText('Criar'));
    await waitFor(
      () => expect(toasts).toContainEqual(['⚠️ Valor devolvido (R$\u00a050,02) não pode ser maior que o total da venda (R$\u00a050,00).', 'error']),
      SLOW,
    );
    expect(await devolucoesRepo.listAsync()).toEqual([]);
  });

  it('records one return and one exit on a double click', async () => {
    const before = (await devolucoesRepo.listAsync()).length;
    await fillForm('20');
    fireEvent.click(screen.getByText('Criar'));
    fireEvent.click(screen.getByText('Criar'));
    await waitFor(() => expect(document.querySelector('#devolucao-form')).toBeNull(), SLOW);
    expect(await devolucoesRepo.listAsync()).toHaveLength(before + 1);
    expect((await listarMovimentacoesAsync()).filter((m) => m.origem_tipo === 'devolucao')).toHaveLength(before + 1);
    expect(await screen.findByText('V-0001', {}, SLOW)).toBeTruthy();
  });

  it('keeps the form open with an error toast when the exit cannot be posted', async () => {
    vi.spyOn(lancamentos, 'criarLancamentoDevolucao').mockResolvedValue(false);
    const before = (await devolucoesRepo.listAsync()).length;
    await fillForm('20');
    fireEvent.click(screen.getByText('Criar'));
    await waitFor(() => expect(toasts).toContainEqual(['❌ Erro ao registrar devolução.', 'error']), SLOW);
    expect(document.querySelector('#devolucao-form')).not.toBeNull();
    expect(await devolucoesRepo.listAsync()).toHaveLength(before);
  });
});

describe('the sale picker of the returns form', () => {
  beforeEach(async () => {
    await vendasRepo.upsert({
      id: 'v2',
      numero_venda: '0002',
      numero_venda_num: 2,
      total: 90,
      itens: [],
      formaPagamento: 'pix',
      vendedor: 'caixa',
      data: new Date().toISOString(),
      clienteNome: 'João Conceição',
      storeId: STORE,
    });
    // what this run wrote is dropped: the page opens as after a start
    window.dispatchEvent(new Event(STORE_CHANGED_EVENT));
    hostDouble().calls.length = 0;
  });

  it.each([
    ['the sale number', '0002', 'João Conceição'],
    ['a customer name typed without its accents', 'joao conceicao', 'João Conceição'],
    ['the customer name of the other sale', 'souza', 'Ana Souza'],
  ])('finds a sale by %s through the index and never reads the sales whole', async (_como, digitado, nome) => {
    const inteiras = (['list', 'listAsync', 'listLoadedAsync', 'getById'] as const).map((m) => vi.spyOn(vendasRepo, m));
    render(
      <MemoryRouter>
        <DevolucaoPage />
      </MemoryRouter>,
    );
    fireEvent.click(screen.getByText('+ Nova Devolução'));
    const venda = screen.getByPlaceholderText('Buscar venda por cliente, numero ou valor...') as HTMLInputElement;
    fireEvent.focus(venda);
    fireEvent.change(venda, { target: { value: digitado } });
    await waitFor(() => expect(screen.getAllByRole('option').map((o) => o.querySelector('strong')?.textContent)).toEqual([nome]), SLOW);
    fireEvent.click(screen.getByRole('option'));
    await waitFor(() => expect(venda.value).toBe(nome), SLOW);
    expect(inteiras.map((spy) => spy.mock.calls.length)).toEqual([0, 0, 0, 0]);
    expect(hostDouble().calls.filter((c) => c.cmd === 'sql|load_records' && c.args.tableKey === 'sales')).toEqual([]);
  });
});

describe('the 80 mm PDF of a return', () => {
  it('describes the sale, the reason and the lines in up to three lines, with the amount as total', () => {
    const d = {
      id: 'd1',
      vendaId: 'v1',
      vendaNumero: 'V-0001',
      clienteNome: 'Ana',
      motivo: 'Defeito',
      valorDevolvido: 20,
      data: '2026-03-10T12:00:00.000Z',
      observacoes: 'Troca',
      itens: [
        { quantidade: 1, produtoNome: 'Capa' },
        { quantidade: 2, produtoNome: 'Fone' },
      ],
    };
    expect(printDataDevolucao(d)).toEqual({
      tipo: 'comprovante',
      numero: formatNumeroDevolucao('d1'),
      clienteNome: 'Ana',
      data: '2026-03-10T12:00:00.000Z',
      descricao: 'Devolução da venda V-0001\nMotivo: Defeito\nItens: 1x Capa, 2x Fone',
      valorTotal: 20,
      observacoes: 'Troca',
    });
    const semNumero = printDataDevolucao({ ...d, vendaNumero: undefined, itens: [], observacoes: undefined });
    expect(semNumero.descricao).toBe(`Devolução da venda ${formatNumeroVenda('v1')}\nMotivo: Defeito`);
    expect(semNumero).not.toHaveProperty('observacoes');
  });

  it('the card offers "Salvar PDF" under the base name devolucao_<number>', async () => {
    hostDouble().commands.set('select_pdf_output_path', () => null);
    await devolucoesRepo.upsert({
      id: 'dev-pdf',
      vendaId: 'v1',
      vendaNumero: 'V-0001',
      clienteNome: 'Ana Souza',
      motivo: 'Defeito',
      itens: [],
      valorDevolvido: 10,
      data: new Date().toISOString(),
      storeId: STORE,
    });
    render(
      <MemoryRouter>
        <DevolucaoPage />
      </MemoryRouter>,
    );
    const buttons = await screen.findAllByRole('button', { name: 'Salvar comprovante em PDF 80mm' }, SLOW);
    fireEvent.click(buttons[0]);
    await waitFor(() => expect(toasts).toContainEqual(['Salvamento do PDF cancelado.', 'info']), SLOW);
    const call = hostDouble().calls.find((c) => c.cmd === 'select_pdf_output_path');
    expect(String(call?.args.fileName)).toMatch(/^devolucao_DEV-\d{4}_80mm\.pdf$/);
    expect(screen.getAllByText('PDF 80mm disponível').length).toBeGreaterThan(0);
  });
});
