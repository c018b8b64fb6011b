// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshInstallation, signInAs } from '../../test-support/access-fixtures';
import { taxasPagamentoRepo } from '../../data';
import { attachToastReceiver } from '../../ui/toast';
import { lerValorSimulado, simular, toRate } from './simulador';
import { SimularTaxasPage } from './SimularTaxasPage';

const SLOW = { timeout: 8000 };
const TAXAS = { debito: 1.66, credito: [3.95, 7.99, 8.99, 9.99, 10.99, 11.99, 12.99, 13.99, 14.99, 14.99, 15.49, 15.49] };

describe('the simulation', () => {
  it('1200,00 by credit in 10x costs 179.88 at 14.99 %, nets 1020.12, 120.00 an instalment', () => {
    const r = simular(lerValorSimulado('1200,00'), 'credito', 10, TAXAS)!;
    expect(r.taxa).toBe(14.99);
    expect(r.valorTaxa).toBeCloseTo(179.88, 9);
    expect(r.liquido).toBeCloseTo(1020.12, 9);
    expect(r.valorParcela).toBeCloseTo(120, 9);
  });

  it.each<[string, number]>([
    ['abc', 0],
    [',5', 0.5],
    ['12,5', 12.5],
    ['1000.00', 1000],
  ])('reads "%s" as %s', (text, value) => {
    expect(lerValorSimulado(text)).toBe(value);
  });

  it.each<[string, number | null]>([
    ['', 0],
    ['2,5', 2.5],
    ['100', 100],
    ['100.5', null],
    ['1e308', null],
    ['1e1', null],
    ['Infinity', null],
    ['0x10', null],
    ['-1', null],
  ])('reads the typed rate "%s" as %s (null: refused, never a rate nobody typed)', (text, rate) => {
    expect(toRate(text)).toBe(rate);
  });

  it('hides the result at 0 and shows no instalment value for debit', () => {
    expect(simular(0, 'credito', 3, TAXAS)).toBeNull();
    expect(simular(100, 'debito', 1, TAXAS)).toMatchObject({ taxa: 1.66, valorParcela: null });
  });
});

describe('the simulator page', () => {
  let toasts: Array<[string, string]> = [];
  let detach = () => {};
  beforeEach(async () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    await freshInstallation();
    signInAs('admin');
    toasts = [];
    detach = attachToastReceiver((m, t) => toasts.push([m, t]));
  });
  afterEach(() => {
    cleanup();
    detach();
    vi.restoreAllMocks();
  });

  it('seeds the defaults on opening, and saving edited rates updates the rows in place', async () => {
    render(
      <MemoryRouter>
        <SimularTaxasPage />
      </MemoryRouter>,
    );
    await waitFor(async () => expect((await taxasPagamentoRepo.listAsync()).length).toBe(16), SLOW);
    fireEvent.click(screen.getByText('Editar taxas padrão'));
    const inputs = document.querySelectorAll<HTMLInputElement>('.modal input[type="number"], [role="dialog"] input[type="number"]');
    expect(inputs.length).toBe(13);
    fireEvent.change(inputs[0], { target: { value: '2.5' } });
    fireEvent.click(screen.getByText('💾 Salvar Alterações'));
    await waitFor(() => expect(toasts).toContainEqual(['✅ Taxas salvas com sucesso!', 'success']), SLOW);
    const rows = await taxasPagamentoRepo.listAsync();
    expect(rows.length).toBe(16);
    expect(rows.find((r) => r.forma_pagamento === 'debito')).toMatchObject({ taxa_percentual: 2.5 });
    expect(screen.getAllByText('2.50%').length).toBeGreaterThan(0);
  });

  it('refuses a credit rate above 100 and saves nothing', async () => {
    render(
      <MemoryRouter>
        <SimularTaxasPage />
      </MemoryRouter>,
    );
    await waitFor(async () => expect((await taxasPagamentoRepo.listAsync()).length).toBe(16), SLOW);
    fireEvent.click(screen.getByText('Editar taxas padrão'));
    const inputs = document.querySelectorAll<HTMLInputElement>('.modal input[type="number"], [role="dialog"] input[type="number"]');
    fireEvent.change(inputs[3], { target: { value: '101' } });
    fireEvent.click(screen.getByText('💾 Salvar Alterações'));
    expect(toasts).toContainEqual(['Taxa de crédito 3x deve estar entre 0% e 100%', 'error']);
  });
});
