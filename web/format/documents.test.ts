import { describe, expect, it } from 'vitest';
import { DOCUMENT_TEXTS, contactError, isValidCnpj, isValidCpf, isValidCpfOrCnpj, isValidPhone } from './documents';

// The CPF and phone basics are in web/shop/clientes.test.ts, through the
// customer register's re-exports; here the CNPJ and the shared fields.
describe('document checks', () => {
  it.each([
    ['a CPF with a wrong first check digit', isValidCpf, '529.982.247-35', false],
    ['a formatted CNPJ', isValidCnpj, '11.222.333/0001-81', true],
    ['a CNPJ as bare digits', isValidCnpj, '11444777000161', true],
    ['a CNPJ with a wrong second check digit', isValidCnpj, '11.222.333/0001-82', false],
    ['a CNPJ with a wrong first check digit', isValidCnpj, '11.222.333/0001-91', false],
    ['fourteen equal digits', isValidCnpj, '00.000.000/0000-00', false],
    ['a CNPJ of 13 digits', isValidCnpj, '1122233300018', false],
    ['a CPF in the CPF or CNPJ field', isValidCpfOrCnpj, '529.982.247-25', true],
    ['a CNPJ in the CPF or CNPJ field', isValidCpfOrCnpj, '11.222.333/0001-81', true],
    ['a wrong CPF in the CPF or CNPJ field', isValidCpfOrCnpj, '529.982.247-26', false],
    ['12 digits in the CPF or CNPJ field', isValidCpfOrCnpj, '123456789012', false],
    ['a phone of 3 digits', isValidPhone, '123', false],
  ])('%s: %s(%j) is %s', (_, check, value, valid) => {
    expect(check(value)).toBe(valid);
  });

  it.each([
    ['all fields right', { email: 'ana@loja.com', telefone: '11988887777', cpf: '52998224725', cnpj: '11222333000181', cep: '01310100' }, null],
    ['empty optional fields are not checked', { email: ' ', telefone: '', cpfCnpj: '' }, null],
    ['a 3-digit phone', { telefone: '123' }, DOCUMENT_TEXTS.telefoneInvalido],
    ['a CNPJ with a wrong check digit', { cnpj: '11.222.333/0001-82' }, DOCUMENT_TEXTS.cnpjInvalido],
    ['a wrong CPF of a used-device seller', { cpfCnpj: '529.982.247-26' }, DOCUMENT_TEXTS.cpfCnpjInvalido],
    ['the e-mail is reported before the phone, as the form lists them', { email: 'x', telefone: '1' }, DOCUMENT_TEXTS.emailInvalido],
    ['a CEP of 7 digits', { cep: '0131010' }, DOCUMENT_TEXTS.cepInvalido],
  ])('%s gives %j', (_, fields, message) => {
    expect(contactError(fields)).toBe(message);
  });
});
