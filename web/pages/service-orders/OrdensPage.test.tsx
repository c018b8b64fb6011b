// @vitest-environment jsdom
// The service-order page over the Node double: the whole intake of a repair
// with its card and ledger, the page's refusals, rights, delete, the
// reload and the unlock secrets.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setDeletionCode } from '../../access/deletionCode';
import { freshInstallation, signInAs, STORE } from '../../test-support/access-fixtures';
import { getStoreSettings } from '../../access/settings';
import { clientesRepo, ordensRepo, taxasPagamentoRepo } from '../../data';
import { getDiagLogs } from '../../diagnostics';
import { listarMovimentacoesAsync } from '../../ledger/movimentacoes';
import * as ordensModule from '../../service-orders/ordens';
import { criarOrdem, listarOrdensAsync, type OrdemResult, type OrdemServico } from '../../service-orders';

function ordemSalva(r: OrdemResult): OrdemServico {
  if (!r.ok) throw new Error(r.motivo);
  return r.ordem;
}
import { hostDouble } from '../../test-support/host';
import { attachToastReceiver } from '../../ui/toast';
import { OrdensPage } from './OrdensPage';

const SLOW = { timeout: 20000 };
const SENHA = 'segredo-4471-xyz';
// whole intakes through the real data store: slow on a loaded 2-core machine
vi.setConfig({ testTimeout: 120_000 });
let toasts: Array<[string, string]> = [];
let detach = () => {};

beforeEach(async () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  await freshInstallation();
  toasts = [];
  detach = attachToastReceiver((m, t) => toasts.push([m, t]));
});
afterEach(() => {
  cleanup();
  detach();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function renderPage() {
  return render(
    <MemoryRouter>
      <OrdensPage />
    </MemoryRouter>,
  );
}

const form = () => document.querySelector('#ordem-form') as HTMLFormElement;
const field = (name: string) => form().querySelector(`[name="${name}"]`) as HTMLInputElement;
const change = (el: Element, value: string) => fireEvent.change(el, { target: { value } });
const dot = (i: number) => form().querySelector(`[data-index="${i}"]`) as HTMLElement;

async function openNewForm() {
  renderPage();
  await screen.findByText('Nenhuma OS encontrada', {}, SLOW).catch(() => undefined);
  fireEvent.click(screen.getAllByText('Nova ordem')[0]);
  await screen.findByText('Nova Ordem de Serviço', {}, SLOW);
}

async function quickCreateCustomer(nome: string) {
  const picker = screen.getByPlaceholderText('Digite o nome do cliente...');
  fireEvent.focus(picker);
  change(picker, nome);
  fireEvent.click(await screen.findByText(`Criar "${nome}"`, {}, SLOW));
  await waitFor(() => expect(toasts).toContainEqual(['Cliente criado com sucesso!', 'success']), SLOW);
  await waitFor(() => expect((picker as HTMLInputElement).value).toBe(nome), SLOW);
}

async function fillIntake() {
  await openNewForm();
  await quickCreateCustomer('Ana Souza');
  change(field('equipamento'), 'Celular');
  change(field('marca'), 'Samsung');
  change(field('modelo'), 'Galaxy A23');
  fireEvent.click(within(form()).getByLabelText('Tela quebrada'));
  change(field('defeito_descricao'), 'liga aquecido');
  change(field('senhaCliente'), SENHA);
  fireEvent.pointerDown(dot(0), { pointerType: 'mouse' });
  fireEvent.pointerEnter(dot(4), { pointerType: 'mouse' });
  fireEvent.pointerEnter(dot(8), { pointerType: 'mouse' });
  fireEvent.pointerUp(window);
  fireEvent.click(within(form()).getByLabelText('Carregador'));
  fireEvent.click(within(form()).getByLabelText('Outro', { selector: '.os-acessorios input' }));
  change(field('acessorio_outro'), 'Smartwatch');
  change(field('warranty_months'), '6');
}

describe('the intake of a repair', () => {
  it('saves the order concluded on credit 3x, posts 200 and a 17.98 fee, and shows the card; no secret reaches a log, toast or the ring', async () => {
    signInAs('tecnico', { username: 'Bruno' });
    await fillIntake();
    expect(screen.getByText('Tela quebrada • liga aquecido')).toBeTruthy();
    expect(screen.getByText('✅ 2 acessórios selecionados')).toBeTruthy();
    // payment fields only while concluded
    expect(field('formaPagamento')).toBeNull();
    change(field('status'), 'concluida');
    change(field('valorServico'), '150');
    change(field('valorPecas'), '50');
    change(field('formaPagamento'), 'credito');
    change(field('parcelas'), '3');
    expect(field('total').value).toBe('R$\u00a0200,00');
    fireEvent.submit(form());

    await waitFor(() => expect(toasts.some(([m]) => /^Ordem OS-\d{4} criada com sucesso!$/.test(m))).toBe(true), SLOW);
    const [ordem] = (await listarOrdensAsync()).filter((o) => o.modelo === 'Galaxy A23' && o.senhaCliente === SENHA);
    expect(ordem).toMatchObject({
      clienteNome: 'Ana Souza',
      defeito: 'Tela quebrada • liga aquecido',
      defeito_tipo: 'Outro',
      senhaPadrao: '0-4-8',
      acessorios: ['Carregador', 'Smartwatch'],
      warranty_months: 6,
      tecnico: 'Bruno',
      status: 'concluida',
      status_pagamento: 'pago',
      formaPagamento: 'credito',
      parcelas: 3,
    });
    expect(ordem.taxa_cartao_valor).toBeCloseTo(17.98, 10);

    const movs = (await listarMovimentacoesAsync()).filter((m) => m.origem_id === ordem.id);
    expect(movs.map((m) => [m.tipo, Math.round(m.valor * 100) / 100]).sort()).toEqual([
      ['servico', 200],
      ['taxa_cartao', 17.98],
    ]);
    expect(movs.every((m) => String(m.descricao).includes(`Ref:osrev:${ordem.id}:1`))).toBe(true);

    const card = (await waitFor(() => {
      const el = document.querySelector(`[data-ordem-id="${ordem.id}"]`);
      expect(el).not.toBeNull();
      return el;
    }, SLOW)) as HTMLElement;
    const text = card.textContent ?? '';
    for (const part of [
      'Cartão crédito • 3x',
      'Taxa cartão- R$\u00a07,90',
      'Custo parcelado- R$\u00a010,08',
      'Total líquidoR$\u00a0182,02',
      'Garantia: 6 meses',
      'Concluída',
    ]) {
      expect(text).toContain(part);
    }
    // the technician has no delete right: no delete action on the card
    expect(within(card).queryByTitle('Excluir ordem')).toBeNull();
    expect(within(card).getByTitle('Editar ordem')).toBeTruthy();

    const consoles = [console.error, console.warn, console.info, console.log].flatMap(
      (f) => (f as unknown as { mock: { calls: unknown[][] } }).mock.calls,
    );
    const hostLines = hostDouble()
      .calls.filter((c) => c.cmd === 'log|log')
      .map((c) => c.args);
    const all = JSON.stringify([consoles, hostLines, getDiagLogs(), toasts]);
    expect(all).not.toContain(SENHA);
    expect(all).not.toContain('0-4-8');
    await ordensRepo.localStore.snapshotWritten();
    const stored = Object.keys(localStorage).map((k) => `${k}=${localStorage.getItem(k)}`);
    expect(stored.some((line) => line.includes(':orders:fallback-snapshot='))).toBe(true);
    expect(stored.join('\n')).not.toContain(SENHA);
  });
});

describe('the page refusals', () => {
  beforeEach(() => signInAs('atendente'));

  it.each<[string, () => Promise<void>, [string, string]]>([
    ['no customer chosen', async () => undefined, ['Selecione um cliente.', 'warning']],
    [
      'no defect ticked or written',
      async () => {
        await quickCreateCustomer('Carla Dias');
      },
      ['Informe ao menos um defeito relatado ou um defeito avulso.', 'warning'],
    ],
    [
      'the service refuses a missing equipment with its own text',
      async () => {
        await quickCreateCustomer('Davi Lima');
        fireEvent.click(within(form()).getByLabelText('Molhou'));
      },
      ['Informe o equipamento para continuar.', 'error'],
    ],
  ])('%s: the toast, and the form keeps its data', async (_n, fill, toast) => {
    await openNewForm();
    await fill();
    change(field('situacao'), 'Riscos na tela');
    fireEvent.submit(form());
    await waitFor(() => expect(toasts).toContainEqual(toast), SLOW);
    expect(screen.getByText('Nova Ordem de Serviço')).toBeTruthy();
    expect(field('situacao').value).toBe('Riscos na tela');
  });

  it('a customer id that is not in the list is "Cliente não encontrado."', async () => {
    await clientesRepo.upsert({ id: 'c-gone', nome: 'Zeca Gone', storeId: STORE });
    await openNewForm();
    const picker = screen.getByPlaceholderText('Digite o nome do cliente...');
    fireEvent.focus(picker);
    change(picker, 'Zeca');
    fireEvent.click(await screen.findByText('Zeca Gone', { selector: '.option-name' }, SLOW));
    await clientesRepo.remove('c-gone');
    window.dispatchEvent(new Event('kestrova:store-changed'));
    fireEvent.click(within(form()).getByLabelText('Molhou'));
    change(field('equipamento'), 'Celular');
    await new Promise((r) => setTimeout(r, 200));
    fireEvent.submit(form());
    await waitFor(() => expect(toasts).toContainEqual(['Cliente não encontrado.', 'error']), SLOW);
  });
});

describe('rights and delete', () => {
  async function confirmCode(code: string) {
    change(screen.getByPlaceholderText('Digite a senha'), code);
    const button = screen.getByText('🗑️ Confirmar Exclusão') as HTMLButtonElement;
    await waitFor(() => expect(button.disabled).toBe(false), SLOW);
    fireEvent.click(button);
  }

  async function seeded() {
    await clientesRepo.upsert({ id: 'c-del', nome: 'Eva Paga', storeId: STORE });
    const o = ordemSalva(
      await criarOrdem({ clienteId: 'c-del', clienteNome: 'Eva Paga', equipamento: 'Celular', defeito: 'Molhou', senhaCliente: SENHA }),
    );
    expect(o).not.toBeNull();
    return o!;
  }

  it('asks for the deletion code, deletes and reverses; the secret stays out of every log', async () => {
    signInAs('admin');
    await setDeletionCode('4321');
    const o = await seeded();
    renderPage();
    const card = (await waitFor(() => {
      const el = document.querySelector(`[data-ordem-id="${o.id}"]`);
      expect(el).not.toBeNull();
      return el;
    }, SLOW)) as HTMLElement;
    fireEvent.click(within(card).getByTitle('Excluir ordem'));
    expect(await screen.findByText('🔐 Confirmar Exclusão de Ordem', {}, SLOW)).toBeTruthy();
    await confirmCode('4321');
    await waitFor(() => expect(toasts).toContainEqual(['✅ Ordem excluída e estornada no fluxo de caixa!', 'success']), SLOW);
    expect((await listarOrdensAsync()).some((x) => x.id === o.id)).toBe(false);
    const hostLines = hostDouble()
      .calls.filter((c) => c.cmd === 'log|log')
      .map((c) => c.args);
    expect(JSON.stringify([hostLines, getDiagLogs(), toasts])).not.toContain(SENHA);
  });

  it('a session that loses the delete right between the click and the code deletes nothing', async () => {
    signInAs('admin');
    await setDeletionCode('4321');
    const o = await seeded();
    renderPage();
    const card = (await waitFor(() => {
      const el = document.querySelector(`[data-ordem-id="${o.id}"]`);
      expect(el).not.toBeNull();
      return el;
    }, SLOW)) as HTMLElement;
    fireEvent.click(within(card).getByTitle('Excluir ordem'));
    await screen.findByText('🔐 Confirmar Exclusão de Ordem', {}, SLOW);
    signInAs('tecnico');
    await confirmCode('4321');
    await waitFor(() => expect(toasts).toContainEqual(['Sem permissão para excluir', 'error']), SLOW);
    expect((await listarOrdensAsync()).some((x) => x.id === o.id)).toBe(true);
  });

  it('re-checks the create right at submit', async () => {
    signInAs('atendente');
    await openNewForm();
    await quickCreateCustomer('Fabi Rocha');
    fireEvent.click(within(form()).getByLabelText('Molhou'));
    change(field('equipamento'), 'Celular');
    signInAs('visitante');
    fireEvent.submit(form());
    await waitFor(() => expect(toasts).toContainEqual(['Sem permissão para criar', 'error']), SLOW);
    expect((await listarOrdensAsync()).some((x) => x.clienteNome === 'Fabi Rocha')).toBe(false);
  });
});

describe('the reload', () => {
  it('makes one load of a burst of change events, 120 ms after the last, and lets only the newest load fill the list', async () => {
    signInAs('atendente');
    const real = await seededPair();
    // collections loaded first: their loads announce themselves, which
    // would start loads of their own
    await clientesRepo.listAsync();
    await getStoreSettings();
    await taxasPagamentoRepo.listAsync();
    const answers: Array<(list: typeof real) => void> = [];
    const spy = vi.spyOn(ordensModule, 'listarOrdensAsync').mockImplementation(
      () =>
        new Promise((resolve) => {
          answers.push(resolve);
        }),
    );
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    renderPage();
    expect(spy).toHaveBeenCalledTimes(1);
    act(() => {
      window.dispatchEvent(new Event('kestrova:sqlite-ready'));
      window.dispatchEvent(new Event('kestrova:sqlite-ready'));
    });
    await act(async () => vi.advanceTimersByTime(119));
    expect(spy).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(spy).toHaveBeenCalledTimes(2);

    act(() => window.dispatchEvent(new Event('kestrova-ordem-criada')));
    await act(async () => vi.advanceTimersByTime(100));
    act(() => window.dispatchEvent(new Event('storage')));
    await act(async () => vi.advanceTimersByTime(119));
    expect(spy).toHaveBeenCalledTimes(2);
    await act(async () => vi.advanceTimersByTime(1));
    expect(spy).toHaveBeenCalledTimes(3);

    // the newest answers first; the two older ones, answering later, change nothing
    await act(async () => answers[2]([real[1]]));
    await act(async () => answers[0]([real[0]]));
    await act(async () => answers[1]([real[0]]));
    vi.useRealTimers();
    await waitFor(() => expect(document.querySelector(`[data-ordem-id="${real[1].id}"]`)).not.toBeNull(), SLOW);
    expect(document.querySelector(`[data-ordem-id="${real[0].id}"]`)).toBeNull();
  });
});

// Two stored orders of this month, told apart by their customers.
async function seededPair() {
  const a = ordemSalva(await criarOrdem({ clienteId: 'c-a', clienteNome: 'Lista Velha', equipamento: 'Celular', defeito: 'Molhou' }));
  const b = ordemSalva(await criarOrdem({ clienteId: 'c-b', clienteNome: 'Lista Nova', equipamento: 'Celular', defeito: 'Molhou' }));
  expect(a && b).toBeTruthy();
  return [a!, b!];
}

describe('a customer made by the quick create', () => {
  it('is the order customer when the order is submitted before the quick create finished saving, not refused as missing', async () => {
    signInAs('admin');
    await openNewForm();
    change(field('equipamento'), 'Celular');
    change(field('defeito_descricao'), 'não carrega');
    const picker = screen.getByPlaceholderText('Digite o nome do cliente...');
    fireEvent.focus(picker);
    change(picker, 'Gil Prado');
    fireEvent.click(await screen.findByText('Criar "Gil Prado"', {}, SLOW));
    // at once, as a clerk's Ctrl+Enter right after the click
    fireEvent.submit(form());
    // the number runs on from the file's earlier orders
    await waitFor(
      () =>
        expect(
          toasts.some(([m, t]) => /^Ordem OS-\d{4} criada com sucesso!$/.test(m) && t === 'success'),
          JSON.stringify(toasts),
        ).toBe(true),
      SLOW,
    );
    expect(toasts.map(([m]) => m)).not.toContain('Selecione um cliente.');
    const cliente = (await clientesRepo.listAsync()).find((c) => c.nome === 'Gil Prado');
    const ordens = (await listarOrdensAsync()).filter((o) => o.clienteNome === 'Gil Prado');
    expect(ordens.map((o) => o.clienteId)).toEqual([cliente?.id]);
  });
});
