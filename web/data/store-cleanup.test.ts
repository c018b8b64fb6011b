// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { STORE, freshInstallation } from '../test-support/access-fixtures';
import { clearStoreData, removeOrphanData, removeTestData, removedTotal } from './store-cleanup';

type Row = { id: string } & Record<string, unknown>;

// A repository that, like the real one, knows nothing until loaded and
// removes only ids it has loaded.
function fakeRepo(rows: Row[], failOn?: string) {
  const stored = new Map(rows.map((r) => [r.id, r]));
  let loaded: Map<string, Row> | null = null;
  return {
    stored,
    async listAsync() {
      loaded = new Map(stored);
      return [...loaded.values()];
    },
    async remove(id: string) {
      if (id === failOn) throw new Error('disco cheio');
      if (!loaded?.has(id)) return false;
      loaded.delete(id);
      return stored.delete(id);
    },
    async clear() {
      if (failOn === '*') throw new Error('banco travado');
      stored.clear();
      loaded = new Map();
      return true;
    },
  };
}

beforeEach(async () => {
  await freshInstallation();
});

describe('store cleanup', () => {
  it('a full clear of collections never opened counts what they held', async () => {
    const a = fakeRepo([{ id: '1' }, { id: '2' }]);
    const b = fakeRepo([{ id: '3' }]);
    const result = await clearStoreData([
      { name: 'clientes', repo: a, testFields: ['nome'] },
      { name: 'vendas', repo: b, testFields: [] },
    ]);
    expect(result).toEqual({ success: true, removed: { clientes: 2, vendas: 1 } });
    expect(a.stored.size + b.stored.size).toBe(0);
  });

  it('orphans are rows of another store or of none; store_id wins over storeId', async () => {
    const repo = fakeRepo([
      { id: 'mine', store_id: STORE },
      { id: 'mine-camel', storeId: STORE },
      { id: 'none' },
      { id: 'other', store_id: 'outra-loja' },
      { id: 'snake-wins', store_id: 'outra-loja', storeId: STORE },
    ]);
    const result = await removeOrphanData([{ name: 'clientes', repo, testFields: ['nome'] }]);
    expect(removedTotal(result)).toBe(3);
    expect([...repo.stored.keys()]).toEqual(['mine', 'mine-camel']);
  });

  it('test data is a marker in one of the collection fields, trimmed text, nothing else', async () => {
    const repo = fakeRepo([
      { id: 'a', clienteNome: '  Cliente [TESTE_E2E] ' },
      { id: 'b', observacoes: 'lote [TESTE_PERSIST]' },
      { id: 'c', clienteNome: 'Maria' },
      { id: 'd', descricao: '[TESTE_E2E] fora dos campos da coleção' },
      { id: 'e', vendedor: '[teste_e2e]' },
    ]);
    const result = await removeTestData([{ name: 'vendas', repo, testFields: ['clienteNome', 'vendedor', 'observacoes'] }]);
    expect(result.removed).toEqual({ vendas: 2 });
    expect([...repo.stored.keys()]).toEqual(['c', 'd', 'e']);
  });

  it('a failure stops the run and reports the counts so far with its message', async () => {
    const first = fakeRepo([{ id: '1' }]);
    const broken = fakeRepo([{ id: '2' }], '*');
    const never = fakeRepo([{ id: '3' }]);
    const result = await clearStoreData([
      { name: 'clientes', repo: first, testFields: [] },
      { name: 'produtos', repo: broken, testFields: [] },
      { name: 'vendas', repo: never, testFields: [] },
    ]);
    expect(result).toEqual({ success: false, removed: { clientes: 1 }, error: 'banco travado' });
    expect(never.stored.size).toBe(1);
  });
});
