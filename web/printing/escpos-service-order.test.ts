import { describe, expect, it } from 'vitest';
import type { CompanyCache } from '../access';
import { buildEscposDocument } from './escpos';
import { TERMO_GARANTIA_PADRAO, createTicketBuffer } from './escpos-ticket';
import {
  buildServiceOrderEscpos,
  formatTicketPhone,
  normalizeTicketWarrantyTerms,
  splitTicketDefects,
  tidyTicketAddress,
  writePaddedLabel,
} from './escpos-service-order';
import { BOLD_OFF, BOLD_ON, CENTRE, EMPH_OFF, EMPH_ON, LEFT, bytes, firstDifference, hex, line, rule } from '../test-support/printing-fixtures';
import type { PrintData } from './types';

function expectBytes(actual: Uint8Array | number[], expected: number[]): void {
  expect(firstDifference(actual, expected)).toBeNull();
}

const STORE: CompanyCache = {
  nome: 'Loja Sol',
  cnpj: '12.345.678/0001-90',
  telefone: '1133334444',
  endereco: 'Rua A, 10',
  cidade: 'Sao Paulo',
  estado: 'SP',
};

const ORDER: PrintData = {
  tipo: 'ordem-servico',
  numero: 'OS-0012',
  clienteNome: 'Maria Aparecida dos Santos Oliveira Pereira',
  clienteTelefone: '(11) 98765-4321',
  equipamento: 'Celular',
  marca: 'Motorola',
  modelo: 'Moto G84',
  garantia: '3 meses',
  data: '2025-03-05T17:07:00.000Z',
  tecnico: 'João',
  defeito: 'Não liga • Tela quebrada',
  valorTotal: 150,
  valorBruto: 150,
  formaPagamento: 'pix',
  termosGarantia: '',
};

const OPENING = hex('1B 40 1B 52 00 1B 74 02 1B 33 18 0A 1B 61 01 1D 21 11');
const SINGLE = hex('1D 21 00');
const BORDER_48 = `+${'-'.repeat(46)}+`;
const BORDER_32 = `+${'-'.repeat(30)}+`;
const INDENT = ' '.repeat(13);

function heading(text: string): number[] {
  return bytes(BOLD_ON, line(text), BOLD_OFF);
}

describe('the service-order intake ticket', () => {
  it('prints an 80 mm ticket with one boxed CNPJ/TEL line, MODELO before MARCA, a 13-space hanging indent and no cut', () => {
    const expected = bytes(
      OPENING,
      BOLD_ON,
      line('Loja Sol'),
      BOLD_OFF,
      SINGLE,
      line(BORDER_48),
      line(`CNPJ: 12.345.678/0001-90${' '.repeat(7)}TEL: 11 3333-4444`),
      line(BORDER_48),
      line(BORDER_48),
      line('Rua A, 10, Sao Paulo - SP'),
      line(BORDER_48),
      LEFT,
      rule(48),
      CENTRE,
      SINGLE,
      EMPH_ON,
      line('O.S. NUMERO: OS-0012'),
      line('COMPROVANTE DE RECEBIMENTO'),
      EMPH_OFF,
      LEFT,
      rule(48),
      line('CLIENTE    : Maria Aparecida dos Santos Oliveira'),
      line(`${INDENT}Pereira`),
      line('TELEFONE   : 11 98765-4321'),
      line('EQUIPAMENTO: Celular'),
      line('MODELO     : Moto G84'),
      line('MARCA      : Motorola'),
      line('GARANTIA   : 3 meses'),
      line('ENTRADA    : 05/03/2025 14:07'),
      line('TECNICO    : Joao'),
      rule(48),
      heading('DEFEITO RELATADO:'),
      line('- Nao liga'),
      line('- Tela quebrada'),
      rule(48),
      heading('VALOR DO SERVICO:'),
      LEFT,
      hex('1D 21 11'),
      EMPH_ON,
      line('R$ 150,00'),
      EMPH_OFF,
      SINGLE,
      line(BORDER_48),
      line(`${' '.repeat(17)}PAGAMENTO: pix`),
      line(BORDER_48),
      rule(48),
      heading('TERMOS DE GARANTIA:'),
      line('Garantia conforme prazo informado na OS, sobre'),
      line('servico realizado e pecas substituidas. Nao'),
      line('cobre queda, liquido, mau uso, violacao, dano'),
      line('externo ou novo defeito. Apresente este'),
      line('comprovante.'),
      rule(48),
      CENTRE,
      line('_'.repeat(36)),
      line('Assinatura do cliente'),
      hex('0A'),
      line('Maria Aparecida dos Santos Oliveira Pereira'),
      LEFT,
      rule(48),
      hex('0A 0A 0A 0A 0A 0A'),
    );
    expectBytes(buildServiceOrderEscpos(ORDER, STORE, '80mm', 'compact', { autoCut: false }), expected);
  });

  it('prints a 58 mm ticket with CNPJ and TEL in two boxes and the amount in double height only', () => {
    const expected = bytes(
      OPENING,
      BOLD_ON,
      line('Loja Sol'),
      BOLD_OFF,
      SINGLE,
      line(BORDER_32),
      line('CNPJ: 12.345.678/0001-90'),
      line(BORDER_32),
      line(BORDER_32),
      line('TEL: 11 3333-4444'),
      line(BORDER_32),
      line(BORDER_32),
      line('Rua A, 10, Sao Paulo - SP'),
      line(BORDER_32),
      LEFT,
      rule(32),
      CENTRE,
      SINGLE,
      EMPH_ON,
      line('O.S. NUMERO: OS-0012'),
      line('COMPROVANTE DE RECEBIMENTO'),
      EMPH_OFF,
      LEFT,
      rule(32),
      line('CLIENTE    : Maria Aparecida dos'),
      line(`${INDENT}Santos Oliveira`),
      line(`${INDENT}Pereira`),
      line('TELEFONE   : 11 98765-4321'),
      line('EQUIPAMENTO: Celular'),
      line('MODELO     : Moto G84'),
      line('MARCA      : Motorola'),
      line('GARANTIA   : 3 meses'),
      line('ENTRADA    : 05/03/2025 14:07'),
      line('TECNICO    : Joao'),
      rule(32),
      heading('DEFEITO RELATADO:'),
      line('- Nao liga'),
      line('- Tela quebrada'),
      rule(32),
      heading('VALOR DO SERVICO:'),
      LEFT,
      hex('1D 21 01'),
      EMPH_ON,
      line('R$ 150,00'),
      EMPH_OFF,
      SINGLE,
      line(BORDER_32),
      line(`${' '.repeat(9)}PAGAMENTO: pix`),
      line(BORDER_32),
      rule(32),
      heading('TERMOS DE GARANTIA:'),
      line('Garantia conforme prazo'),
      line('informado na OS, sobre servico'),
      line('realizado e pecas substituidas.'),
      line('Nao cobre queda, liquido, mau'),
      line('uso, violacao, dano externo ou'),
      line('novo defeito. Apresente este'),
      line('comprovante.'),
      rule(32),
      CENTRE,
      line('_'.repeat(26)),
      line('Assinatura do cliente'),
      hex('0A'),
      line('Maria Aparecida dos Santos'),
      line('Oliveira Pereira'),
      LEFT,
      rule(32),
      hex('0A 0A 0A 0A 0A 0A'),
    );
    expectBytes(buildServiceOrderEscpos(ORDER, STORE, '58mm', 'compact', { autoCut: false }), expected);
  });

  it('is what the generic builder answers for an order', () => {
    expect(buildEscposDocument(ORDER, STORE, '80mm', 'normal', { autoCut: true })).toEqual(
      buildServiceOrderEscpos(ORDER, STORE, '80mm', 'normal', { autoCut: true }),
    );
  });

  const minimal: PrintData = { tipo: 'ordem-servico', numero: 'OS-1' };
  const ruleWidth = (ticket: Uint8Array) => {
    const text = Buffer.from(ticket).toString('latin1');
    return Math.max(...text.split('\n').map((l) => (/^-+$/.test(l) ? l.length : 0)));
  };
  const trailingFeeds = (ticket: Uint8Array, cut: boolean) => {
    const arr = Array.from(ticket);
    if (cut) expect(arr.slice(-3)).toEqual(hex('1D 56 01'));
    const body = cut ? arr.slice(0, -3) : arr;
    let n = 0;
    // The last rule ends with its own LF.
    for (let i = body.length - 1; i >= 0 && body[i] === 0x0a; i -= 1) n += 1;
    return n - 1;
  };

  it.each([
    ['80mm', { columns80mm: 100 }, 64],
    ['80mm', { columns80mm: 10 }, 40],
    ['58mm', { columns58mm: 10 }, 24],
    ['58mm', { columns58mm: 41.6 }, 42],
    ['58mm', { columns58mm: Number.NaN }, 32],
  ] as const)('clamps the columns on %s of %j to %i', (paper, layout, columns) => {
    expect(ruleWidth(buildServiceOrderEscpos(minimal, null, paper, 'compact', layout))).toBe(columns);
  });

  it.each([
    [0, 5],
    [30, 12],
    [undefined, 6],
    [7.5, 8],
  ])('feeds %s lines as %i before the cut', (finalFeedLines, feeds) => {
    expect(trailingFeeds(buildServiceOrderEscpos(minimal, null, '80mm', 'compact', { finalFeedLines }), true)).toBe(feeds);
  });

  it('leaves the cut out when autoCut is false', () => {
    const ticket = buildServiceOrderEscpos(minimal, null, '80mm', 'compact', { autoCut: false });
    expect(Array.from(ticket.slice(-3))).not.toEqual(hex('1D 56 01'));
    expect(trailingFeeds(ticket, false)).toBe(6);
  });

  it('prints a value of 0 and the built-in terms when the order has none', () => {
    const text = Buffer.from(buildServiceOrderEscpos({ ...minimal, valorTotal: 0 }, null, '80mm')).toString('latin1');
    expect(text).toContain('VALOR DO SERVICO:');
    expect(text).toContain('R$ 0,00');
    expect(text).toContain('TERMOS DE GARANTIA:\n');
    expect(text).toContain('EMPRESA\n');
  });
});

describe('ticket text helpers of the order', () => {
  it.each([
    ['(11) 98765-4321', '11 98765-4321'],
    ['1133334444', '11 3333-4444'],
    ['+55 11 98765-4321', '+55 11 98765-4321'],
    ['sem', ''],
    [null, ''],
  ])('formats the phone %j as %j', (input, expected) => {
    expect(formatTicketPhone(input)).toBe(expected);
  });

  it.each([
    ['Não liga • Tela quebrada • Sem sinal', ['Nao liga', 'Tela quebrada', 'Sem sinal']],
    ['Troca de conector e Outro', ['Troca de conector e', 'Outro']],
    ['Nao liga Tela quebrada', ['Nao liga', 'Tela quebrada']],
    ['Molhou; - Sem som, *Outros', ['Molhou', 'Sem som', 'Outros']],
    ['Tela\nbateria viciada', ['Tela', 'bateria viciada']],
    ['  ', []],
    [' - ', ['-']],
  ])('splits the defects %j', (input, expected) => {
    expect(splitTicketDefects(input)).toEqual(expected);
  });

  it('tidies an address with doubled commas', () => {
    expect(tidyTicketAddress('Rua A ,, 10 , , Centro')).toBe('Rua A, 10, Centro');
  });

  it.each([
    ['empty', '', TERMO_GARANTIA_PADRAO],
    ['shorter than 18', 'Garantia curta', TERMO_GARANTIA_PADRAO],
    ['a template period phrase', '[30 a 90] dias, nao cobre queda', TERMO_GARANTIA_PADRAO],
    ['a removed period', 'Garantia de 90 dias para o servico prestado', 'Garantia de para o servico prestado'],
    ['template words', 'Cobre defeito funcional do aparelho reparado', TERMO_GARANTIA_PADRAO],
    ['a doubled heading merged', 'GARANTIAGARANTIA conforme combinado com o cliente', 'GARANTIA conforme combinado com o cliente'],
    ['glued words repaired', 'Servico revisado NAOCOBRE mau uso pelo cliente', 'Servico revisado Nao cobre mau uso pelo cliente'],
    ['own terms under a heading', 'TERMOS DE GARANTIA: Troca de tela com seis meses de cobertura', 'Troca de tela com seis meses de cobertura'],
    ['repaired spacing', 'Servico revisado,sem custo;valido por seis meses', 'Servico revisado, sem custo; valido por seis meses'],
  ])('cleans warranty terms (%s)', (_case, input, expected) => {
    expect(normalizeTicketWarrantyTerms(input)).toBe(expected);
  });

  it.each([
    ['a period the shop wrote in brackets', 'Cobertura de [30 a 90] dias no servico prestado.', 'Cobertura de (30 a 90) dias no servico prestado.'],
    ['no brackets', 'Cobertura de seis meses no servico prestado.', 'Cobertura de seis meses no servico prestado.'],
    ['several brackets', 'Servico [revisado] com cobertura de [30 a 90] dias.', 'Servico (revisado) com cobertura de (30 a 90) dias.'],
    ['empty', '', TERMO_GARANTIA_PADRAO],
  ])('keeps the warranty period the shop wrote on the ticket (%s)', (_case, input, expected) => {
    expect(normalizeTicketWarrantyTerms(input)).toBe(expected);
  });

  it('hangs the continuation of a padded value under the value column', () => {
    const buf = createTicketBuffer();
    writePaddedLabel(buf, 'CLIENTE', 'Ana Beatriz Souza', 24, 11);
    expect(Buffer.from(buf.bytes).toString('latin1')).toBe(`CLIENTE    : Ana Beatriz\n${INDENT}Souza\n`);
  });
});
