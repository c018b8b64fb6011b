import { describe, expect, it } from 'vitest';
import { applyMask, maskInputMode, onlyDigits } from './masks';

describe('masks grow with partial input and cut only the documents', () => {
  it.each([
    ['phone', '11', '11'],
    ['phone', '119', '(11) 9'],
    ['phone', '1198765', '(11) 9876-5'],
    ['phone', '1198765432', '(11) 9876-5432'],
    ['phone', '11987654321', '(11) 98765-4321'],
    ['phone', '119876543210', '(11) 98765-43210'],
    ['phone', 'tel (11) 98765-4321 ramal', '(11) 98765-4321'],
    ['cpf', '1234', '123.4'],
    ['cpf', '1234567', '123.456.7'],
    ['cpf', '12345678901', '123.456.789-01'],
    ['cpf', '123456789012345', '123.456.789-01'],
    ['cnpj', '123', '12.3'],
    ['cnpj', '123456789', '12.345.678/9'],
    ['cnpj', '12345678000195', '12.345.678/0001-95'],
    ['cnpj', '12345678000195999', '12.345.678/0001-95'],
    ['cep', '1234', '1234'],
    ['cep', '123456', '12345-6'],
    ['cep', '123456789', '12345-678'],
    ['currency', 'R$ 1.234,56', '1.234,56'],
    ['currency', '-12,5abc', '-12,5'],
    ['none', 'R$ 1,00 x', 'R$ 1,00 x'],
    ['unknown', 'abc', 'abc'],
  ])('%s mask turns %j into %j', (mask, input, expected) => {
    expect(applyMask(input, mask)).toBe(expected);
  });

  it('onlyDigits drops every letter and sign', () => {
    expect(onlyDigits('(11) 9a8-7 ')).toBe('11987');
  });

  it.each([
    ['phone', undefined, 'tel'],
    ['cep', 'text', 'tel'],
    ['cpf', undefined, 'numeric'],
    ['currency', undefined, 'numeric'],
    ['none', 'email', 'email'],
    ['none', undefined, 'text'],
  ])('the %s mask asks for the %s keyboard as %s', (mask, given, expected) => {
    expect(maskInputMode(mask, given)).toBe(expected);
  });
});
