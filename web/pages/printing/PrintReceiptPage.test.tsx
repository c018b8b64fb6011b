// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as data from '../../data';
import { hostDouble } from '../../test-support/setup';
import { DEFAULT_THERMAL_PRINT_SETTINGS } from '../../printing';
import { ThermalReceipt } from '../../printing/ThermalReceipt';
import { patternNumberGrid, parsePatternPoints, receiptHeightMm, routePrintSettings } from '../../printing/thermal-receipt';
import type { PrintDocument, ThermalReceiptModel } from '../../printing';
import { PrintReceiptPage } from './PrintReceiptPage';

const loadPrintDocument = vi.hoisted(() => vi.fn());
vi.mock('../../printing/documents', async (original) => ({ ...(await original<object>()), loadPrintDocument }));

const STORE = '0f8fad5b-d9cb-469f-a165-70867728950e';
const MODEL: ThermalReceiptModel = {
  type: 'sale',
  title: 'Venda',
  documentNumber: 'V-0001',
  dateLabel: '01/03/2026 10:00',
  company: { nome: 'Loja <b>' },
  items: [
    { label: 'Capinha', quantity: 2, unitPrice: 10, total: 20 },
    { label: 'Serviço', total: 50 },
  ],
  discount: 0,
  total: 70,
  notes: [],
  footerMessage: 'Obrigado',
};
const DOC = { printData: { tipo: 'venda' }, thermalModel: MODEL } as unknown as PrintDocument;

function openRoute(path: string) {
  const router = createMemoryRouter([{ path: '/print/:docType/:id', element: <PrintReceiptPage /> }], {
    initialEntries: [path],
  });
  render(<RouterProvider router={router} />);
}
const status = () => screen.getByRole('status').textContent;

beforeEach(() => {
  localStorage.clear();
  data.persistStoreId(STORE, { force: true });
  loadPrintDocument.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('the pattern number grid', () => {
  it.each<[string, string]>([
    ['0-4-8', ' 1\n     2\n         3'],
    ['1-5-9', ' 1\n     2\n         3'],
    ['0-9', ''],
    ['0-1-0', ' 1   2\n\n'],
  ])('%s', (pattern, grid) => {
    const points = parsePatternPoints(pattern);
    expect(points.length ? patternNumberGrid(points) : '').toBe(grid);
  });
});

describe('the printed page height', () => {
  it('dense is longer than normal, and normal longer than compact', () => {
    const [c, n, d] = ['compact', 'normal', 'dense'].map((density) => receiptHeightMm(300, density, true));
    expect(d).toBeGreaterThan(n);
    expect(n).toBeGreaterThan(c);
  });

  it('a receipt under 22 mm prints on a 22 mm page', async () => {
    const { applyThermalPageSize } = await import('../../printing/thermal-receipt');
    applyThermalPageSize('80', 10.5);
    expect(document.getElementById('kestrova-thermal-page-style')?.textContent).toBe('@page { size: 80mm 22.00mm; margin: 0; }');
    applyThermalPageSize('58', 123.456);
    expect(document.querySelectorAll('#kestrova-thermal-page-style')).toHaveLength(1);
    expect(document.getElementById('kestrova-thermal-page-style')?.textContent).toBe('@page { size: 58mm 123.46mm; margin: 0; }');
  });

  it('a route paper unlike the settings takes the sizes of that paper, another value keeps the settings', () => {
    const base = { ...DEFAULT_THERMAL_PRINT_SETTINGS };
    expect(routePrintSettings(base, '58', null)).toMatchObject({ paperWidth: '58', usefulWidthMm: 48 });
    expect(routePrintSettings(base, '70', 'x')).toMatchObject({ paperWidth: '80', printerProfile: 'x' });
  });
});

describe('the receipt', () => {
  it('prints markup as text, an item without quantity with its total alone, and no discount of 0', () => {
    const { container } = render(<ThermalReceipt model={MODEL} settings={{ ...DEFAULT_THERMAL_PRINT_SETTINGS }} />);
    expect(container.querySelector('b')).toBeNull();
    expect(container.querySelector('.thermal-receipt__store-name')?.textContent).toBe('Loja <b>');
    const lines = Array.from(container.querySelectorAll('.thermal-receipt__item-line')).map((l) => l.textContent);
    expect(lines).toEqual(['2x R$\u00a010,00R$\u00a020,00', 'R$\u00a050,00']);
    const labels = Array.from(container.querySelectorAll('.thermal-receipt__summary-label')).map((l) => l.textContent);
    expect(labels).toEqual(['Total']);
  });
});

describe('the print route page', () => {
  it('tries 12 times 180 ms apart, then says the coupon could not be loaded', async () => {
    vi.useFakeTimers();
    loadPrintDocument.mockResolvedValue(null);
    openRoute('/print/sale/s1?paper=80');
    expect(status()).toBe('Preparando cupom…');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(12 * 180 + 50);
    });
    expect(loadPrintDocument).toHaveBeenCalledTimes(12);
    expect(status()).toBe('Não foi possível carregar os dados do cupom.');
  });

  it('a load that throws ends on the not-loaded text instead of staying on Preparando', async () => {
    loadPrintDocument.mockRejectedValue(new Error('boom'));
    openRoute('/print/sale/s1');
    await vi.waitFor(() => expect(status()).toBe('Não foi possível carregar os dados do cupom.'));
  });

  it('pins the store of the query, prints after 120 ms and goes back to returnTo 220 ms after the dialog', async () => {
    vi.useFakeTimers();
    const other = '1f8fad5b-d9cb-469f-a165-70867728950f';
    loadPrintDocument.mockImplementation(async () => (data.getActiveStoreId() === other ? DOC : null));
    const print = vi.spyOn(window, 'print').mockImplementation(() => undefined);
    const replace = vi.fn();
    vi.stubGlobal('location', { ...window.location, replace });
    openRoute(`/print/sale/s1?paper=58&store=${other}&returnTo=%2Fvendas`);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(50);
    });
    expect(status()).toBe('Cupom 58mm pronto para impressão');
    expect(print).not.toHaveBeenCalled();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(130);
    });
    expect(print).toHaveBeenCalledTimes(1);
    expect(document.getElementById('kestrova-thermal-page-style')?.textContent).toMatch(/size: 58mm/);
    window.dispatchEvent(new Event('afterprint'));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(219);
    });
    expect(replace).not.toHaveBeenCalled();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2);
    });
    expect(replace).toHaveBeenCalledWith('/vendas');
  });

  it('with auto-close off the page stays after the dialog', async () => {
    vi.useFakeTimers();
    localStorage.setItem(`kestrova-thermal-print-settings-v1:${STORE}`, JSON.stringify({ autoCloseAfterPrint: false }));
    loadPrintDocument.mockResolvedValue(DOC);
    vi.spyOn(window, 'print').mockImplementation(() => undefined);
    const replace = vi.fn();
    vi.stubGlobal('location', { ...window.location, replace });
    openRoute('/print/sale/s1?returnTo=%2Fvendas');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(200);
    });
    window.dispatchEvent(new Event('afterprint'));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(500);
    });
    expect(replace).not.toHaveBeenCalled();
  });
});

describe('the sheet the host is told before the route prints', () => {
  it('announces the roll width and the page style height right before print()', async () => {
    vi.useFakeTimers();
    loadPrintDocument.mockResolvedValue(DOC);
    const order: string[] = [];
    const announced: unknown[] = [];
    hostDouble().commands.set('set_print_page_size', (args) => {
      order.push('sheet');
      announced.push(args);
      return null;
    });
    vi.spyOn(window, 'print').mockImplementation(() => void order.push('print'));
    openRoute('/print/sale/s1?paper=80');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(50);
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(130);
    });
    expect(order).toEqual(['sheet', 'print']);
    const style = document.getElementById('kestrova-thermal-page-style')?.textContent ?? '';
    const [, width, height] = /size: (\d+)mm ([\d.]+)mm/.exec(style) ?? [];
    expect(announced).toEqual([{ widthMm: Number(width), heightMm: Number(height), marginMm: 0 }]);
    expect(Number(width)).toBe(80);
  });

  it.each<[string, () => unknown, number]>([
    [
      'refuses the size',
      () => {
        throw 'invalid args';
      },
      130,
    ],
    ['never answers', () => new Promise(() => undefined), 120 + 500 + 10],
  ])('still prints when the host %s', async (_name, body, printedBy) => {
    vi.useFakeTimers();
    loadPrintDocument.mockResolvedValue(DOC);
    hostDouble().commands.set('set_print_page_size', body);
    const print = vi.spyOn(window, 'print').mockImplementation(() => undefined);
    openRoute('/print/sale/s1?paper=58');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(50);
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(printedBy);
    });
    expect(print).toHaveBeenCalledTimes(1);
  });
});
