import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hostDouble } from '../test-support/setup';
import {
  clearPrinterCache,
  escposPrintRaw,
  exportPdfDocument,
  listPrinters,
  normalizePrinterList,
  revealPdfInFolder,
  selectPdfOutputPath,
  setDefaultPrinter,
} from './printer-bridge';

const T0 = new Date('2026-03-02T12:00:00.000Z');

function listingCalls(): number {
  return hostDouble().calls.filter((call) => call.cmd === 'list_printers').length;
}

function printers(list: unknown): void {
  hostDouble().commands.set('list_printers', () => list);
}

beforeEach(() => {
  // Only the clock is faked: the double answers on the real event loop.
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(T0);
  clearPrinterCache();
  hostDouble().calls.length = 0;
  printers([{ name: 'Elgin', is_default: true }]);
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the printer list cache', () => {
  it('shares one host call between two callers, then serves the list for 15 seconds', async () => {
    const [a, b] = await Promise.all([listPrinters(), listPrinters()]);
    expect(a).toEqual([{ name: 'Elgin', is_default: true }]);
    expect(b).toEqual(a);
    expect(listingCalls()).toBe(1);

    vi.setSystemTime(T0.getTime() + 10_000);
    await listPrinters();
    expect(listingCalls()).toBe(1);

    vi.setSystemTime(T0.getTime() + 16_000);
    await listPrinters();
    expect(listingCalls()).toBe(2);
  });

  it('asks the host on every forced call', async () => {
    await listPrinters();
    await listPrinters({ force: true });
    await listPrinters({ force: true });
    expect(listingCalls()).toBe(3);
  });

  it('lets the listing that ends last fill the cache, even an older one overtaken by a forced call', async () => {
    let releaseOld!: () => void;
    const oldAnswer = new Promise<unknown>((resolve) => {
      releaseOld = () => resolve([{ name: 'Antiga', is_default: false }]);
    });
    // The double runs a body a tick after the call: answer by call order.
    let calls = 0;
    hostDouble().commands.set('list_printers', () => (++calls === 1 ? oldAnswer : [{ name: 'Nova', is_default: false }]));
    const older = listPrinters();
    await expect(listPrinters({ force: true })).resolves.toEqual([{ name: 'Nova', is_default: false }]);
    releaseOld();
    await expect(older).resolves.toEqual([{ name: 'Antiga', is_default: false }]);
    await expect(listPrinters()).resolves.toEqual([{ name: 'Antiga', is_default: false }]);
    expect(listingCalls()).toBe(2);
  });

  it('caches no failure: every caller of it gets the host text and the next call asks again', async () => {
    hostDouble().commands.set('list_printers', () => {
      throw 'Falha ao consultar impressoras';
    });
    const results = await Promise.allSettled([listPrinters(), listPrinters()]);
    expect(results).toEqual([
      { status: 'rejected', reason: 'Falha ao consultar impressoras' },
      { status: 'rejected', reason: 'Falha ao consultar impressoras' },
    ]);
    expect(listingCalls()).toBe(1);
    printers([{ name: 'Bematech', is_default: false }]);
    await expect(listPrinters()).resolves.toEqual([{ name: 'Bematech', is_default: false }]);
    expect(listingCalls()).toBe(2);
  });

  it('keeps the cache when setting the default fails and drops it when it succeeds', async () => {
    await listPrinters();
    hostDouble().commands.set('set_default_printer', () => {
      throw 'Acesso negado';
    });
    await expect(setDefaultPrinter('Elgin')).rejects.toBe('Acesso negado');
    await listPrinters();
    expect(listingCalls()).toBe(1);

    hostDouble().commands.set('set_default_printer', () => null);
    await setDefaultPrinter('Elgin');
    await listPrinters();
    expect(listingCalls()).toBe(2);
    expect(hostDouble().calls.find((c) => c.cmd === 'set_default_printer')?.args).toEqual({ printerName: 'Elgin' });
  });
});

describe('normalising the host list', () => {
  it.each<[string, unknown, Array<{ name: string; is_default: boolean }>]>([
    ['a non-array answer', { name: 'x' }, []],
    ['elements without a usable name', [null, 'Elgin', { name: '   ' }, { is_default: true }, { name: null }], []],
    ['trimmed names and a truthy flag that is not true', [{ name: ' Elgin ', is_default: 1 }], [{ name: 'Elgin', is_default: false }]],
    [
      'default first, then Portuguese order keeping the host order of equal names',
      [
        { name: 'Impressora', is_default: false },
        { name: 'Zebra', is_default: true },
        { name: 'Épson', is_default: false },
        { name: 'impressora', is_default: false },
        { name: 'Bematech', is_default: false },
      ],
      [
        { name: 'Zebra', is_default: true },
        { name: 'Bematech', is_default: false },
        { name: 'Épson', is_default: false },
        { name: 'Impressora', is_default: false },
        { name: 'impressora', is_default: false },
      ],
    ],
  ])('%s', (_case, answer, expected) => {
    expect(normalizePrinterList(answer)).toEqual(expected);
  });
});

describe('the argument keys of each command', () => {
  it('sends exactly the keys the host reads, leaving out what the caller left out', async () => {
    const seen: Array<[string, unknown]> = [];
    for (const name of ['escpos_print_raw', 'select_pdf_output_path', 'export_pdf_document', 'reveal_pdf_in_folder']) {
      hostDouble().commands.set(name, (args) => {
        seen.push([name, args]);
        return name === 'export_pdf_document' ? '/tmp/x.pdf' : null;
      });
    }
    await escposPrintRaw('Venda V-0001', undefined, undefined, 'G0A=');
    await escposPrintRaw('OS', 'Elgin', 2, 'AA==');
    await selectPdfOutputPath('venda_V-0001_80mm.pdf');
    await expect(exportPdfDocument('<html></html>', 'a.pdf', '/tmp/a.pdf')).resolves.toBe('/tmp/x.pdf');
    await revealPdfInFolder('/tmp/a.pdf');
    expect(seen).toEqual([
      ['escpos_print_raw', { args: { jobName: 'Venda V-0001', copies: 1, dataBase64: 'G0A=' } }],
      ['escpos_print_raw', { args: { jobName: 'OS', printerName: 'Elgin', copies: 2, dataBase64: 'AA==' } }],
      ['select_pdf_output_path', { fileName: 'venda_V-0001_80mm.pdf' }],
      ['export_pdf_document', { args: { html: '<html></html>', fileName: 'a.pdf', outputPath: '/tmp/a.pdf', allowFallbackDownloads: false } }],
      ['reveal_pdf_in_folder', { path: '/tmp/a.pdf' }],
    ]);
  });

  it('passes the host error text unchanged', async () => {
    hostDouble().commands.set('escpos_print_raw', () => {
      throw 'Nenhuma impressora padrão encontrada';
    });
    await expect(escposPrintRaw('x', undefined, 1, 'AA==')).rejects.toBe('Nenhuma impressora padrão encontrada');
  });
});
