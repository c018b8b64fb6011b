// @vitest-environment jsdom
// The purchase page: the pickers' checks, a save whose second photo fails,
// pinned terms saved as the device's snapshot, and an empty price.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshInstallation, signInAs } from '../../test-support/access-fixtures';
import { pessoasRepo, usadosArquivosRepo, usadosRepo } from '../../data';
import { listarMovimentacoesAsync } from '../../ledger/movimentacoes';
import * as arquivos from '../../shop/usados-arquivos';
import { attachToastReceiver } from '../../ui/toast';
import * as compraPage from './compra-usados-model';
import { CompraUsadosPage } from './CompraUsadosPage';
import { COMPRA_TEXTS, MAX_FILE_BYTES, TERMO_COMPRA_PADRAO, checkPicked } from './compra-usados-model';

const SLOW = { timeout: 8000 };
let toasts: Array<[string, string]> = [];
let detach = () => {};

beforeEach(async () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  await freshInstallation();
  signInAs('atendente');
  for (const repo of [usadosRepo, pessoasRepo, usadosArquivosRepo]) {
    await repo.listAsync();
    await repo.clear();
  }
  toasts = [];
  detach = attachToastReceiver((m, t) => toasts.push([m, t]));
});
afterEach(() => {
  cleanup();
  detach();
  vi.restoreAllMocks();
});

function sized(name: string, type: string, size: number): File {
  const f = new File(['x'], name, { type });
  Object.defineProperty(f, 'size', { value: size });
  return f;
}

describe('the pickers', () => {
  it.each<[string, 'photo' | 'document', File, string | null]>([
    ['a photo of exactly 10 MiB', 'photo', sized('a.jpg', 'image/jpeg', MAX_FILE_BYTES), null],
    ['a photo one byte over', 'photo', sized('a.jpg', 'image/jpeg', MAX_FILE_BYTES + 1), '❌ "a.jpg" muito grande (máx: 10MB)'],
    ['a HEIC photo typed image/heif by this platform', 'photo', sized('a.heic', 'image/heif', 10), null],
    ['a HEIC photo typed image/heic', 'photo', sized('a.heic', 'image/heic', 10), null],
    ['a GIF photo', 'photo', sized('a.gif', 'image/gif', 10), '❌ "a.gif" não é uma imagem válida'],
    ['a PDF among photos', 'photo', sized('a.pdf', 'application/pdf', 10), '❌ "a.pdf" não é uma imagem válida'],
    ['a PDF document', 'document', sized('a.pdf', 'application/pdf', 10), null],
    ['a WEBP document', 'document', sized('a.webp', 'image/webp', 10), '❌ "a.webp" deve ser PDF, JPG ou PNG'],
    [
      'a Word document',
      'document',
      sized('a.docx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', 10),
      '❌ "a.docx" deve ser PDF, JPG ou PNG',
    ],
    ['a document one byte over', 'document', sized('a.pdf', 'application/pdf', MAX_FILE_BYTES + 1), '❌ "a.pdf" muito grande (máx: 10MB)'],
  ])('%s', (_case, kind, file, error) => {
    const r = checkPicked([file], kind);
    expect(r.errors).toEqual(error ? [error] : []);
    expect(r.accepted).toHaveLength(error ? 0 : 1);
  });
});

function renderPage() {
  render(
    <MemoryRouter>
      <CompraUsadosPage />
    </MemoryRouter>,
  );
}

function fill(titulo: string, nome: string, valor = '') {
  fireEvent.change(screen.getByPlaceholderText('Nome do vendedor'), { target: { value: nome } });
  fireEvent.change(screen.getByPlaceholderText('Ex: iPhone 11 64GB'), { target: { value: titulo } });
  if (valor) fireEvent.change(document.querySelector('input[type="number"]')!, { target: { value: valor } });
}

describe('saving a purchase', () => {
  it('warns with the count and the name of the photo that failed, and keeps the device with the other photo', async () => {
    const real = arquivos.anexarFotoUsado;
    vi.spyOn(arquivos, 'anexarFotoUsado').mockImplementation((usadoId, file) =>
      (file as File).name === 'b.jpg' ? Promise.reject(new Error('disco cheio')) : real(usadoId, file),
    );
    renderPage();
    fill('iPhone 11', 'Ana', '800');
    fireEvent.change(screen.getByLabelText('Fotos do aparelho'), {
      target: { files: [new File(['a'], 'a.jpg', { type: 'image/jpeg' }), new File(['b'], 'b.jpg', { type: 'image/jpeg' })] },
    });
    expect(toasts).toContainEqual(['✅ 2 foto(s) adicionada(s)', 'success']);
    fireEvent.click(screen.getByText('Salvar compra'));
    await waitFor(() => expect(toasts.map((t) => t[0])).toContain('Compra salva, mas 1 arquivo(s) falharam. Falharam: b.jpg'), SLOW);
    const [usado] = await usadosRepo.listAsync();
    expect(usado).toMatchObject({ titulo: 'iPhone 11', status: 'em_estoque', valorCompra: 800 });
    const rows = (await usadosArquivosRepo.listAsync()).filter((r) => r.usadoId === usado.id);
    expect(rows.map((r) => r.originalName)).toEqual(['a.jpg']);
    expect(await screen.findByText('Ver fotos (1)', {}, SLOW)).toBeTruthy();
  });

  it('saves an empty price as 0 and posts no exit; a blank title writes nothing', async () => {
    renderPage();
    fill('', 'Ana');
    fireEvent.click(screen.getByText('Salvar compra'));
    expect(toasts).toContainEqual(['Título do usado é obrigatório.', 'warning']);
    fill('Moto G', 'Ana');
    fireEvent.click(screen.getByText('Salvar compra'));
    await waitFor(() => expect(toasts).toContainEqual(['Compra salva com sucesso!', 'success']), SLOW);
    const [usado] = await usadosRepo.listAsync();
    expect(usado.valorCompra).toBe(0);
    expect((await listarMovimentacoesAsync()).filter((m) => m.origem_id === usado.id)).toEqual([]);
    expect(await pessoasRepo.listAsync()).toHaveLength(1);
  });

  it.each<[string, string]>([
    ['1e308', 'Valor de compra: Digite somente algarismos, com vírgula ou ponto antes dos centavos.'],
    ['1e3', 'Valor de compra: Digite somente algarismos, com vírgula ou ponto antes dos centavos.'],
    ['-5', 'Valor de compra: O valor deve ficar entre 0,00 e 99.999.999,99.'],
    ['100000000', 'Valor de compra: O valor deve ficar entre 0,00 e 99.999.999,99.'],
  ])('refuses a typed price of %s with the field named, before any seller or device is written', async (valor, message) => {
    renderPage();
    fill('Moto G', 'Ana', valor);
    fireEvent.click(screen.getByText('Salvar compra'));
    await waitFor(() => expect(toasts).toContainEqual([message, 'warning']), SLOW);
    expect(await pessoasRepo.listAsync()).toEqual([]);
    expect(await usadosRepo.listAsync()).toEqual([]);
  });

  it('shows the service reason when the device cannot be stored', async () => {
    renderPage();
    fill('Moto G', 'Ana', '100');
    const { usadosRepo: repo } = await import('../../data');
    vi.spyOn(repo, 'upsert').mockResolvedValue(null);
    fireEvent.click(screen.getByText('Salvar compra'));
    await waitFor(() => expect(toasts).toContainEqual(['Erro ao salvar usado.', 'error']), SLOW);
  });

  it.each([
    ['a CPF with a wrong check digit', 'CPF/CNPJ', '529.982.247-26', 'CPF/CNPJ inválido'],
    ['a 3-digit phone', 'Telefone', '123', 'Telefone inválido'],
  ])("refuses the seller's %s as the customers page does, and writes nothing", async (_, label, value, message) => {
    renderPage();
    fill('Moto G', 'Ana');
    fireEvent.change(screen.getByLabelText(label), { target: { value } });
    fireEvent.click(screen.getByText('Salvar compra'));
    await waitFor(() => expect(toasts).toContainEqual([message, 'error']), SLOW);
    expect(await pessoasRepo.listAsync()).toEqual([]);
    expect(await usadosRepo.listAsync()).toEqual([]);
  });

  it('locks pinned terms and saves them as the device snapshot', async () => {
    renderPage();
    const terms = (await screen.findByDisplayValue(/TERMO DE COMPRA/, {}, SLOW)) as HTMLTextAreaElement;
    expect(terms.value).toBe(TERMO_COMPRA_PADRAO);
    fireEvent.change(terms, { target: { value: 'Termos da loja' } });
    fireEvent.click(screen.getByText('Fixar como padrão'));
    expect(screen.getByText('Padrão ativo')).toBeTruthy();
    expect(terms.readOnly).toBe(true);
    expect(localStorage.getItem('kestrova:usados:purchase_terms_pinned')).toBe('1');
    fill('iPhone 8', 'Bia');
    fireEvent.click(screen.getByText('Salvar compra'));
    await waitFor(async () => expect((await usadosRepo.listAsync())[0]?.termos_compra_snapshot).toBe('Termos da loja'), SLOW);
  });
});

it('has the built-in terms of nine lines with signature lines of 54 characters', () => {
  const lines = TERMO_COMPRA_PADRAO.split('\n');
  expect(lines).toHaveLength(9);
  expect([lines[6].length, lines[7].length]).toEqual([54, 54]);
});

it.each<[string, number]>([
  ['iphone', 1],
  ['99887', 1],
  ['123.456', 1],
  ['iphone 11tela', 0],
  ['', 2],
])('the stock search for %j finds %i device(s), by device or seller field and never across two fields', (q, n) => {
  const { indexarEstoque, filtrarEstoque } = compraPage;
  const usados = [
    { id: 'u1', titulo: 'iPhone 11', descricao: 'Tela', valorCompra: 1, status: 'em_estoque' as const, vendedorId: 'p1' },
    { id: 'u2', titulo: 'Moto G', valorCompra: 1, status: 'em_estoque' as const },
  ];
  const pessoas = new Map([['p1', { id: 'p1', nome: 'Ana', telefone: '11 99887-0000', cpfCnpj: '123.456.789-09' }]]);
  expect(filtrarEstoque(indexarEstoque(usados, pessoas), q)).toHaveLength(n);
});

it.each<[number, number, string]>([
  [0, 0, '0 com foto • 0 docs'],
  [1, 1, '1 com foto • 1 doc'],
  [2, 3, '2 com foto • 3 docs'],
])('the documents card counts %i device(s) with photos and %i document(s) as %j, never "1 docs"', (comFoto, docs, texto) => {
  expect(COMPRA_TEXTS.cobertura(comFoto, docs)).toBe(texto);
});
