import { describe, expect, it } from 'vitest';
import type { CompanyCache } from '../access';
import { buildEscposDocument } from './escpos';
import {
  boxTicketLines,
  createTicketBuffer,
  describeTicketItem,
  encodeTicketLine,
  foldToPrinterAscii,
  formatTicketMoney,
  setAlignment,
  tidyTicketText,
  wrapTicketText,
  writeLabelValue,
  writePatternGrid,
  writeTicketBox,
  writeTicketText,
  writeTwoColumns,
} from './escpos-ticket';
import { BOLD_OFF, BOLD_ON, CENTRE, EMPH_OFF, EMPH_ON, LEFT, bytes, firstDifference, hex, line, rule } from '../test-support/printing-fixtures';
import type { PrintData } from './types';

function expectBytes(actual: Uint8Array | number[], expected: number[]): void {
  expect(firstDifference(actual, expected)).toBeNull();
}

function written(write: (buf: ReturnType<typeof createTicketBuffer>) => void): number[] {
  const buf = createTicketBuffer();
  write(buf);
  return buf.bytes;
}

const STORE: CompanyCache = {
  nome: 'Loja Sol',
  telefone: '(11) 3333-4444',
  cnpj: '12.345.678/0001-90',
  endereco: 'Rua A, 10',
  cidade: 'São Paulo',
  estado: 'SP',
  slogan: 'Volte sempre',
};

// 05/03/2025 14:07 in São Paulo.
const WHEN = '2025-03-05T17:07:00.000Z';

describe('folding text for the printer', () => {
  it.each([
    ['Ação', 'Acao'],
    ['\u201cok\u201d \u2018x\u2019', `"ok" 'x'`],
    ['[1]{2}', '(1)(2)'],
    ['a|b', 'a-b'],
    ['c:\\d', 'c:-d'],
    ['a\u2013b\u2014c', 'a-b-c'],
    ['€ 5', ' 5'],
    ['  Nao  ', 'Nao'],
    ['90 dias\nNao cobre', '90 dias Nao cobre'],
    ['90 dias\r\nNao\rcobre', '90 dias Nao cobre'],
    ['a\tb', 'ab'],
    ['R$\u00a033,33', 'R$33,33'],
    [null, ''],
    [undefined, ''],
    [42, '42'],
  ])('folds %j to %j', (input, expected) => {
    expect(foldToPrinterAscii(input)).toBe(expected);
  });

  it('keeps the leading spaces of an encoded line and folds its characters', () => {
    expect(encodeTicketLine('   Pelícu|a')).toEqual([32, 32, 32, ...Array.from('Pelicu-a', (c) => c.charCodeAt(0))]);
  });

  it.each([
    ['1.234,56', '1. 234, 56'],
    ['Hora:14:30', 'Hora:14:30'],
    ['Cor:azul ;ok', 'Cor: azul; ok'],
    ['a ,b  .c', 'a, b. c'],
  ])('tidies %j to %j', (input, expected) => {
    expect(tidyTicketText(input)).toBe(expected);
  });

  it('formats money with a plain space after the sign', () => {
    expect(formatTicketMoney(1234.56)).toBe('R$ 1.234,56');
    expect(formatTicketMoney(0)).toBe('R$ 0,00');
  });
});

describe('wrapping and boxes', () => {
  it('cuts a word longer than the width into pieces of exactly the width', () => {
    expect(wrapTicketText('ab ABCDEFGHIJKLMNOPQRSTUVWXYZ cd', 10)).toEqual(['ab', 'ABCDEFGHIJ', 'KLMNOPQRST', 'UVWXYZ', 'cd']);
  });

  it('gives one empty line for an empty text', () => {
    expect(wrapTicketText('', 10)).toEqual(['']);
  });

  it('boxes a text at least eight wide, centred', () => {
    expect(boxTicketLines('ok', 3)).toEqual(['+------+', '   ok', '+------+']);
  });

  it('sends box lines without their centring spaces under centre alignment and with them under left', () => {
    const centred = written((buf) => {
      setAlignment(buf, 1);
      writeTicketBox(buf, 'ok', 10);
    });
    const left = written((buf) => {
      setAlignment(buf, 0);
      writeTicketBox(buf, 'ok', 10);
    });
    expectBytes(centred, bytes(CENTRE, line('+--------+'), line('ok'), line('+--------+')));
    expectBytes(left, bytes(LEFT, line('+--------+'), line('    ok'), line('+--------+')));
  });

  it('keeps the lines of a written text apart and gives an empty line for a blank one', () => {
    expectBytes(
      written((buf) => writeTicketText(buf, 'um\r\n\r\ndois', 32)),
      bytes(line('um'), line(''), line('dois')),
    );
  });
});

describe('label and column lines', () => {
  it('writes a label and value that fill the width exactly on one line', () => {
    // "TEL: " + 5 characters = 10
    expectBytes(
      written((buf) => writeLabelValue(buf, 'TEL', '12345', 10)),
      line('TEL: 12345'),
    );
  });

  it('moves a value one character over the width below its label', () => {
    expectBytes(
      written((buf) => writeLabelValue(buf, 'TEL', '123456', 10)),
      bytes(line('TEL:'), line('123456')),
    );
  });

  it('writes nothing for an empty value', () => {
    expect(written((buf) => writeLabelValue(buf, 'TEL', '  ', 10))).toEqual([]);
  });

  it('ends a bold two-column line with the line feed before bold goes off', () => {
    expectBytes(
      written((buf) => writeTwoColumns(buf, 'TOTAL', 'R$ 1,00', 16, true)),
      bytes(BOLD_ON, line('TOTAL    R$ 1,00'), BOLD_OFF),
    );
  });

  it('puts a right text that does not fit on its own line, never bold', () => {
    expectBytes(
      written((buf) => writeTwoColumns(buf, 'TOTAL A PAGAR', 'R$ 1,00', 16, true)),
      bytes(BOLD_ON, line('TOTAL A PAGAR'), BOLD_OFF, line('R$ 1,00')),
    );
  });
});

describe('the unlock-pattern grid', () => {
  const grid = (rows: [string, string, string], steps: number) =>
    bytes(EMPH_ON, line('PADRAO (9 PONTOS):'), EMPH_OFF, line(`INICIO: 1   FIM: ${steps}`), ...rows.map(line));

  it.each<[string, [string, string, string], number]>([
    ['0-4-8', [' 1', '     2', '         3'], 3],
    ['1-5-9', [' 1', '     2', '         3'], 3],
    ['2-5-8', ['         1', '         2', '         3'], 3],
    ['1-4-7', ['     1', '     2', '     3'], 3],
    ['0-1-2', [' 1   2   3', '', ''], 3],
    ['0-1-0', [' 3   2', '', ''], 3],
  ])('draws the pattern %s', (pattern, rows, steps) => {
    expectBytes(
      written((buf) => writePatternGrid(buf, pattern, 32)),
      grid(rows, steps),
    );
  });

  it.each([['L invertido'], ['0-9'], ['10-11']])('prints %j as a plain label line', (pattern) => {
    expectBytes(
      written((buf) => writePatternGrid(buf, pattern, 32)),
      line(`PADRAO: ${pattern}`),
    );
  });
});

describe('item descriptions', () => {
  it('adds brand and model unless the description already names them', () => {
    expect(describeTicketItem({ nome: 'x', quantidade: 1, preco: 1, marca: 'LG', modelo: 'K10', descricao: 'Cor:preta' })).toBe(
      'Marca: LG - Modelo: K10 - Cor: preta',
    );
    expect(describeTicketItem({ nome: 'x', quantidade: 1, preco: 1, marca: 'LG', descricao: 'Marca: LG | IMEI: 1' })).toBe('Marca: LG - IMEI: 1');
    expect(describeTicketItem({ nome: 'x', quantidade: 1, preco: 1 })).toBe('');
  });
});

const OPENING_COMPACT = hex('1B 40 1B 52 00 1B 74 02 1B 33 1A 0A 1B 61 01');
const OPENING_NORMAL = hex('1B 40 1B 52 00 1B 74 02 1B 33 22 0A 1B 61 01');
const DOUBLE = hex('1D 21 11');
const SINGLE = hex('1D 21 00');
const CUT = hex('1D 56 01');

describe('the generic ticket', () => {
  it('opens a compact 80 mm ticket without a store name with the placeholder in double size', () => {
    const ticket = buildEscposDocument({ tipo: 'venda' }, { nome: '' }, '80mm');
    const opening = bytes(OPENING_COMPACT, DOUBLE, BOLD_ON, line('EMPRESA NAO CADASTRADA'), BOLD_OFF, SINGLE);
    expectBytes(ticket.slice(0, opening.length), opening);
  });

  it('prints a sale on 80 mm with the hyphen rule under the "=" rule, TOTAL to the last column and unit prices', () => {
    const sale: PrintData = {
      tipo: 'venda',
      numero: 'V-0042',
      clienteNome: 'Ana',
      clienteTelefone: '(11) 91234-5678',
      data: WHEN,
      itens: [{ nome: 'Capa', quantidade: 2, preco: 10 }],
      valorTotal: 20,
      valorBruto: 20,
      formaPagamento: 'pix',
    };
    const expected = bytes(
      OPENING_COMPACT,
      DOUBLE,
      BOLD_ON,
      line('Loja Sol'),
      BOLD_OFF,
      SINGLE,
      line('Tel: (11) 3333-4444 CNPJ: 12.345.678/0001-90'),
      line('Rua A, 10'),
      line('Sao Paulo - SP'),
      line('Volte sempre'),
      LEFT,
      rule(48),
      CENTRE,
      EMPH_ON,
      line('VENDA: V-0042'),
      EMPH_OFF,
      LEFT,
      rule(48),
      BOLD_ON,
      line('DATA: 05/03/2025 14:07'),
      BOLD_OFF,
      rule(48),
      BOLD_ON,
      line('CLIENTE: Ana'),
      BOLD_OFF,
      line('TEL: (11) 91234-5678'),
      rule(48),
      rule(48, '='),
      rule(48),
      BOLD_ON,
      line(`TOTAL${' '.repeat(35)}R$ 20,00`),
      BOLD_OFF,
      line('PAGAMENTO: pix'),
      rule(48, '='),
      EMPH_ON,
      hex('49 54 45 4E 53 3A'), // ITENS:
      EMPH_OFF,
      hex('0A'),
      line('2x Capa - R$ 10,00'),
      rule(48),
      CENTRE,
      line('ASSINATURA DO CLIENTE'),
      line('_'.repeat(30)),
      hex('0A'),
      line('Ana'),
      LEFT,
      rule(48),
      hex('0A 0A 0A 0A'),
      CUT,
    );
    expectBytes(buildEscposDocument(sale, STORE, '80mm', 'compact'), expected);
  });

  it('prints a receipt on 58 mm with TOTAL A PAGAR and without its description', () => {
    const receipt: PrintData = {
      tipo: 'recibo',
      numero: '0007',
      clienteNome: 'Bruno',
      data: WHEN,
      descricao: 'Conserto de tela',
      tipoRecibo: 'servico',
      valorTotal: 50,
      formaPagamento: 'dinheiro',
    };
    const expected = bytes(
      OPENING_NORMAL,
      DOUBLE,
      BOLD_ON,
      line('EMPRESA NAO'),
      line('CADASTRADA'),
      BOLD_OFF,
      SINGLE,
      LEFT,
      rule(32),
      CENTRE,
      EMPH_ON,
      line('RECIBO: 0007'),
      EMPH_OFF,
      line('COMPROVANTE DE RECEBIMENTO'),
      EMPH_ON,
      EMPH_OFF,
      LEFT,
      rule(32),
      BOLD_ON,
      line('DATA: 05/03/2025 14:07'),
      BOLD_OFF,
      rule(32),
      BOLD_ON,
      line('CLIENTE: Bruno'),
      BOLD_OFF,
      rule(32),
      rule(32, '='),
      BOLD_ON,
      line(`TOTAL A PAGAR${' '.repeat(11)}R$ 50,00`),
      BOLD_OFF,
      line('PAGAMENTO: dinheiro'),
      rule(32, '='),
      CENTRE,
      line('ASSINATURA DO CLIENTE'),
      line('_'.repeat(30)),
      hex('0A'),
      line('Bruno'),
      LEFT,
      rule(32),
      hex('0A 0A 0A 0A 0A 0A 0A 0A'),
      CUT,
    );
    expectBytes(buildEscposDocument(receipt, null, '58mm', 'normal'), expected);
  });

  it('prints a checklist with its grid and accessories, and no totals, items or signature', () => {
    const checklist: PrintData = {
      tipo: 'checklist',
      numero: 'OS-0003',
      clienteNome: 'Caio',
      data: WHEN,
      equipamento: 'Celular',
      marca: 'Samsung',
      modelo: 'A12',
      senhaPadrao: '0-4-8',
      acessorios: ['Carregador', 'Película', ' '],
    };
    const expected = bytes(
      OPENING_COMPACT,
      DOUBLE,
      BOLD_ON,
      line('Loja Sol'),
      BOLD_OFF,
      SINGLE,
      LEFT,
      rule(48),
      CENTRE,
      EMPH_ON,
      line('CHECKLIST: OS-0003'),
      EMPH_OFF,
      LEFT,
      rule(48),
      BOLD_ON,
      line('DATA: 05/03/2025 14:07'),
      BOLD_OFF,
      rule(48),
      BOLD_ON,
      line('CLIENTE: Caio'),
      BOLD_OFF,
      rule(48),
      BOLD_ON,
      line('EQUIP: Celular'),
      BOLD_OFF,
      BOLD_ON,
      line('MARCA: Samsung'),
      BOLD_OFF,
      BOLD_ON,
      line('MODELO: A12'),
      BOLD_OFF,
      rule(48),
      EMPH_ON,
      hex('53 45 4E 48 41 20 2F 20 50 41 44 52 41 4F 20 44 4F 20 43 4C 49 45 4E 54 45'), // SENHA / PADRAO DO CLIENTE
      EMPH_OFF,
      hex('0A'),
      EMPH_ON,
      line('PADRAO (9 PONTOS):'),
      EMPH_OFF,
      line('INICIO: 1   FIM: 3'),
      line(' 1'),
      line('     2'),
      line('         3'),
      rule(48),
      EMPH_ON,
      hex('41 43 45 53 53 4F 52 49 4F 53 20 45 4E 54 52 45 47 55 45 53 3A'), // ACESSORIOS ENTREGUES:
      EMPH_OFF,
      hex('0A'),
      line('- Carregador'),
      line('- Pelicula'),
      hex('0A 0A 0A 0A'),
      CUT,
    );
    expectBytes(buildEscposDocument(checklist, { nome: 'Loja Sol' }, '80mm'), expected);
  });

  it('ignores the layout options: 32 columns, 4 feeds and the cut on 58 mm whatever they say', () => {
    const ticket = buildEscposDocument({ tipo: 'venda' }, { nome: 'X' }, '58mm', 'compact', {
      columns58mm: 40,
      finalFeedLines: 12,
      autoCut: false,
    });
    expectBytes(ticket.slice(-7), bytes(hex('0A 0A 0A 0A'), CUT));
    expect(Array.from(ticket)).toEqual(expect.arrayContaining(rule(32)));
    expect(Buffer.from(ticket).includes(Buffer.from(rule(33)))).toBe(false);
  });

  it('prints a date that is not a date with its own text and the time text', () => {
    const ticket = Buffer.from(buildEscposDocument({ tipo: 'venda', data: 'ontem', hora: '10h' }, null, '80mm'));
    expect(ticket.includes(Buffer.from(line('DATA: ontem 10h')))).toBe(true);
  });

  it('strips only the plural warranty heading and joins the lines of the terms', () => {
    const plural = Buffer.from(buildEscposDocument({ tipo: 'venda', termosGarantia: 'TERMOS DE GARANTIA: 90 dias\nNao cobre queda' }, null, '80mm'));
    expect(plural.includes(Buffer.from(line('90 dias Nao cobre queda')))).toBe(true);
    const singular = Buffer.from(buildEscposDocument({ tipo: 'venda', termosGarantia: 'Termo de garantia: 3 meses' }, null, '80mm'));
    expect(singular.includes(Buffer.from(line('Termo de garantia: 3 meses')))).toBe(true);
  });

  it('strips the purchase-terms headings with their note in brackets', () => {
    const ticket = Buffer.from(
      buildEscposDocument({ tipo: 'comprovante', termosCompra: 'Termos de compra (usado): - O vendedor declara ser dono.' }, null, '80mm'),
    );
    expect(ticket.includes(Buffer.from(line('O vendedor declara ser dono.')))).toBe(true);
  });
});
