// @vitest-environment jsdom
import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshInstallation, signInAs, STORE } from '../../test-support/access-fixtures';
import { clientesRepo, moveStoreIndex, produtosRepo, taxasPagamentoRepo, vendasRepo } from '../../data';
import * as taxas from '../../ledger/taxas';
import * as produtos from '../../sales/produtos';
import * as janelaProdutos from '../../sales/janela-produtos';
import { ordenarVendas, produtoDe } from '../../test-support/sales-fixtures';
import { criarProduto, togglePinnedProduct } from '../../sales/produtos';
import * as vendas from '../../sales/vendas';
import { listarVendas } from '../../sales/vendas';
import { pluralCount } from '../../format';
import type { Produto } from '../../sales/types';
import { attachToastReceiver } from '../../ui/toast';
import { VendasPage } from './VendasPage';

const SLOW = { timeout: 8000 };
// Real SQLite under a loaded machine: every wait of this file may take seconds.
configure({ asyncUtilTimeout: 8000 });
let toasts: Array<[string, string]> = [];
let detach = () => {};
let capa: Produto;
let fone: Produto;

beforeEach(async () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  await freshInstallation();
  signInAs('atendente');
  // Earlier tests of this file leave rows in the repository caches.
  for (const p of await produtosRepo.listAsync()) await produtosRepo.remove(p.id);
  for (const t of await taxasPagamentoRepo.listAsync()) await taxasPagamentoRepo.remove(t.id);
  capa = produtoDe(await criarProduto({ nome: 'Capa Silicone', marca: 'Genérica', preco: 25, custo: 10, estoque: 5, codigoBarras: '789100000001' }));
  fone = produtoDe(await criarProduto({ nome: 'Fone Bluetooth', preco: 100, estoque: 3, codigoBarras: '789100000002' }));
  toasts = [];
  detach = attachToastReceiver((m, t) => toasts.push([m, t]));
});
afterEach(() => {
  cleanup();
  detach();
  vi.restoreAllMocks();
});

async function abrirPagina() {
  render(
    <MemoryRouter initialEntries={['/vendas']}>
      <VendasPage />
    </MemoryRouter>,
  );
  await screen.findByRole('toolbar');
}

// The products read again from the store (as after a change of store), the
// read held until the returned function lets it go.
function segurarCargaDosProdutos(): () => Promise<void> {
  let soltar: () => void = () => undefined;
  const portao = new Promise<void>((r) => (soltar = r));
  const store = produtosRepo.localStore;
  const carregar = store.preload.bind(store);
  vi.spyOn(store, 'preload').mockImplementation(() => portao.then(carregar));
  window.dispatchEvent(new StorageEvent('storage', { key: produtosRepo.tableKey }));
  return async () => {
    soltar();
    await portao;
    await produtosRepo.preloadLocal();
  };
}

async function novaVenda() {
  await abrirPagina();
  fireEvent.click(screen.getByText('Nova venda'));
  return screen.getByRole('dialog');
}

async function escolherProduto(dialog: HTMLElement, texto: string, index = 0) {
  fireEvent.click(await within(dialog).findByText('+ Item'));
  const pickers = await within(dialog).findAllByPlaceholderText('Buscar produto por nome, código, categoria...');
  const input = pickers[index];
  fireEvent.focus(input);
  fireEvent.change(input, { target: { value: texto } });
  fireEvent.keyDown(input, { key: 'Enter' });
}

const forma = (dialog: HTMLElement) => within(dialog).getByText('Forma de Pagamento').querySelector('select')!;
const resumoTaxa = (dialog: HTMLElement) => Array.from(dialog.querySelectorAll('.resumo-row.taxa .resumo-label')).map((e) => e.textContent);

describe('the sale form', () => {
  it('finds a product by its bar code and Enter, as a scanner types it, and sells it with the built payload', async () => {
    const spy = vi.spyOn(vendas, 'criarVenda');
    const dialog = await novaVenda();
    await waitFor(() => expect(within(dialog).getByText('+ Item')).toBeTruthy());
    await escolherProduto(dialog, '789100000002');
    expect(await within(dialog).findByText('Selecionado', {}, SLOW)).toBeTruthy();
    fireEvent.click(within(dialog).getByText('Finalizar Venda'));
    await waitFor(() => expect(spy).toHaveBeenCalledTimes(1), SLOW);
    expect(spy.mock.calls[0][0]).toMatchObject({
      itens: [expect.objectContaining({ produtoId: fone.id, quantidade: 1, precoUnitario: 100, subtotal: 100 })],
      total: 100,
      formaPagamento: 'dinheiro',
      parcelas: 1,
      vendedor: 'x@loja.com',
    });
    await waitFor(
      () => expect(toasts).toContainEqual(['💰 Venda de R$\u00a0100,00 registrada com sucesso! Veja o comprovante na lista abaixo.', 'success']),
      SLOW,
    );
    expect(screen.queryByRole('dialog')).toBeNull();
    expect((await produtosRepo.listAsync()).find((p) => p.id === fone.id)?.estoque).toBe(2);
  });

  it('going from credit in 6x to pix puts the instalments back to 1x and looks the fee up for pix in 1x', async () => {
    const spy = vi.spyOn(taxas, 'calcularTaxaCartao');
    const dialog = await novaVenda();
    fireEvent.change(forma(dialog), { target: { value: 'credito' } });
    const parcelas = within(dialog).getByText('Parcelas').querySelector('select')!;
    fireEvent.change(parcelas, { target: { value: '6' } });
    await waitFor(() => expect(spy).toHaveBeenLastCalledWith(100, 'credito', 6, STORE));
    fireEvent.change(forma(dialog), { target: { value: 'pix' } });
    await waitFor(() => expect(spy).toHaveBeenLastCalledWith(100, 'pix', 1, STORE));
    expect(within(dialog).queryByText('Parcelas')).toBeNull();
    fireEvent.change(forma(dialog), { target: { value: 'credito' } });
    expect((within(dialog).getByText('Parcelas').querySelector('select') as HTMLSelectElement).value).toBe('1');
  });

  it('looks the percentage up again when the fee table finishes loading after the form opened', async () => {
    await taxasPagamentoRepo.upsert({
      id: 't-deb',
      store_id: STORE,
      forma_pagamento: 'debito',
      parcelas: 1,
      taxa_percentual: 2.5,
      taxa_fixa: 0.5,
      ativo: true,
    });
    // the table not loaded yet: the lookups answer the defaults
    const list = vi.spyOn(taxasPagamentoRepo, 'list').mockReturnValue([]);
    const dialog = await novaVenda();
    await escolherProduto(dialog, 'capa');
    fireEvent.change(forma(dialog), { target: { value: 'debito' } });
    await waitFor(() => expect(resumoTaxa(dialog)).toEqual(['Taxa (1.66%):']));
    list.mockRestore();
    window.dispatchEvent(new CustomEvent('kestrova:sqlite-ready', { detail: { tableKey: 'taxas_pagamento' } }));
    await waitFor(() => expect(resumoTaxa(dialog)).toEqual(['Taxa (2.50%):']), SLOW);
    // the fixed part of the row never enters a sale
    expect(dialog.querySelector('.resumo-row.taxa .resumo-valor')!.textContent).toBe('- R$\u00a00,63');
  });

  it('a double tap on a pinned product in quick sale makes one line of 2', async () => {
    togglePinnedProduct(capa.id);
    await abrirPagina();
    fireEvent.click(screen.getByText('Venda rápida'));
    const dialog = screen.getByRole('dialog');
    const tile = await within(dialog).findByTitle('Adicionar produto');
    fireEvent.click(tile);
    fireEvent.click(tile);
    const linhas = dialog.querySelectorAll('.venda-linha');
    expect(linhas).toHaveLength(1);
    expect((within(linhas[0] as HTMLElement).getByLabelText('Quantidade') as HTMLInputElement).value).toBe('2');
    expect(linhas[0].querySelector('.venda-linha-subtotal')!.textContent).toBe('R$\u00a050,00');
    expect(dialog.querySelector('.resumo-financeiro')!.textContent).toContain('Custo Total:');
  });

  // The last column: the refusal comes from the sale service (the rule lives
  // there), not from the form.
  it.each<[string, (dialog: HTMLElement) => Promise<void>, [string, string], boolean?]>([
    ['no lines', async () => undefined, ['❌ Adicione pelo menos um produto antes de finalizar a venda!', 'error']],
    [
      'a manual line without a price',
      async (dialog) => {
        fireEvent.click(within(dialog).getByText('Manual'));
        fireEvent.change(within(dialog).getByPlaceholderText('Ex: iPhone 13 - Branco'), { target: { value: 'iPhone 11' } });
      },
      ['❌ Items manuais devem ter nome e preço válidos!', 'error'],
    ],
    [
      'a catalogue line left without a product',
      async (dialog) => {
        fireEvent.click(await within(dialog).findByText('+ Item'));
      },
      ['Produto não encontrado. Remova o item e selecione novamente.', 'warning'],
      true,
    ],
    [
      'a discount of 150 on a sale of 100',
      async (dialog) => {
        await escolherProduto(dialog, 'fone');
        fireEvent.change(within(dialog).getByText('Valor do Desconto (R$)').querySelector('input')!, { target: { value: '150' } });
      },
      ['❌ O desconto não pode ser maior que o total da venda!', 'error'],
    ],
  ])('refuses %s with its toast and saves nothing', async (_name, arrange, toast, doServico = false) => {
    const spy = vi.spyOn(vendas, 'criarVenda');
    const antes = (await vendasRepo.listAsync()).length;
    const dialog = await novaVenda();
    await waitFor(() => expect(within(dialog).getByText('+ Item')).toBeTruthy());
    await arrange(dialog);
    fireEvent.click(within(dialog).getByText('Finalizar Venda'));
    await waitFor(() => expect(toasts).toContainEqual(toast), SLOW);
    expect(spy).toHaveBeenCalledTimes(doServico ? 1 : 0);
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(await vendasRepo.listAsync()).toHaveLength(antes);
  });

  it('shows the service refusal for short stock as a warning and keeps the same sale id for the retry', async () => {
    const spy = vi.spyOn(vendas, 'criarVenda');
    const dialog = await novaVenda();
    await escolherProduto(dialog, 'fone');
    // the picker's answer comes from the host's index: the line has its product
    expect(await within(dialog).findByText('Selecionado', {}, SLOW)).toBeTruthy();
    fireEvent.change(within(dialog).getByLabelText('Quantidade'), { target: { value: '9' } });
    fireEvent.click(within(dialog).getByText('Finalizar Venda'));
    await waitFor(() => expect(toasts.some(([m, t]) => /estoque insuficiente/i.test(m) && t === 'warning')).toBe(true), SLOW);
    fireEvent.change(within(dialog).getByLabelText('Quantidade'), { target: { value: '1' } });
    fireEvent.click(within(dialog).getByText('Finalizar Venda'));
    await waitFor(() => expect(spy).toHaveBeenCalledTimes(2), SLOW);
    expect(spy.mock.calls[1][0].id).toBe(spy.mock.calls[0][0].id);
  });

  it('shows the sale service refusing a line whose product was deactivated after it was picked, and saves nothing', async () => {
    const spy = vi.spyOn(vendas, 'criarVenda');
    const dialog = await novaVenda();
    await escolherProduto(dialog, 'fone');
    expect(await within(dialog).findByText('Selecionado', {}, SLOW)).toBeTruthy();
    expect(await produtos.atualizarProduto(fone.id, { ativo: false })).toMatchObject({ ok: true });
    fireEvent.click(within(dialog).getByText('Finalizar Venda'));
    await waitFor(() => expect(toasts).toContainEqual(['Produto não encontrado. Remova o item e selecione novamente.', 'warning']), SLOW);
    expect(spy).toHaveBeenCalledTimes(1);
    // the service's own answer: refused, nothing written
    expect(await spy.mock.results[0].value).toEqual({ ok: false, motivo: 'Produto não encontrado. Remova o item e selecione novamente.' });
  });

  it('keeps what was typed when reloads and change events arrive while typing and after it', async () => {
    const spy = vi.spyOn(vendas, 'criarVenda');
    await abrirPagina();
    // the list loaded: from here on the page listens for reloads
    await waitFor(() => expect(screen.queryByText('Nenhuma venda encontrada') ?? document.querySelector('.vendas-grid')).toBeTruthy());
    fireEvent.click(screen.getByText('Nova venda'));
    const dialog = screen.getByRole('dialog');
    fireEvent.click(within(dialog).getByText('Manual'));
    const linha = dialog.querySelector('.venda-linha') as HTMLElement;
    const campos: Array<[HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement, string]> = [
      [within(linha).getByLabelText('Item manual'), 'Película 3D'],
      [within(linha).getByLabelText('Quantidade'), '2'],
      [within(linha).getByLabelText('Preço unitário'), '30'],
      [forma(dialog), 'pix'],
      [dialog.querySelector('.venda-garantia select')!, '6'],
      [dialog.querySelector('.venda-garantia textarea')!, 'Troca em 7 dias'],
      [within(dialog).getByText('Valor do Desconto (R$)').querySelector('input')!, '5'],
      [within(dialog).getByPlaceholderText('Observações sobre a venda...'), 'Entregar amanhã'],
    ];
    const recargas = () => {
      window.dispatchEvent(new Event(taxas.TAXAS_UPDATED_EVENT));
      window.dispatchEvent(new CustomEvent('kestrova:repo-changed', { detail: { tableKey: 'taxas_pagamento' } }));
      window.dispatchEvent(new CustomEvent('kestrova:sqlite-ready', { detail: { tableKey: 'taxas_pagamento' } }));
      window.dispatchEvent(new Event('kestrova:store-changed'));
      window.dispatchEvent(new Event('storage'));
    };
    // A reload's state change still queued, not yet rendered, when the keystrokes arrive...
    act(() => {
      recargas();
      for (const [el, value] of campos) fireEvent.change(el, { target: { value } });
    });
    expect(campos.map(([el]) => el.value)).toEqual(campos.map(([, value]) => value));
    // ...and the same reloads finishing after the typing: products, sales, fee table and warranty preferences.
    recargas();
    await waitFor(() => expect(dialog.querySelector('.resumo-financeiro')).toBeTruthy());
    await act(() => new Promise((r) => setTimeout(r, 400)));
    expect(campos.map(([el]) => el.value)).toEqual(campos.map(([, value]) => value));
    fireEvent.click(within(dialog).getByText('Finalizar Venda'));
    await waitFor(() => expect(spy).toHaveBeenCalledTimes(1), SLOW);
    expect(spy.mock.calls[0][0]).toMatchObject({
      itens: [expect.objectContaining({ produtoNome: 'Película 3D', quantidade: 2, precoUnitario: 30, subtotal: 60 })],
      desconto: 5,
      formaPagamento: 'pix',
      warranty_months: 6,
      warranty_terms: 'Troca em 7 dias',
      observacoes: 'Entregar amanhã',
    });
  });
});

describe('selling at the counter', () => {
  const linha = (dialog: HTMLElement, i: number) => dialog.querySelectorAll('.venda-linha')[i] as HTMLElement;
  const picker = (dialog: HTMLElement, i: number) => within(linha(dialog, i)).getByRole('combobox') as HTMLInputElement;

  it('clearing the quantity keeps the field empty while typing, so clearing then typing 12 sells 12, not 112', async () => {
    const spy = vi.spyOn(vendas, 'criarVenda');
    const dialog = await novaVenda();
    fireEvent.click(within(dialog).getByText('Manual'));
    fireEvent.change(within(dialog).getByLabelText('Item manual'), { target: { value: 'Cabo USB-C' } });
    fireEvent.change(within(dialog).getByLabelText('Preço unitário'), { target: { value: '10' } });
    const qtd = within(dialog).getByLabelText('Quantidade') as HTMLInputElement;
    fireEvent.change(qtd, { target: { value: '' } });
    expect(qtd.value).toBe('');
    fireEvent.change(qtd, { target: { value: '12' } });
    expect(qtd.value).toBe('12');
    expect(linha(dialog, 0).querySelector('.venda-linha-subtotal')!.textContent).toBe('R$\u00a0120,00');
    fireEvent.blur(qtd);
    expect(qtd.value).toBe('12');
    fireEvent.click(within(dialog).getByText('Finalizar Venda'));
    await waitFor(() => expect(spy).toHaveBeenCalledTimes(1), SLOW);
    expect(spy.mock.calls[0][0].itens).toEqual([expect.objectContaining({ produtoNome: 'Cabo USB-C', quantidade: 12, subtotal: 120 })]);
  });

  it('the unit price field shows two decimals like the subtotal beside it once left, and the entry as typed while typing', async () => {
    const dialog = await novaVenda();
    fireEvent.click(within(dialog).getByText('Manual'));
    const preco = within(dialog).getByLabelText('Preço unitário') as HTMLInputElement;
    fireEvent.change(preco, { target: { value: '89.9' } });
    expect(preco.value).toBe('89.9');
    fireEvent.blur(preco);
    expect(preco.value).toBe('89.90');
    expect(linha(dialog, 0).querySelector('.venda-linha-subtotal')!.textContent).toBe('R$\u00a089,90');
  });

  it('an emptied quantity reads as 1 once the field is left', async () => {
    const dialog = await novaVenda();
    fireEvent.click(within(dialog).getByText('Manual'));
    const qtd = within(dialog).getByLabelText('Quantidade') as HTMLInputElement;
    fireEvent.change(qtd, { target: { value: '3' } });
    fireEvent.change(qtd, { target: { value: '' } });
    expect(qtd.value).toBe('');
    fireEvent.blur(qtd);
    expect(qtd.value).toBe('1');
  });

  it('a scan right after "+ Item" lands in the new line, whose Enter adds no line of its own', async () => {
    const dialog = await novaVenda();
    await escolherProduto(dialog, '789100000001');
    expect(await within(linha(dialog, 0)).findByText('Selecionado', {}, SLOW)).toBeTruthy();
    fireEvent.click(within(dialog).getByText('+ Item'));
    // the scanner types wherever the focus is
    const foco = document.activeElement as HTMLInputElement;
    expect(foco).toBe(picker(dialog, 1));
    fireEvent.change(foco, { target: { value: '789100000002' } });
    fireEvent.keyDown(foco, { key: 'Enter' });
    expect(await within(linha(dialog, 1)).findByText('Selecionado', {}, SLOW)).toBeTruthy();
    expect(picker(dialog, 1).value).toBe('Fone Bluetooth');
    expect(picker(dialog, 0).value).toBe('Capa Silicone');
    expect(dialog.querySelectorAll('.venda-linha')).toHaveLength(2);
  });

  it('"+ Item" before the catalogue has loaded says it is loading, and a scan made meanwhile is chosen once it loads', async () => {
    const entregar = segurarCargaDosProdutos();
    const dialog = await novaVenda();
    fireEvent.click(within(dialog).getByText('+ Item'));
    expect(toasts.map(([m]) => m)).not.toContain('Cadastre produtos antes de adicionar itens à venda.');
    const input = picker(dialog, 0);
    fireEvent.focus(input);
    expect(within(dialog).getByText('Carregando produtos...')).toBeTruthy();
    expect(within(dialog).queryByText(/Nenhum produto encontrado/)).toBeNull();
    fireEvent.change(input, { target: { value: '789100000002' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await act(async () => entregar());
    expect(await within(linha(dialog, 0)).findByText('Selecionado', {}, SLOW)).toBeTruthy();
    expect(picker(dialog, 0).value).toBe('Fone Bluetooth');
  });

  it('the picker offers a product made while the form is open, and keeps its list while the products load again', async () => {
    const dialog = await novaVenda();
    await criarProduto({ nome: 'Carregador USB-C', preco: 60, estoque: 2 });
    await escolherProduto(dialog, 'carregador usb');
    expect(await within(linha(dialog, 0)).findByText('Selecionado', {}, SLOW)).toBeTruthy();
    const entregar = segurarCargaDosProdutos();
    await escolherProduto(dialog, 'capa silicone', 1);
    expect(await within(linha(dialog, 1)).findByText('Selecionado', {}, SLOW)).toBeTruthy();
    expect(picker(dialog, 1).value).toBe('Capa Silicone');
    await act(async () => entregar());
    expect(picker(dialog, 0).value).toBe('Carregador USB-C');
  });

  it('"+ Item" with an empty catalogue, once loaded, still says there are no products', async () => {
    await produtosRepo.remove(capa.id);
    await produtosRepo.upsert({ ...fone, ativo: false });
    const contagem = vi.spyOn(janelaProdutos, 'sugerirProdutosVenda');
    const dialog = await novaVenda();
    // the count of active products the form asks the index for, answered
    await waitFor(() => expect(contagem).toHaveBeenCalled());
    await act(async () => {
      await contagem.mock.results[0].value;
    });
    fireEvent.click(within(dialog).getByText('+ Item'));
    expect(toasts).toContainEqual(['Cadastre produtos antes de adicionar itens à venda.', 'warning']);
    expect(dialog.querySelectorAll('.venda-linha')).toHaveLength(0);
  });

  it('the customer field opens no suggestion list over "+ Item" until something is typed', async () => {
    await clientesRepo.upsert({ id: 'c-ana', nome: 'Ana Souza', storeId: STORE });
    const dialog = await novaVenda();
    const cliente = within(dialog).getByPlaceholderText('Digite o nome do cliente (opcional)...');
    fireEvent.change(cliente, { target: { value: 'ana' } });
    expect(await within(dialog).findByRole('option', { name: /Ana Souza/ }, SLOW)).toBeTruthy();
    fireEvent.change(cliente, { target: { value: '' } });
    fireEvent.blur(cliente);
    fireEvent.focus(cliente);
    expect(dialog.querySelector('.client-autocomplete .autocomplete-dropdown')).toBeNull();
  });

  it.each([
    ['a name typed without its accent', 'conceicao', 'Maria Conceição'],
    ['a surname typed first', 'CONCEIÇÃO mar', 'Maria Conceição'],
    ['a CPF as typed', '123.456.7', 'Maria Conceição'],
    ['a phone without its area code', '98765', 'Maria Conceição'],
    ['a phone with its area code and mask', '(11) 98765-4', 'Maria Conceição'],
    ['the other customer’s name', 'jose', 'José Prado'],
  ])('the customer picker finds a customer by %s and the sale carries the customer read again by id', async (_nome, typed, nome) => {
    const spy = vi.spyOn(vendas, 'criarVenda');
    await clientesRepo.upsert({ id: 'c-maria', nome: 'Maria Conceição', cpf: '123.456.789-09', telefone: '(11) 98765-4321', storeId: STORE });
    await clientesRepo.upsert({ id: 'c-jose', nome: 'José Prado', telefone: '(21) 3333-0000', endereco: 'Rua A', storeId: STORE });
    const dialog = await novaVenda();
    const cliente = within(dialog).getByPlaceholderText('Digite o nome do cliente (opcional)...');
    fireEvent.change(cliente, { target: { value: typed } });
    const opcoes = await within(dialog).findAllByRole('option', { name: new RegExp(nome) }, SLOW);
    expect(Array.from(dialog.querySelectorAll('.client-autocomplete [role="option"] .option-name')).map((o) => o.textContent)).toEqual([nome]);
    fireEvent.click(opcoes[0]);
    await waitFor(() => expect((cliente as HTMLInputElement).value).toBe(nome), SLOW);
    await escolherProduto(dialog, 'capa');
    expect(await within(dialog).findByText('Selecionado', {}, SLOW)).toBeTruthy();
    fireEvent.click(within(dialog).getByText('Finalizar Venda'));
    await waitFor(() => expect(spy).toHaveBeenCalledTimes(1), SLOW);
    expect(spy.mock.calls[0][0]).toMatchObject({ clienteNome: nome });
  });

  it.each([
    ['pelicula', 'Película 3D'],
    ['PELÍCULA', 'Película 3D'],
    ['capa silicone', 'Capa Silicone'],
  ])('the product picker finds %j as %j, whatever the case and accents', async (typed, nome) => {
    await criarProduto({ nome: 'Película 3D', preco: 20, estoque: 4 });
    const dialog = await novaVenda();
    await escolherProduto(dialog, typed);
    expect(await within(linha(dialog, 0)).findByText('Selecionado', {}, SLOW)).toBeTruthy();
    expect(picker(dialog, 0).value).toBe(nome);
  });
});

describe('warranty preferences', () => {
  it('with the warranty pinned at 3 months every new or reset form starts at 3, the selector locked', async () => {
    localStorage.setItem(`kestrova-sale-warranty-pinned:${STORE}`, '1');
    localStorage.setItem(`kestrova-sale-warranty-months:${STORE}`, '3');
    const dialog = await novaVenda();
    const meses = () => within(screen.getByRole('dialog')).getByText('Garantia (meses)').querySelector('select') as HTMLSelectElement;
    await waitFor(() => expect(meses().value).toBe('3'));
    expect(meses().disabled).toBe(true);
    expect(within(dialog).getByText('Padrão: 3 mês(es)')).toBeTruthy();
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    fireEvent.click(within(dialog).getByText('Cancelar'));
    fireEvent.click(screen.getByText('Nova venda'));
    expect(meses().value).toBe('3');
    expect(meses().disabled).toBe(true);
  });

  it('pinning writes the flag and months, unpinning the months writes "0" and unpinning the terms removes their key', async () => {
    const dialog = await novaVenda();
    const meses = within(dialog).getByText('Garantia (meses)').querySelector('select')!;
    fireEvent.change(meses, { target: { value: '6' } });
    fireEvent.click(within(dialog).getByTitle('Fixar garantia padrão'));
    expect(localStorage.getItem(`kestrova-sale-warranty-pinned:${STORE}`)).toBe('1');
    expect(localStorage.getItem(`kestrova-sale-warranty-months:${STORE}`)).toBe('6');
    fireEvent.click(within(dialog).getByTitle('Desfixar garantia padrão'));
    expect(localStorage.getItem(`kestrova-sale-warranty-pinned:${STORE}`)).toBe('0');
    expect(localStorage.getItem(`kestrova-sale-warranty-months:${STORE}`)).toBe('0');

    fireEvent.change(within(dialog).getByPlaceholderText(/Garantia cobre defeitos/), { target: { value: '  Troca em 7 dias  ' } });
    fireEvent.click(within(dialog).getByTitle('Fixar termos de garantia como padrão'));
    expect(localStorage.getItem(`kestrova-sale-warranty-terms:${STORE}`)).toBe('Troca em 7 dias');
    expect(localStorage.getItem(`kestrova-sale-warranty-terms-pinned:${STORE}`)).toBe('1');
    expect(within(dialog).getByText('Padrão fixo')).toBeTruthy();
    fireEvent.click(within(dialog).getByTitle('Desfixar termos de garantia'));
    expect(localStorage.getItem(`kestrova-sale-warranty-terms-pinned:${STORE}`)).toBeNull();
  });
});

describe('the sales list', () => {
  it('shows each sale with its number, lines and money block, and publishes its counts for diagnostics', async () => {
    await vendasRepo.upsert({
      id: 'venda-antiga',
      numero_venda: '0042',
      total: 90,
      itens: [
        { produtoId: 'p-old', produtoNome: 'Capa', produtoMarca: 'Apple', produtoModelo: 'X', quantidade: 2, precoUnitario: 50, subtotal: 100 },
      ],
      formaPagamento: 'dinheiro',
      vendedor: 'caixa',
      clienteNome: 'Ana',
      data: '2026-03-10T15:30:00.000Z',
      storeId: STORE,
    });
    await abrirPagina();
    const card = await screen.findByRole('article', { name: 'Venda V-0042' }, SLOW);
    expect(within(card).getByText('Cliente: Ana')).toBeTruthy();
    expect(within(card).getByText('2x Capa (Apple X) - R$ 100,00')).toBeTruthy();
    expect(Array.from(card.querySelectorAll('.venda-money-row')).map((r) => r.textContent)).toEqual([
      'Total Bruto:R$\u00a0100,00',
      'Desconto:- R$\u00a010,00',
      'Total Líquido:R$\u00a090,00',
    ]);
    expect(within(card).getByRole('button', { name: 'Salvar comprovante em PDF 80mm' })).toBeTruthy();
    expect(within(card).getByRole('button', { name: 'Imprimir' })).toBeTruthy();
    // an attendant may not delete
    expect(within(card).queryByTitle('Excluir venda')).toBeNull();
    // Each report replaces the window's object: read it anew on each try.
    const diag = () => (window as unknown as { __KESTROVA_UI_DIAGNOSTICS__: Record<string, Record<string, unknown>> }).__KESTROVA_UI_DIAGNOSTICS__;
    await waitFor(() =>
      expect(diag().vendas).toMatchObject({ key: 'vendas', route: '/vendas', hasActiveFilter: false, filterSummary: 'sem filtro' }),
    );
    expect(diag().vendas.totalCount).toBe(diag().vendas.visibleCount);
  });

  it('a store whose index is still being built says the list may be incomplete, and stops saying it once the index is complete', async () => {
    await vendasRepo.upsert(vendaDe('venda-pronta', 51, 'Ana', '2026-03-10T15:30:00.000Z'));
    await abrirPagina();
    await screen.findByRole('article', { name: 'Venda V-0051' }, SLOW);
    expect(screen.getByRole('status').textContent).toBe('Organizando o histórico… os resultados podem estar incompletos');
    expect(await moveStoreIndex()).toBe(true);
    await waitFor(() => expect(screen.queryByText('Organizando o histórico… os resultados podem estar incompletos')).toBeNull(), SLOW);
  });

  it('names the payment method by its label, not its stored value, and keeps the stored value', async () => {
    await vendasRepo.upsert({
      id: 'venda-credito',
      numero_venda: '0077',
      total: 300,
      itens: [{ produtoId: 'p', produtoNome: 'Fone', quantidade: 1, precoUnitario: 300, subtotal: 300 }],
      formaPagamento: 'credito',
      parcelas: 3,
      vendedor: 'caixa',
      clienteNome: 'Consumidor final',
      data: '2026-03-10T15:30:00.000Z',
      storeId: STORE,
    });
    await abrirPagina();
    const card = await screen.findByRole('article', { name: 'Venda V-0077' }, SLOW);
    expect(card.querySelector('.venda-card-forma')!.textContent).toBe('Cartão Crédito');
    expect((await vendasRepo.listAsync()).find((v) => v.id === 'venda-credito')?.formaPagamento).toBe('credito');
  });

  it('filters by the search after both debounces, reports it for diagnostics, and "Limpar busca" shows every sale again', async () => {
    for (const [id, numero, cliente] of [
      ['venda-a', '0101', 'Ana'],
      ['venda-b', '0102', 'Bruno'],
    ]) {
      await vendasRepo.upsert({
        id,
        numero_venda: numero,
        total: 10,
        itens: [{ produtoId: 'p', produtoNome: 'Capa', quantidade: 1, precoUnitario: 10, subtotal: 10 }],
        formaPagamento: 'pix',
        vendedor: 'caixa',
        clienteNome: cliente,
        data: new Date().toISOString(),
        storeId: STORE,
      });
    }
    await abrirPagina();
    await screen.findByRole('article', { name: 'Venda V-0102' }, SLOW);
    fireEvent.change(screen.getByPlaceholderText('Buscar por número, cliente, vendedor, produto...'), { target: { value: 'bruno' } });
    await waitFor(() => expect(screen.queryByRole('article', { name: 'Venda V-0101' })).toBeNull(), SLOW);
    expect(screen.getByRole('article', { name: 'Venda V-0102' })).toBeTruthy();
    expect(screen.getByText('1 venda')).toBeTruthy();
    // Each report replaces the window's object: read it anew on each try.
    const diag = () => (window as unknown as { __KESTROVA_UI_DIAGNOSTICS__: Record<string, Record<string, unknown>> }).__KESTROVA_UI_DIAGNOSTICS__;
    await waitFor(() => expect(diag().vendas).toMatchObject({ hasActiveFilter: true, filterSummary: 'busca="bruno"', visibleCount: 1 }));

    fireEvent.change(screen.getByPlaceholderText('Buscar por número, cliente, vendedor, produto...'), { target: { value: 'ninguém' } });
    fireEvent.click(await screen.findByText('Limpar busca', {}, SLOW));
    await screen.findByRole('article', { name: 'Venda V-0101' }, SLOW);
    expect((screen.getByPlaceholderText('Buscar por número, cliente, vendedor, produto...') as HTMLInputElement).value).toBe('');
  });
});

// A numbered sale of one line; `numero` 0 leaves it waiting for its number.
function vendaDe(id: string, numero: number, cliente: string, data: string, produto = 'Capa') {
  return {
    id,
    ...(numero > 0
      ? { numero_venda: String(numero).padStart(4, '0'), numero_venda_num: numero, number_status: 'final' as const }
      : { numero_venda: `PEND-${id}`, number_status: 'pending' as const }),
    total: 10,
    itens: [{ produtoId: 'p', produtoNome: produto, quantidade: 1, precoUnitario: 10, subtotal: 10 }],
    formaPagamento: 'pix' as const,
    vendedor: 'caixa',
    clienteNome: cliente,
    data,
    storeId: STORE,
  };
}

const cartoes = () => screen.queryAllByRole('article').map((a) => a.getAttribute('aria-label'));
const nomeDoCartao = (v: { numero_venda?: string }) => `Venda V-${v.numero_venda}`;

describe('the sales list read a page at a time', () => {
  const dia = (d: number, h = 10) => new Date(Date.UTC(2026, 2, d, h)).toISOString();
  // Ten numbered sales and two waiting for their number: two pages of 8.
  async function semear() {
    // Earlier tests of this file leave sales in the store.
    for (const v of await vendasRepo.listAsync()) await vendasRepo.remove(v.id);
    for (let n = 1; n <= 10; n++) await vendasRepo.upsert(vendaDe(`v${n}`, n, n % 2 ? 'João Prado' : 'Maria', dia(n)));
    await vendasRepo.upsert(vendaDe('p1', 0, 'Ana', dia(20)));
    await vendasRepo.upsert(vendaDe('p2', 0, 'Bia', dia(21)));
    expect(await moveStoreIndex()).toBe(true);
  }

  it.each<[string, () => Promise<unknown>]>([
    ['nothing changed', async () => undefined],
    ['a sale created with the highest number', () => vendasRepo.upsert(vendaDe('v11', 11, 'Caio', dia(11)))],
    ['a sale created waiting for its number', () => vendasRepo.upsert(vendaDe('p3', 0, 'Davi', dia(22)))],
    ['a waiting sale given its number', async () => vendasRepo.upsert({ ...vendaDe('p1', 12, 'Ana', dia(20)) })],
    ['a sale edited to another customer', () => vendasRepo.upsert(vendaDe('v5', 5, 'Zé', dia(5)))],
    ['a sale deleted', () => vendasRepo.remove('v10')],
    [
      'a sale deleted and a record the sale rules refuse written',
      async () => {
        await vendasRepo.remove('v9');
        await vendasRepo.upsert({ id: 'quebrada', numero_venda_num: 99, total: -1 } as never);
      },
    ],
  ])('after %s, each page shows what the whole list in display order shows', async (_nome, mudar) => {
    await semear();
    await abrirPagina();
    await screen.findByRole('article', { name: 'Venda V-PEND-p2' }, SLOW);
    await act(async () => {
      await mudar();
      window.dispatchEvent(new CustomEvent('kestrova:repo-changed'));
    });
    // Page 1 first shows the first 8 of the whole list read in display order.
    await waitFor(() => expect(cartoes()).toEqual(ordenarVendas(listarVendas()).slice(0, cartoes().length).map(nomeDoCartao)), SLOW);
    // The count is the collection's: a record the sale rules refuse is
    // counted there, but never shown as a card.
    const registros = (await vendasRepo.listAsync()).length;
    await waitFor(() => expect(screen.getByText(`${registros} vendas`)).toBeTruthy(), SLOW);
    const primeira = cartoes();
    fireEvent.click(screen.getByRole('button', { name: 'Ir para página 2' }));
    await waitFor(() => expect(cartoes()).not.toEqual(primeira), SLOW);
    expect([...primeira, ...cartoes()]).toEqual(ordenarVendas(listarVendas()).map(nomeDoCartao));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it.each([
    ['a name typed without its accent', 'joao', ['v9', 'v7', 'v5', 'v3', 'v1']],
    ['a surname in capitals', 'PRADO', ['v9', 'v7', 'v5', 'v3', 'v1']],
    ["a line's product", 'película', ['v4']],
    ['the seller', 'caixa', null],
    ['a word nobody has', 'ninguém', []],
  ])('the search finds by %s and pages what it finds', async (_nome, busca, ids) => {
    await semear();
    await vendasRepo.upsert(vendaDe('v4', 4, 'Maria', dia(4), 'Película Vidro'));
    await abrirPagina();
    await screen.findByRole('article', { name: 'Venda V-PEND-p2' }, SLOW);
    fireEvent.change(screen.getByPlaceholderText('Buscar por número, cliente, vendedor, produto...'), { target: { value: busca } });
    const todas = ordenarVendas(listarVendas());
    const achadas = ids === null ? todas : todas.filter((v) => ids.includes(v.id));
    await waitFor(() => expect(cartoes()).toEqual(achadas.slice(0, 8).map(nomeDoCartao)), SLOW);
    expect(screen.getByText(pluralCount(achadas.length, 'venda', 'vendas'))).toBeTruthy();
  });
});
