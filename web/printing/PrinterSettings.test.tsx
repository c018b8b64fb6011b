// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hostDouble } from '../test-support/setup';
import { PRINT_PROFILE_KEY } from './print-settings';
import { clearPrinterCache } from './printer-bridge';
import { PRINTER_SETTINGS_TEXTS as T, PrinterSettings } from './PrinterSettings';

const PRINTER_COMMANDS = ['list_printers', 'get_default_printer', 'set_default_printer'];

function printerCalls(cmd?: string) {
  return hostDouble().calls.filter((c) => (cmd ? c.cmd === cmd : PRINTER_COMMANDS.includes(c.cmd)));
}

function storedProfile(): Record<string, unknown> {
  return JSON.parse(localStorage.getItem(PRINT_PROFILE_KEY) ?? '{}');
}

const summary = () => document.querySelector('.printer-settings__summary-value')?.textContent;

beforeEach(() => {
  localStorage.clear();
  clearPrinterCache();
  hostDouble().calls.length = 0;
  hostDouble().commands.set('list_printers', () => [
    { name: 'Elgin i9', is_default: false },
    { name: 'Bematech', is_default: true },
  ]);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function detect(): Promise<HTMLSelectElement> {
  fireEvent.click(screen.getByRole('button', { name: T.detect }));
  return (await screen.findByRole('combobox')) as HTMLSelectElement;
}

describe('the printer chooser', () => {
  it('asks the host nothing when it opens and shows the stored printer', async () => {
    localStorage.setItem(PRINT_PROFILE_KEY, JSON.stringify({ printerName: 'Epson TM-T20' }));
    render(<PrinterSettings />);
    await waitFor(() => expect(summary()).toBe('Epson TM-T20'));
    expect(printerCalls()).toEqual([]);
  });

  it('shows "Nenhuma selecionada" without a stored printer, then the system default once detected', async () => {
    render(<PrinterSettings />);
    expect(summary()).toBe(T.none);
    const select = await detect();
    expect(select.value).toBe('Bematech');
    expect(summary()).toBe('Bematech');
    expect(Array.from(select.options).map((o) => o.textContent)).toEqual([T.placeholder, '⭐ Bematech', 'Elgin i9']);
    expect(screen.getByText(T.starHint)).toBeTruthy();
    expect((screen.getByRole('button', { name: T.makeDefault }) as HTMLButtonElement).disabled).toBe(false);
    expect(storedProfile()).toEqual({});
  });

  it('stores the chosen name over a fresh read of the profile and sends it when made the default', async () => {
    hostDouble().commands.set('set_default_printer', () => null);
    render(<PrinterSettings />);
    const select = await detect();
    // The settings page changes the paper while the chooser is open.
    localStorage.setItem(PRINT_PROFILE_KEY, JSON.stringify({ preset: '58mm' }));
    fireEvent.change(select, { target: { value: 'Elgin i9' } });
    expect(storedProfile()).toMatchObject({ printerName: 'Elgin i9', preset: '58mm' });
    fireEvent.click(screen.getByRole('button', { name: T.makeDefault }));
    await waitFor(() => expect(printerCalls('list_printers')).toHaveLength(2));
    expect(printerCalls('set_default_printer')[0].args).toEqual({ printerName: 'Elgin i9' });
  });

  it('shows the refusal when the system keeps its default, and detects again', async () => {
    hostDouble().commands.set('set_default_printer', () => {
      throw 'Acesso negado (os error 5)';
    });
    render(<PrinterSettings />);
    await detect();
    fireEvent.click(screen.getByRole('button', { name: T.makeDefault }));
    await waitFor(() => expect(printerCalls('list_printers')).toHaveLength(2));
    expect(await screen.findByText(T.defaultRefused)).toBeTruthy();
    await waitFor(() => expect((screen.getByRole('button', { name: T.makeDefault }) as HTMLButtonElement).disabled).toBe(false));
    expect(screen.getByText(T.defaultRefused)).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith(T.logDefaultFailed, 'Acesso negado (os error 5)');
  });

  it('keeps the loaded list when a later detection fails, and says so', async () => {
    render(<PrinterSettings />);
    await detect();
    hostDouble().commands.set('list_printers', () => {
      throw 'Spooler parado';
    });
    fireEvent.click(screen.getByRole('button', { name: T.detectAgain }));
    expect(await screen.findByText(T.detectFailed)).toBeTruthy();
    const select = screen.getByRole('combobox') as HTMLSelectElement;
    expect(Array.from(select.options)).toHaveLength(3);
  });

  it('stays on the detect button with the message when the first detection fails', async () => {
    hostDouble().commands.set('list_printers', () => {
      throw 'Spooler parado';
    });
    render(<PrinterSettings />);
    fireEvent.click(screen.getByRole('button', { name: T.detect }));
    expect(await screen.findByText(T.detectFailed)).toBeTruthy();
    expect(screen.queryByRole('combobox')).toBeNull();
    expect(console.error).toHaveBeenCalledWith(T.logDetectFailed, 'Spooler parado');
  });
});
