// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { freshPrintWorld } from '../test-support/printing-fixtures';
import { isValidOrdemServico } from './ordens';

const ORDEM = {
  id: 'o1',
  numero: 'OS-0001',
  clienteId: 'c1',
  clienteNome: 'Ana',
  equipamento: 'Celular',
  defeito: 'Não liga',
  dataAbertura: '2025-03-05T17:07:00.000Z',
  status: 'aberta',
};

describe('the service-order record check', () => {
  it.each<[string, Record<string, unknown>, boolean]>([
    ['a complete order', ORDEM, true],
    ['every status of the flow', { ...ORDEM, status: 'aguardando_peca' }, true],
    ['an unknown status', { ...ORDEM, status: 'perdida' }, false],
    ['a missing opening date', { ...ORDEM, dataAbertura: undefined }, false],
    ['a numeric brand', { ...ORDEM, marca: 5 }, false],
    ['accessories that are not a list', { ...ORDEM, acessorios: 'Carregador' }, false],
    ['a service value as text', { ...ORDEM, valorServico: '10' }, false],
    ['fields it does not check', { ...ORDEM, parcelas: 'x', warranty_months: '3' }, true],
  ])('%s passes: %s', (_case, value, valid) => {
    expect(isValidOrdemServico(value)).toBe(valid);
  });

  it('lists only checked orders, after the load', async () => {
    const world = await freshPrintWorld();
    await world.seed('orders', [ORDEM, { ...ORDEM, id: 'o2', status: 'x' }]);
    const orders = await import('./index');
    expect(orders.listarOrdens()).toEqual([]);
    expect((await orders.listarOrdensAsync()).map((o) => o.id)).toEqual(['o1']);
  });
});
