// @vitest-environment jsdom
// The pages whose forms pick a customer (returns, receipts, customer orders,
// service orders) find one through the host's index as the user types, by a
// name without its accents, a CPF or a phone as typed, and none of them reads
// the customer register whole to open, to search or to show its rows.
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import type { ReactElement } from 'react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshInstallation, signInAs, STORE } from '../test-support/access-fixtures';
import { clientesRepo, STORE_CHANGED_EVENT } from '../data';
import type { Encomenda } from '../shop/types';
import { ReciboPage } from './finance/ReciboPage';
import { DevolucaoPage } from './sales/DevolucaoPage';
import { OrdensPage } from './service-orders/OrdensPage';
import { EncomendasPage } from './shop/EncomendasPage';
import { useTelefonesDosClientes } from './shop/useEncomendas';

const SLOW = { timeout: 20000 };
vi.setConfig({ testTimeout: 60_000 });

// A read of the register through the repository's list (its first use loads
// every customer, its later ones hand out the whole list). The start's own
// load of its core collections is not a page's read and is not counted here.
const LEITURAS_INTEIRAS = ['list', 'listAsync', 'listLoadedAsync', 'getById', 'held'] as const;
let leiturasInteiras = 0;

beforeEach(async () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  await freshInstallation();
  signInAs('admin');
  await clientesRepo.upsert({ id: 'c-maria', nome: 'Maria Conceição', cpf: '123.456.789-09', telefone: '(11) 98765-4321', storeId: STORE });
  await clientesRepo.upsert({ id: 'c-jose', nome: 'José Prado', cpf: '321.654.987-00', telefone: '(21) 3333-0000', storeId: STORE });
  // The seeding filled this run's list; a page opened after a start finds it empty.
  window.dispatchEvent(new Event(STORE_CHANGED_EVENT));
  leiturasInteiras = 0;
  for (const metodo of LEITURAS_INTEIRAS) {
    const original = (clientesRepo[metodo] as (...args: unknown[]) => unknown).bind(clientesRepo);
    vi.spyOn(clientesRepo, metodo).mockImplementation(((...args: unknown[]) => {
      leiturasInteiras += 1;
      return original(...args);
    }) as never);
  }
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

interface Pagina {
  nome: string;
  pagina: () => ReactElement;
  abrir: () => Promise<void>;
  placeholder: string;
}

const clicar = async (texto: string, selector?: string): Promise<void> =>
  void fireEvent.click(await screen.findByText(texto, selector ? { selector } : {}, SLOW));

const PAGINAS: Pagina[] = [
  {
    nome: 'the returns page',
    pagina: () => <DevolucaoPage />,
    abrir: () => clicar('+ Nova Devolução'),
    placeholder: 'Buscar cliente por nome, telefone ou CPF...',
  },
  {
    nome: 'the receipts page',
    pagina: () => <ReciboPage />,
    abrir: () => clicar('+ Gerar recibo', 'button.btn-primary'),
    placeholder: 'Digite o nome do cliente...',
  },
  {
    nome: 'the customer orders page',
    pagina: () => <EncomendasPage />,
    abrir: () => clicar('+ Nova Encomenda', '.encomendas-create-button'),
    placeholder: 'Buscar cliente por nome, telefone ou CPF...',
  },
  {
    nome: 'the service orders page',
    pagina: () => <OrdensPage />,
    abrir: async () => {
      fireEvent.click((await screen.findAllByText('Nova ordem', {}, SLOW))[0]);
      await screen.findByText('Nova Ordem de Serviço', {}, SLOW);
    },
    placeholder: 'Digite o nome do cliente...',
  },
];

const BUSCAS = [
  ['a name typed without its accents', 'conceicao', 'Maria Conceição'],
  ['a CPF as typed', '321.654', 'José Prado'],
  ['a phone without its area code', '98765', 'Maria Conceição'],
  ['a phone with its area code and mask', '(21) 3333', 'José Prado'],
] as const;

const CASOS = PAGINAS.flatMap((p) => BUSCAS.map(([como, digitado, nome]) => ({ ...p, como, digitado, esperado: nome })));

describe('the customer pickers of the business forms', () => {
  it.each(CASOS)(
    '$nome finds a customer by $como and reads no customer register whole',
    async ({ pagina, abrir, placeholder, digitado, esperado }) => {
      render(<MemoryRouter>{pagina()}</MemoryRouter>);
      await abrir();
      const campo = screen.getByPlaceholderText(placeholder) as HTMLInputElement;
      fireEvent.focus(campo);
      fireEvent.change(campo, { target: { value: digitado } });
      const opcao = await screen.findByText(esperado, { selector: '.option-name' }, SLOW);
      expect(Array.from(document.querySelectorAll('.client-autocomplete .option-name')).map((o) => o.textContent)).toEqual([esperado]);
      fireEvent.click(opcao);
      await waitFor(() => expect(campo.value).toBe(esperado), SLOW);
      // what the page does after opening (its reloads, its warm-ups) counts too
      await act(() => new Promise((resolve) => setTimeout(resolve, 400)));
      expect(leiturasInteiras).toBe(0);
    },
  );
});

describe('the phones of the customer orders in sight', () => {
  const encomenda = (id: string, clienteId: string) => ({ id, clienteId, clienteNome: '', produto: 'Capa', quantidade: 1 }) as Encomenda;

  it('are read by the ids of the cards shown, follow a new page of cards and leave a customer that is gone without one', async () => {
    const { result, rerender } = renderHook(({ cards }) => useTelefonesDosClientes(cards), {
      initialProps: { cards: [encomenda('e1', 'c-maria'), encomenda('e2', 'c-apagado')] },
    });
    await waitFor(() => expect(result.current.get('c-maria')).toBe('(11) 98765-4321'), SLOW);
    expect(result.current.has('c-apagado')).toBe(false);
    rerender({ cards: [encomenda('e3', 'c-jose')] });
    await waitFor(() => expect([...result.current]).toEqual([['c-jose', '(21) 3333-0000']]), SLOW);
    expect(leiturasInteiras).toBe(0);
  });
});
