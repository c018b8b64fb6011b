// @vitest-environment jsdom
// The attention centre's count of sales with a pending matter, as the host
// counts it over the record index: the same sales the whole-list rule finds.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales } from '../test-support/sales-fixtures';
import { vendaComPendencia } from './vistas';
import type { Venda } from './types';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

const base = { data: '2026-06-20T10:00:00.000Z', vendedor: 'Ana', itens: [], total: 10, total_final: 10, formaPagamento: 'dinheiro' };
const venda = (id: string, extra: Record<string, unknown>) => ({ id, ...base, ...extra }) as unknown as Venda;

describe('the count of sales with a pending matter', () => {
  it.each([
    { name: 'an empty store', vendas: [] as Venda[] },
    {
      name: 'paid and numbered, unpaid, waiting for a number, and both at once',
      vendas: [
        venda('a', { status_pagamento: 'pago', numero_venda: '0001', numero_venda_num: 1, number_status: 'final' }),
        venda('b', { status_pagamento: 'pendente', numero_venda: '0002', numero_venda_num: 2, number_status: 'final' }),
        venda('c', { status_pagamento: 'pago', numero_venda: 'PEND-AB12', number_status: 'pending' }),
        venda('d', { status_pagamento: 'pendente', numero_venda: 'pend-cd34', number_status: 'pending' }),
        venda('e', { numero_venda: '0003', numero_venda_num: 3, number_status: 'final' }),
      ],
    },
  ])('counts what the sales’ own rule finds: $name', async ({ vendas }) => {
    const w = await freshSales();
    for (const v of vendas) expect(await w.data.vendasRepo.upsert(v)).not.toBeNull();
    expect(await w.data.moveStoreIndex()).toBe(true);
    const { contarVendasComPendencia, vendasComPendenciaConhecidas, PENDENCIAS_EVENT } = await import('./pendencias');
    expect(await contarVendasComPendencia()).toBe(vendas.filter(vendaComPendencia).length);
    const heard = new Promise<void>((resolve) => window.addEventListener(PENDENCIAS_EVENT, () => resolve(), { once: true }));
    expect(vendasComPendenciaConhecidas(), 'before the host answers').toBe(0);
    if (vendas.filter(vendaComPendencia).length > 0) await heard;
    else await new Promise((r) => setTimeout(r, 50));
    expect(vendasComPendenciaConhecidas()).toBe(vendas.filter(vendaComPendencia).length);
    expect(w.data.vendasRepo.isLoaded(), 'the sales are never read whole for it').toBe(false);
  });
});
