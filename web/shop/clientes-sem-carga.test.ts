// @vitest-environment jsdom
// A customer edited or deleted right after a start, before anything has read
// the customers whole (the start no longer loads them): each finds the
// customer by id on disk, answers as it would over the loaded list, and never
// reads the customers whole.
import * as nodeFs from 'node:fs';
import * as nodeOs from 'node:os';
import * as nodePath from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { wholeReads } from '../test-support/data-faults';
import { freshSales, STORE } from '../test-support/sales-fixtures';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

type Shop = typeof import('./index');

describe('a customer changed right after a start', () => {
  it.each<{ name: string; run: (shop: Shop, id: string) => Promise<unknown>; answer: unknown; after: string[] }>([
    {
      name: 'an edit',
      run: async (shop, id) => ((await shop.atualizarCliente(id, { nome: 'Ana Maria' })) as { ok: boolean }).ok,
      answer: true,
      after: ['Ana Maria', 'Bruno'],
    },
    {
      name: 'an edit of an unknown id, refused',
      run: async (shop) => ((await shop.atualizarCliente('nenhum', { nome: 'X' })) as { ok: boolean }).ok,
      answer: false,
      after: ['Ana', 'Bruno'],
    },
    { name: 'a delete', run: (shop, id) => shop.deletarCliente(id), answer: true, after: ['Bruno'] },
    { name: 'a delete of an unknown id, refused', run: (shop) => shop.deletarCliente('nenhum'), answer: false, after: ['Ana', 'Bruno'] },
  ])('$name reads the customer by id, not the customers whole', async ({ run, answer, after }) => {
    const root = nodeFs.mkdtempSync(nodePath.join(nodeOs.tmpdir(), 'kestrova-customers-'));
    try {
      const antes = await freshSales({ root });
      const shopAntes = await import('./index');
      const ana = await shopAntes.criarCliente({ nome: 'Ana', telefone: '11999990000' } as never);
      await shopAntes.criarCliente({ nome: 'Bruno', telefone: '11999991111' } as never);
      await antes.data.flushPendingWrites();
      const id = (ana as { cliente: { id: string } }).cliente.id;

      const w = await freshSales({ root, keepStorage: true });
      const { signInAs } = await import('../test-support/access-fixtures');
      await w.data.preloadCoreRepositories();
      signInAs('admin', { storeId: STORE });
      const shop = await import('./index');
      w.faults.clear();
      expect(await run(shop, id)).toBe(answer);
      expect(wholeReads(w.faults).customers ?? 0, 'whole reads of the customers').toBe(0);
      expect((await shop.listarClientesAsync()).map((c) => c.nome).sort()).toEqual(after);
    } finally {
      nodeFs.rmSync(root, { recursive: true, force: true });
    }
  });
});
