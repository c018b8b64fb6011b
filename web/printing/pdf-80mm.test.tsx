// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hostDouble } from '../test-support/setup';
import { attachToastReceiver } from '../ui/toast';
import { WhatsAppButton } from './WhatsAppButton';
import { normalizeWhatsAppPhone, pageHeightMm, pdfFileName80mm, pickPdfOutputPath, preparePdfHtml80mm, sanitizePdfBaseName } from './pdf-80mm';
import { buildDocumentHtml } from './document-html';
import type { PrintData } from './types';

const SALE: PrintData = { tipo: 'venda', numero: 'V-0012', valorTotal: 10, clienteNome: 'Ana' };

let toasts: [string, string][] = [];
let detach: () => void = () => undefined;
beforeEach(() => {
  hostDouble().calls.length = 0;
  toasts = [];
  detach = attachToastReceiver((message, type) => toasts.push([message, type]));
});
afterEach(() => {
  detach();
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

describe('phone numbers for a chat', () => {
  it.each<[string, string, string | null]>([
    ['a mobile with area code in parentheses', '(11) 98765-4321', '5511987654321'],
    ['the same with +55 in front', '+55 11 98765-4321', '5511987654321'],
    ['the same with a leading 0', '011 98765-4321', '5511987654321'],
    ['nine digits without area code', '98765-4321', null],
    ['eight digits without area code', '8765-4321', null],
    ['the 00 international prefix leaves fourteen digits', '00 55 11 98765-4321', null],
    ['a landline of area code 55 still gets the country code', '(55) 3222-1234', '555532221234'],
    ['a mobile of area code 55 still gets the country code', '(55) 99876-5432', '5555998765432'],
    ['an empty text', '', null],
  ])('%s', (_name, text, expected) => {
    expect(normalizeWhatsAppPhone(text)).toBe(expected);
  });
});

describe('PDF file names', () => {
  it.each<[unknown, string]>([
    ['Devolução nº 12', 'Devolucao_n_12'],
    [undefined, 'comprovante'],
    ['!!!', 'comprovante'],
    ['a'.repeat(70), 'a'.repeat(60)],
  ])('cleans %s', (value, expected) => {
    expect(sanitizePdfBaseName(value)).toBe(expected);
  });

  it('removes one .pdf in any case before adding the 80 mm suffix', () => {
    expect(pdfFileName80mm('recibo_R-12.PDF')).toBe('recibo_R-12_80mm.pdf');
  });
});

describe('the page height', () => {
  it.each<[number, number]>([
    [1000, 270.6],
    [0, 60],
    [20000, 5000],
  ])('%i px of receipt give a page of %s mm', (px, mm) => {
    expect(pageHeightMm(px)).toBe(mm);
  });
});

describe('choosing where to save', () => {
  it('a cancelled host dialog answers nothing and does not open the page dialog', async () => {
    hostDouble().commands.set('select_pdf_output_path', () => null);
    await expect(pickPdfOutputPath('venda_V-0012_80mm.pdf')).resolves.toBeNull();
    expect(hostDouble().calls.some((c) => c.cmd === 'dialog|save')).toBe(false);
  });

  it('a failing host dialog opens the page dialog with the PDF filter', async () => {
    hostDouble().commands.set('select_pdf_output_path', () => {
      throw 'sem janela';
    });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await pickPdfOutputPath('venda_V-0012_80mm.pdf').catch(() => undefined);
    const call = hostDouble().calls.find((c) => c.cmd === 'dialog|save');
    expect(call?.args).toMatchObject({
      title: 'Escolha onde salvar o comprovante em PDF 80mm',
      defaultPath: 'venda_V-0012_80mm.pdf',
      filters: [{ name: 'PDF', extensions: ['pdf'] }],
    });
  });
});

describe('preparing the 80 mm HTML', () => {
  let measuredSource = '';
  async function measured(html: string, height: number): Promise<string> {
    const pending = preparePdfHtml80mm(html);
    const frame = document.querySelector('iframe')!;
    measuredSource = frame.srcdoc;
    const doc = frame.contentDocument!;
    doc.documentElement.innerHTML = '<head></head><body class="print-receipt"></body>';
    Object.defineProperty(doc.body, 'scrollHeight', { configurable: true, value: height });
    frame.dispatchEvent(new Event('load'));
    return pending;
  }

  it('adds the fidelity and page styles before the first </head>, never the measure style, and drops the frame', async () => {
    const out = await measured('<html><head><title>x</title></head><body>a</body></html>', 1000);
    const doc = new DOMParser().parseFromString(out, 'text/html');
    expect(doc.getElementById('kestrova-pdf-80mm-fidelity-p11f')).not.toBeNull();
    expect(doc.getElementById('kestrova-pdf-80mm-page-p11f')?.textContent).toContain('size:80mm 270.6mm');
    expect(measuredSource).toContain('kestrova-pdf-measure');
    expect(out).not.toContain('kestrova-pdf-measure');
    expect(document.querySelector('iframe')).toBeNull();
  });

  it('keeps the receipt off the paper edges: the 80 mm body has a margin on every side', async () => {
    const out = await measured(buildDocumentHtml(SALE, undefined, '80mm', 'compact'), 1000);
    const frame = document.createElement('iframe');
    document.body.appendChild(frame);
    const doc = frame.contentDocument!;
    doc.open();
    doc.write(out);
    doc.close();
    const style = frame.contentWindow!.getComputedStyle(doc.body);
    const mm = (v: string) => (v.endsWith('mm') ? parseFloat(v) : (parseFloat(v) * 25.4) / 96);
    const sides = [style.paddingLeft, style.paddingRight, style.paddingTop, style.paddingBottom].map(mm);
    expect(sides.map((v) => v >= 3)).toEqual([true, true, true, true]);
    expect(style.width).toBe('80mm');
  });

  it('a document without </head> gets the fidelity style in front and no page style', async () => {
    const out = await measured('<body>a</body>', 10);
    expect(out.startsWith('<style id="kestrova-pdf-80mm-fidelity-p11f">')).toBe(true);
    expect(out).not.toContain('kestrova-pdf-80mm-page-p11f');
  });

  it('a frame that never loads fails after 8 s with the time-out text and is removed', async () => {
    vi.useFakeTimers();
    const pending = preparePdfHtml80mm('<html><head></head><body></body></html>');
    const outcome = expect(pending).rejects.toThrow('Tempo esgotado ao preparar o PDF.');
    await vi.advanceTimersByTimeAsync(8000);
    await outcome;
    expect(document.querySelector('iframe')).toBeNull();
  });
});

describe('the Salvar PDF button', () => {
  it('proposes tipo_numero as file name and shows the cancel toast when the dialog is cancelled', async () => {
    hostDouble().commands.set('select_pdf_output_path', () => null);
    render(<WhatsAppButton telefone="" pdfSource={{ printData: SALE }} />);
    const button = screen.getByRole('button', { name: 'Salvar comprovante em PDF 80mm' });
    expect(button.textContent).toContain('Salvar PDF');
    await act(async () => {
      fireEvent.click(button);
    });
    await vi.waitFor(() => expect(toasts).toEqual([['Salvamento do PDF cancelado.', 'info']]));
    const call = hostDouble().calls.find((c) => c.cmd === 'select_pdf_output_path');
    expect(call?.args).toEqual({ fileName: 'venda_V-0012_80mm.pdf' });
    expect(hostDouble().calls.some((c) => c.cmd === 'export_pdf_document')).toBe(false);
  });

  it('a stored document that cannot be found shows its text as an error toast', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    render(<WhatsAppButton telefone="" pdfSource={{ type: 'sale', id: 'nao-existe' }} />);
    await act(async () => {
      fireEvent.click(screen.getByRole('button'));
    });
    await vi.waitFor(() => expect(toasts).toEqual([['Não foi possível localizar os dados deste comprovante.', 'error']]));
    // The busy label is cleared after the toast, in the click's last step.
    await vi.waitFor(() => expect(screen.getByRole('button').textContent).toContain('Salvar PDF'));
  });

  it('without a phone and without a document renders nothing', () => {
    const { container } = render(<WhatsAppButton telefone="123" />);
    expect(container.innerHTML).toBe('');
  });

  it('without a document opens the chat link with the message encoded', async () => {
    render(<WhatsAppButton telefone="(11) 98765-4321" mensagem={'Olá *João*\nok'} />);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Enviar mensagem no WhatsApp' }));
    });
    await vi.waitFor(() => expect(hostDouble().opened).toContain('https://wa.me/5511987654321?text=Ol%C3%A1%20*Jo%C3%A3o*%0Aok'));
  });
});
