// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import * as data from '../data';
import { buildDocumentHtml } from './document-html';
import { TERMO_GARANTIA_PADRAO } from './escpos-ticket';
import { splitDefectList } from './service-order-html';
import type { PrintData } from './types';

const STORE = '0f8fad5b-d9cb-469f-a165-70867728950e';
const OS: PrintData = { tipo: 'ordem-servico', numero: 'OS-7', clienteNome: 'Ana', defeito: 'Tela quebrada' };
const parse = (d: PrintData, company = { nome: '' }, paper: 'A4' | '80mm' | '58mm' = '80mm') =>
  new DOMParser().parseFromString(buildDocumentHtml(d, company, paper), 'text/html');

beforeEach(() => {
  localStorage.clear();
  data.persistStoreId(STORE, { force: true });
});

describe('the service-order receipt', () => {
  it('an empty company name prints "Empresa não cadastrada"', () => {
    expect(parse(OS).querySelector('.os-premium-company-name')?.textContent).toBe('Empresa não cadastrada');
  });

  it.each<[string, Partial<PrintData>, string | null]>([
    ['a total of zero', { valorTotal: 0 }, null],
    ['no total', {}, null],
    ['a gross value before the total', { valorBruto: 150, valorTotal: 100 }, 'R$\u00a0150,00'],
  ])('%s', (_name, extra, amount) => {
    const doc = parse({ ...OS, ...extra });
    expect(doc.querySelector('.os-premium-total-value')?.textContent ?? null).toBe(amount);
  });

  it.each<[string, string[]]>([
    ['• Tela\n• Bateria', ['Tela', 'Bateria']],
    ['Tela, bateria, botão', ['Tela', 'bateria', 'botão']],
    ['Não liga - sem som; molhou', ['Não liga', 'sem som', 'molhou']],
    ['Não liga', ['Não liga']],
    ['   ', []],
  ])('splits the defect %j', (text, items) => {
    expect(splitDefectList(text)).toEqual(items);
  });

  it('the repair report wins over the observations under REPARO/OBS TECNICA', () => {
    const doc = parse({ ...OS, laudoTecnico: 'Troca do conector', observacoes: 'Cliente com pressa' });
    expect(doc.querySelector('.os-premium-text')?.textContent).toBe('Troca do conector');
    expect(doc.body.textContent).not.toContain('Cliente com pressa');
  });

  it('a too short warranty text prints the standard terms; an empty one prints no terms block', () => {
    expect(parse({ ...OS, termosGarantia: 'GARANTIA: 90 dias' }).querySelector('.os-premium-terms')?.textContent).toBe(TERMO_GARANTIA_PADRAO);
    expect(parse({ ...OS, termosGarantia: '' }).querySelector('.os-premium-terms')).toBeNull();
  });

  it('on A4 it is an 80 mm column with the title of the order, and markup prints as text', () => {
    const doc = parse({ ...OS, clienteNome: '<i>Ana</i>' }, { nome: 'Loja' }, 'A4');
    expect(doc.title).toBe('O.S. NUMERO : OS-7');
    expect(doc.querySelector('.os-premium-A4')).not.toBeNull();
    expect(doc.querySelector('i')).toBeNull();
    expect(doc.querySelector('style')?.textContent).toMatch(/\.os-premium\{width:80mm;margin:0 auto/);
  });
});
