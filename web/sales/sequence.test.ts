// @vitest-environment jsdom
import * as nodeFs from 'node:fs';
import * as nodeOs from 'node:os';
import * as nodePath from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, ordenarVendas, STORE, type SalesWorld } from '../test-support/sales-fixtures';

const KEY = `kestrova:${STORE}:kestrova-sequence-ranges`;

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

// A sale of one unit of a manual line: numbered, no stock involved.
function manual(extra: Record<string, unknown> = {}) {
  return {
    vendedor: 'Ana',
    itens: [{ produtoNome: 'Conserto', quantidade: 1, precoUnitario: 10, subtotal: 10, isManual: true }],
    formaPagamento: 'dinheiro' as const,
    ...extra,
  };
}

async function counter(w: SalesWorld, kind = 'venda'): Promise<number | null> {
  const db = await w.data.openStoreDatabase(STORE);
  const rows = await db.select<{ value: string }>('SELECT value FROM kv WHERE key = ?', [`counter:${kind}`]);
  return rows.length > 0 ? Number(rows[0].value) : null;
}

async function numero(w: SalesWorld, extra: Record<string, unknown> = {}): Promise<string> {
  const r = await w.sales.criarVenda(manual(extra));
  if (!r.ok) throw new Error(r.motivo);
  return r.venda.numero_venda ?? '';
}

const legacy = (next: number) =>
  JSON.stringify({ [`${STORE}:venda`]: { entity: 'venda', storeId: STORE, start: 1, end: 100, next, deviceId: '', allocatedAt: 'x' } });

describe('document numbers kept in the store', () => {
  it('numbers a new store 0001, 0002 and keeps the count in the store file, not in local storage', async () => {
    const w = await freshSales();
    expect([await numero(w), await numero(w)]).toEqual(['0001', '0002']);
    expect(await counter(w)).toBe(2);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it('leaves the counter as it was when the sale is rolled back, so the next sale takes the same number', async () => {
    const w = await freshSales();
    await numero(w);
    w.faults.fail((cmd, args) => cmd === 'sql|execute' && args.query === 'COMMIT', 'disk I/O error', 1);
    const r = await w.sales.criarVenda(manual());
    expect(r.ok).toBe(false);
    expect(await counter(w)).toBe(1);
    expect(await numero(w)).toBe('0002');
  });

  it('gives two sales saved at once two consecutive numbers', async () => {
    const w = await freshSales();
    const both = await Promise.all([w.sales.criarVenda(manual()), w.sales.criarVenda(manual())]);
    expect(both.map((r) => (r.ok ? r.venda.numero_venda : r.motivo)).sort()).toEqual(['0001', '0002']);
    expect(await counter(w)).toBe(2);
  });

  it.each<[string, string | null, number, string]>([
    ['a local counter ahead of the stored sales', legacy(43), 0, '0043'],
    ['stored sales ahead of a local counter that lost its last writes', legacy(3), 7, '0008'],
    ['stored sales and no local counter', null, 5, '0006'],
  ])('carries %s over once, and never goes back', async (_name, local, stored, first) => {
    const root = nodeFs.mkdtempSync(nodePath.join(nodeOs.tmpdir(), 'kestrova-counter-'));
    try {
      const w = await freshSales({ root });
      for (let n = 1; n <= stored; n++) {
        await w.data.vendasRepo.upsert({
          ...manual(),
          id: `old-${n}`,
          data: 'x',
          total: 10,
          numero_venda: String(n),
          numero_venda_num: n,
          number_status: 'final',
        });
      }
      if (local !== null) localStorage.setItem(KEY, local);
      expect(await numero(w)).toBe(first);
      // the local entry is gone once the store's counter has passed it
      expect(JSON.parse(localStorage.getItem(KEY) ?? '{}')).toEqual({});
      // an older local count put back (a restored profile) is below the store's: ignored
      localStorage.setItem(KEY, legacy(2));
      await w.data.flushPendingWrites();
      const after = await freshSales({ root, keepStorage: true });
      expect(await numero(after)).toBe(String(Number(first) + 1).padStart(4, '0'));
    } finally {
      nodeFs.rmSync(root, { recursive: true, force: true });
    }
  });

  it('keeps kinds apart: sales and service orders count on their own', async () => {
    const w = await freshSales();
    await numero(w);
    await numero(w);
    const db = await w.data.openStoreDatabase(STORE);
    await db.execute("INSERT INTO kv (key, value, updatedAt) VALUES ('counter:os', '7', 0)");
    expect(await numero(w)).toBe('0003');
    expect(await counter(w, 'os')).toBe(7);
  });

  it('answers a pending number with no valid store, and logs why', async () => {
    const w = await freshSales();
    localStorage.clear();
    delete (globalThis as Record<string, unknown>).__KESTROVA_SINGLE_STORE_ID;
    vi.spyOn(globalThis.crypto, 'randomUUID').mockImplementation(() => 'not-a-uuid' as `${string}-${string}-${string}-${string}-${string}`);
    expect(await w.sales.reservarNumero('venda', 'loja-1', () => 0)).toBeNull();
    expect(console.error).toHaveBeenCalledWith(
      expect.stringContaining('[SequenceRange] ⚠️ Store ID inválido para venda. Não é possível consumir número.'),
    );
  });
});

describe('number texts', () => {
  it.each<[number, number | undefined, string]>([
    [1, undefined, '0001'],
    [123, undefined, '0123'],
    [10000, undefined, '10000'],
    [10250, undefined, '10250'],
    [7, 6, '000007'],
  ])('formats %s (width %s) as %s', async (n, width, text) => {
    const { sales } = await freshSales();
    expect(width === undefined ? sales.formatSequenceNumber(n) : sales.formatSequenceNumber(n, width)).toBe(text);
  });

  it.each<[number, string]>([
    [0.123456789, 'PEND-4FZZ'],
    [0.5, 'PEND-I000'],
    [0, 'PEND-0000'],
  ])('a random fraction of %s gives the pending number %s, always 4 characters', async (fraction, text) => {
    const { sales } = await freshSales();
    vi.spyOn(Math, 'random').mockReturnValue(fraction);
    expect(sales.makePendingNumber()).toBe(text);
  });
});

describe('display order of sales', () => {
  it('puts pending sales first (newest first), then numbers downwards, then sales without a number', async () => {
    const list = [
      { id: 'none', data: '2026-01-05T00:00:00.000Z' },
      { id: 'n10', numero_venda_num: 10, number_status: 'final' as const, data: '2026-01-01T00:00:00.000Z' },
      { id: 'p-old', number_status: 'pending' as const, data: '2026-01-01T00:00:00.000Z' },
      { id: 'n12', numero_venda_num: 12, number_status: 'final' as const, data: '2026-01-03T00:00:00.000Z' },
      { id: 'p-new', number_status: 'pending' as const, data: '2026-01-09T00:00:00.000Z' },
      { id: 'n11', numero_venda_num: 11, number_status: 'final' as const, data: '2026-01-02T00:00:00.000Z' },
    ];
    const copy = list.slice();
    expect(ordenarVendas(list).map((v) => v.id)).toEqual(['p-new', 'p-old', 'n12', 'n11', 'n10', 'none']);
    expect(list).toEqual(copy);
  });
});
