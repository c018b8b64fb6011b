import { describe, expect, it } from 'vitest';
import { LIMITE_DINHEIRO, LIMITE_QUANTIDADE, NUMERO_TEXTS, lerNumero } from './number';

const foraDinheiro = NUMERO_TEXTS.foraDoLimite('0,00', '99.999.999,99');

describe('reading a typed number', () => {
  it.each<[string, ReturnType<typeof lerNumero>]>([
    ['12', { ok: true, valor: 12 }],
    ['12.5', { ok: true, valor: 12.5 }],
    ['12,50', { ok: true, valor: 12.5 }],
    [' 7 ', { ok: true, valor: 7 }],
    ['.5', { ok: true, valor: 0.5 }],
    ['1.234,56', { ok: true, valor: 1234.56 }],
    ['99999999.99', { ok: true, valor: 99999999.99 }],
    // what Number() takes and no one means
    ['1e308', { ok: false, motivo: NUMERO_TEXTS.invalido }],
    ['Infinity', { ok: false, motivo: NUMERO_TEXTS.invalido }],
    ['NaN', { ok: false, motivo: NUMERO_TEXTS.invalido }],
    ['0x10', { ok: false, motivo: NUMERO_TEXTS.invalido }],
    ['', { ok: false, motivo: NUMERO_TEXTS.invalido }],
    ['   ', { ok: false, motivo: NUMERO_TEXTS.invalido }],
    ['1.2.3', { ok: false, motivo: NUMERO_TEXTS.invalido }],
    ['12abc', { ok: false, motivo: NUMERO_TEXTS.invalido }],
    // past what a number holds
    ['9'.repeat(400), { ok: false, motivo: NUMERO_TEXTS.invalido }],
    ['9'.repeat(20), { ok: false, motivo: foraDinheiro }],
    ['100000000', { ok: false, motivo: foraDinheiro }],
    ['-1', { ok: false, motivo: foraDinheiro }],
  ])('a price typed %j', (texto, lido) => {
    expect(lerNumero(texto, LIMITE_DINHEIRO)).toEqual(lido);
  });

  it.each<[string, ReturnType<typeof lerNumero>]>([
    ['3', { ok: true, valor: 3 }],
    ['3,5', { ok: false, motivo: NUMERO_TEXTS.inteiro }],
    ['10000000', { ok: false, motivo: NUMERO_TEXTS.foraDoLimite('0', '9.999.999') }],
  ])('a quantity typed %j', (texto, lido) => {
    expect(lerNumero(texto, LIMITE_QUANTIDADE)).toEqual(lido);
  });
});
