// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import * as data from '../data';
import { TERMO_GARANTIA_PADRAO } from './escpos-ticket';
import { buildDocumentHtml, readStoredPrintMode } from './document-html';
import { cleanWarrantyTerms, escapeHtml, formatBrl } from './html-text';
import type { PrintData } from './types';

const STORE = '0f8fad5b-d9cb-469f-a165-70867728950e';
const scoped = (key: string) => `kestrova:${STORE}:${key}`;

function parse(d: PrintData, paper: 'A4' | '80mm' | '58mm' = '80mm', mode?: 'normal' | 'compact'): Document {
  return new DOMParser().parseFromString(buildDocumentHtml(d, { nome: 'Loja' }, paper, mode), 'text/html');
}
const boxes = (doc: Document) => Array.from(doc.querySelectorAll('.pagamento-box')).map((b) => b.textContent);

beforeEach(() => {
  localStorage.clear();
  data.persistStoreId(STORE, { force: true });
});

describe('escaping text', () => {
  it.each<[unknown, string]>([
    ['<b>Ana & "Bia"</b>', '&lt;b&gt;Ana &amp; &quot;Bia&quot;&lt;/b&gt;'],
    ["D'Ávila", 'D&#039;Ávila'],
    ['JOÃO', 'JOÃO'],
    ['JoÃ£o', 'João'],
    [undefined, ''],
    [12, '12'],
  ])('%s', (value, expected) => {
    expect(escapeHtml(value)).toBe(expected);
  });

  it('a customer name with markup prints as text, not as an element', () => {
    const doc = parse({ tipo: 'venda', clienteNome: '<img src=x onerror=alert(1)>' });
    expect(doc.querySelector('img')).toBeNull();
    expect(doc.querySelector('.assinatura-nome')?.textContent).toBe('<img src=x onerror=alert(1)>');
  });
});

describe('warranty terms', () => {
  it.each<[string, string]>([
    ['', ''],
    ['TERMOS DE GARANTIA: 90 dias', TERMO_GARANTIA_PADRAO],
    ['Garantia de 3 meses para a tela trocada,sem cobertura de queda', 'de 3 meses para a tela trocada, sem cobertura de queda'],
    ['TERMO DE GARANTIA - Cobre a peça trocada.NAOCOBRE queda', 'Cobre a peça trocada. Nao cobre queda'],
    ['Tela trocada com garantia; defeito funcional coberto', TERMO_GARANTIA_PADRAO],
  ])('%s', (text, expected) => {
    expect(cleanWarrantyTerms(text)).toBe(expected);
  });

  it('an empty warranty text prints no warranty block', () => {
    expect(parse({ tipo: 'venda', termosGarantia: '  ' }).querySelector('.termos-garantia-section')).toBeNull();
  });
});

describe('mode and economy from the stored preferences', () => {
  it.each<[string, string | null, string | null, string]>([
    ['no stored mode and a stored A4 paper', null, '"A4"', 'normal'],
    ['no stored mode and a stored 80mm paper', null, '"80mm"', 'compact'],
    ['a stored compact mode', '"compact"', '"A4"', 'compact'],
  ])('%s', (_name, mode, paper, expected) => {
    if (mode) localStorage.setItem(scoped('kestrova-print-mode'), mode);
    if (paper) localStorage.setItem('kestrova-tamanho-papel', paper);
    expect(readStoredPrintMode()).toBe(expected);
  });

  it.each<[number, boolean]>([
    [0.75, true],
    [0.76, false],
    [0.4, false],
  ])('a stored scale of %s turns economy %s', (scale, on) => {
    localStorage.setItem(scoped('kestrova-print-scale'), JSON.stringify(scale));
    expect(parse({ tipo: 'venda' }).body.classList.contains('economy-50')).toBe(on);
  });

  it('a thermal paper asked in normal mode still gets the one-column checklist without its signature block', () => {
    const doc = parse({ tipo: 'checklist', acessorios: ['Carregador'] }, '80mm', 'normal');
    expect(doc.querySelector('.checklist-1col')).not.toBeNull();
    expect(doc.querySelector('.acess-assinatura')).toBeNull();
    expect(doc.querySelector('svg')).toBeNull();
  });

  it('an A4 page rule carries size: A4 and every document names all three paper classes', () => {
    const html = buildDocumentHtml({ tipo: 'venda' }, { nome: '' }, 'A4', 'normal');
    expect(html).toMatch(/size: A4; margin: 10mm;/);
    for (const cls of ['paper-A4', 'paper-80mm', 'paper-58mm']) expect(html).toContain(`.${cls}`);
  });
});

describe('the document blocks', () => {
  it.each<[string, PrintData, (string | null)[]]>([
    ['a sale paid by PIX', { tipo: 'venda', valorTotal: 5, formaPagamento: 'pix', parcelas: '1x' }, ['PAGAMENTO VIA PIX', '1x']],
    ['a card sale', { tipo: 'venda', valorTotal: 5, formaPagamento: 'cartao' }, ['PAGAMENTO VIA CRÉDITO À VISTA']],
    ['a used purchase', { tipo: 'comprovante', valorTotal: 5, formaPagamento: 'COMPRA (USADO)' }, ['COMPRA (USADO)']],
    ['a receipt', { tipo: 'recibo', valorTotal: 5, formaPagamento: 'dinheiro' }, ['PAGAMENTO VIA DINHEIRO']],
  ])('%s has its payment boxes', (_name, d, expected) => {
    expect(boxes(parse(d))).toEqual(expected);
  });

  it('a total of 0 prints the value block with 0,00; no total prints none', () => {
    expect(parse({ tipo: 'venda', valorTotal: 0 }).querySelector('.valor-principal')?.textContent).toBe('0,00');
    expect(parse({ tipo: 'venda' }).querySelector('.valor-section')).toBeNull();
  });

  it('an item line shows price times quantity with the no-break space of reais', () => {
    const doc = parse({ tipo: 'venda', itens: [{ nome: 'Cabo', quantidade: 3, preco: 12.5, marca: 'X', descricao: 'Marca: X, 1 m' }] });
    const values = Array.from(doc.querySelectorAll('.item-entry .info-value')).map((v) => v.textContent);
    expect(values).toEqual([`3x Cabo - ${formatBrl(37.5)}`, 'Marca: X, 1 m']);
    expect(formatBrl(37.5)).toBe('R$\u00a037,50');
  });

  it('the checklist ticks given accessories without regard to case and adds unknown ones after the standard nine', () => {
    const doc = parse({ tipo: 'checklist', acessorios: ['carregador', 'Suporte'] }, 'A4', 'normal');
    const items = Array.from(doc.querySelectorAll('.check-item')).map((i) => i.textContent);
    expect(items).toHaveLength(10);
    expect(items[0]).toBe('\u2611\u00a0Carregador');
    expect(items[1]).toBe('\u2610\u00a0Cabo USB');
    expect(items[9]).toBe('\u2611\u00a0Suporte');
    expect(doc.querySelector('.acess-assinatura')).not.toBeNull();
  });

  it('a checklist without accessories prints only the italic note', () => {
    const items = Array.from(parse({ tipo: 'checklist' }).querySelectorAll('.check-item')).map((i) => i.textContent);
    expect(items).toEqual(['Nenhum acessório informado']);
  });

  it.each<[string, number, number]>([
    ['0-4-8', 2, 3],
    ['9-x-12', 0, 0],
    ['0-1-0', 2, 2],
  ])('the pattern %s draws %i lines and %i dots', (pattern, lines, dots) => {
    const doc = parse({ tipo: 'checklist', senhaPadrao: pattern });
    expect(doc.querySelectorAll('svg line')).toHaveLength(lines);
    expect(doc.querySelectorAll('svg .pattern-dot')).toHaveLength(dots);
    if (pattern === '0-4-8') {
      const line = doc.querySelectorAll('svg line');
      expect([line[0].getAttribute('x1'), line[0].getAttribute('y1'), line[1].getAttribute('x2'), line[1].getAttribute('y2')]).toEqual([
        '10',
        '10',
        '54',
        '54',
      ]);
    }
    expect(doc.body.textContent).toContain(pattern === '9-x-12' ? 'PADRÃO (9 PONTOS):' : 'PADRÃO');
  });

  it('the stored company cache name replaces the one passed in', () => {
    localStorage.setItem(scoped('kestrova-company-cache'), JSON.stringify({ nome: 'Guardada' }));
    expect(parse({ tipo: 'venda' }).querySelector('.empresa-nome')?.textContent).toBe('Guardada');
  });

  it('a date that does not parse prints its own text and no time', () => {
    const doc = parse({ tipo: 'venda', data: 'ontem <b>' });
    const line = Array.from(doc.querySelectorAll('.info-line')).find((l) => l.textContent?.startsWith('DATA:'));
    expect(line?.querySelector('.info-value')?.textContent).toBe('ontem <b>');
  });
});
