// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { freshPrintWorld } from '../test-support/printing-fixtures';
import { isValidCliente } from './clientes';
import { isValidPessoa } from './pessoas';
import { isValidUsado, isValidVendaUsado } from './usados';

describe('the record checks of the shop', () => {
  it.each<[string, (v: unknown) => boolean, unknown, boolean]>([
    ['a customer with a name', isValidCliente, { id: 'c1', nome: 'Ana' }, true],
    ['a customer with a blank name', isValidCliente, { id: 'c1', nome: '  ' }, false],
    ['a customer with a numeric phone', isValidCliente, { id: 'c1', nome: 'Ana', telefone: 11 }, false],
    ['a person without a name', isValidPessoa, { id: 'p1' }, false],
    ['a used device in stock', isValidUsado, { id: 'u1', titulo: 'iPhone', valorCompra: 0, status: 'em_estoque' }, true],
    ['a used device with a price as text', isValidUsado, { id: 'u1', titulo: 'iPhone', valorCompra: '10', status: 'vendido' }, false],
    ['a used sale without a date', isValidVendaUsado, { id: 'v1', usadoId: 'u1', valorVenda: 5 }, false],
  ])('%s passes: %s', (_case, check, value, valid) => {
    expect(check(value)).toBe(valid);
  });

  it('answers customers, people and used devices as far as they are loaded', async () => {
    const world = await freshPrintWorld();
    await world.seed('customers', [
      { id: 'c1', nome: 'Ana' },
      { id: 'c2', nome: '' },
    ]);
    await world.seed('usados', [{ id: 'u1', titulo: 'x', valorCompra: 'sem preço', status: 'em_estoque' }]);
    const shop = await import('./index');
    expect(shop.listarClientes()).toEqual([]);
    expect(shop.getUsado('u1')).toBeNull();
    await world.data.clientesRepo.listAsync();
    await world.data.usadosRepo.listAsync();
    expect(shop.listarClientes().map((c) => c.id)).toEqual(['c1']);
    // the lookup by id answers the row as stored, without the check
    expect(shop.getUsado('u1')).toMatchObject({ id: 'u1' });
    expect(shop.listarUsados()).toEqual([]);
  });
});
