// @vitest-environment jsdom
// The bench's reference pages: dial codes (search, totals, copying) and the
// IMEI services; and the warranty-terms settings page.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshInstallation, signInAs } from '../../test-support/access-fixtures';
import { getStoreSettings } from '../../access/settings';
import { hostDouble } from '../../test-support/host';
import { SERVICOS_IMEI } from '../../service-orders/codigos';
import { attachToastReceiver } from '../../ui/toast';
import { CodigosPage } from './CodigosPage';
import { ConfiguracoesTermosGarantiaPage } from './ConfiguracoesTermosGarantiaPage';
import { ImeiPage } from './ImeiPage';

const SLOW = { timeout: 8000 };
let toasts: Array<[string, string]> = [];
let detach = () => {};
beforeEach(() => {
  toasts = [];
  detach = attachToastReceiver((m, t) => toasts.push([m, t]));
});
afterEach(() => {
  cleanup();
  detach();
  vi.restoreAllMocks();
});

const stat = (label: string) => screen.getByText(label).parentElement!.querySelector('strong')!.textContent;
const brands = () => Array.from(document.querySelectorAll('.codigo-marca')).map((el) => el.getAttribute('data-marca'));

function clipboard(writeText: (t: string) => Promise<void>) {
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
}

describe('the dial-code page', () => {
  it.each<[string, string[]]>([
    ['', ['apple', 'samsung', 'xiaomi', 'motorola', 'lg', 'nokia', 'huawei']],
    ['bluetooth', ['xiaomi', 'motorola', 'lg', 'nokia', 'huawei']],
    ['SAMSUNG', ['samsung']],
    ['*#21#', ['apple']],
    ['nada-disso', []],
  ])('search "%s" keeps %j and the totals stay 7/59/17/3', async (text, expected) => {
    render(<CodigosPage />);
    fireEvent.change(screen.getByPlaceholderText('Buscar por marca, código ou descrição...'), { target: { value: text } });
    await waitFor(() => expect(brands()).toEqual(expected));
    expect([stat('Marcas'), stat('Códigos úteis'), stat('Testes'), stat('Atenção')]).toEqual(['7', '59', '17', '3']);
    expect(screen.getByText(`${expected.length} marca(s) encontrada(s)`)).toBeTruthy();
    if (expected.length === 0) expect(screen.getByText(`Nenhum resultado encontrado para "${text}".`)).toBeTruthy();
  });

  it("lists Motorola's repeated dial string twice, and a second click closes the brand", () => {
    render(<CodigosPage />);
    const card = document.querySelector('[data-marca="motorola"]') as HTMLElement;
    fireEvent.click(card);
    const dials = Array.from(card.querySelectorAll('.codigo-dial')).map((d) => d.textContent);
    expect(dials).toHaveLength(8);
    expect(new Set(dials).size).toBe(7);
    expect(screen.getByText('Marca em foco')).toBeTruthy();
    fireEvent.click(card);
    expect(card.querySelector('.codigo-dial')).toBeNull();
  });

  it('copies the dial string without closing the card, and says so when the clipboard refuses', async () => {
    const writes: string[] = [];
    clipboard(async (t) => {
      writes.push(t);
    });
    render(<CodigosPage />);
    const card = document.querySelector('[data-marca="apple"]') as HTMLElement;
    fireEvent.keyDown(card, { key: 'Enter' });
    fireEvent.click(screen.getAllByTitle('Copiar código')[0]);
    await waitFor(() => expect(toasts).toContainEqual(['📋 Código *#06# copiado.', 'success']));
    expect(writes).toEqual(['*#06#']);
    expect(card.querySelector('.codigo-dial')).not.toBeNull();

    clipboard(() => Promise.reject(new Error('NotAllowedError')));
    fireEvent.click(card.querySelectorAll('.codigo-dial')[1]);
    await waitFor(() => expect(toasts).toContainEqual(['⚠️ Não foi possível copiar agora.', 'warning']));
  });
});

describe('the IMEI page', () => {
  it('opens each service over https in the system browser', async () => {
    render(<ImeiPage />);
    const cards = Array.from(document.querySelectorAll('.imei-servico')) as HTMLElement[];
    expect(cards).toHaveLength(3);
    expect(SERVICOS_IMEI.every((s) => s.url.startsWith('https://'))).toBe(true);
    fireEvent.click(screen.getByText('Consulta Anatel'));
    await waitFor(() => expect(hostDouble().opened).toEqual([SERVICOS_IMEI[1].url]));
  });
});

describe('the warranty-terms settings page', () => {
  beforeEach(async () => {
    await freshInstallation();
  });

  it('saves the text and both switches for an administrator', async () => {
    signInAs('admin');
    render(
      <MemoryRouter>
        <ConfiguracoesTermosGarantiaPage />
      </MemoryRouter>,
    );
    const editor = (await screen.findByPlaceholderText('Digite aqui os termos de garantia...', {}, SLOW)) as HTMLTextAreaElement;
    expect(screen.getByText('Habilitar “Incluir termos” por padrão ao criar OS')).toBeTruthy();
    fireEvent.change(editor, { target: { value: 'Garantia de 90 dias.' } });
    fireEvent.click(screen.getByText('Fixar termos (impede edição rápida na OS)'));
    fireEvent.click(screen.getByText('💾 Salvar'));
    await waitFor(() => expect(toasts).toContainEqual(['Termos de garantia salvos!', 'success']), SLOW);
    const r = await getStoreSettings();
    expect(r.success && r.data).toMatchObject({ warranty_terms: 'Garantia de 90 dias.', warranty_terms_pinned: true, warranty_terms_enabled: true });
  });

  it('refuses the save for a session that is not an administrator', async () => {
    signInAs('tecnico');
    render(
      <MemoryRouter>
        <ConfiguracoesTermosGarantiaPage />
      </MemoryRouter>,
    );
    const editor = await screen.findByPlaceholderText('Digite aqui os termos de garantia...', {}, SLOW);
    fireEvent.change(editor, { target: { value: 'Trocado' } });
    await act(async () => {
      fireEvent.click(screen.getByText('💾 Salvar'));
    });
    expect(toasts.map((t) => t[1])).toEqual(['error']);
    const r = await getStoreSettings();
    expect(r.success && r.data.warranty_terms).not.toBe('Trocado');
  });
});
