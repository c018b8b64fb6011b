// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, logLines, STORE } from '../test-support/sales-fixtures';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

const insertRow = 'INSERT INTO records VALUES (?, ?, ?, ?, ?)';

describe('creating a movement', () => {
  it('stores a trimmed entry of value 0 with a 24-character UTC date and the store, leaving empty options out', async () => {
    const { finance } = await freshSales();
    const mov = await finance.criarMovimentacao('entrada', 0, '  Ana  ', '  troco  ', {
      origem_tipo: 'manual',
      origem_id: '',
      categoria: null,
      forma_pagamento: 'pix',
    });
    expect(mov).toMatchObject({
      tipo: 'entrada',
      valor: 0,
      responsavel: 'Ana',
      descricao: 'troco',
      origem_tipo: 'manual',
      forma_pagamento: 'pix',
      storeId: STORE,
    });
    expect(mov).not.toHaveProperty('origem_id');
    expect(mov).not.toHaveProperty('categoria');
    expect(mov!.data).toHaveLength(24);
    expect(mov!.data.endsWith('Z')).toBe(true);
    expect(await finance.listarMovimentacoesAsync()).toEqual([mov]);
  });

  it('keeps an empty description and leaves out one that was not given', async () => {
    const { finance } = await freshSales();
    expect(await finance.criarMovimentacao('saida', 1, 'Ana', '   ')).toHaveProperty('descricao', '');
    expect(await finance.criarMovimentacao('saida', 1, 'Ana')).not.toHaveProperty('descricao');
  });

  it.each<[string, number, string]>([
    ['a value of -0.01', -0.01, 'Ana'],
    ['a NaN value', Number.NaN, 'Ana'],
    ['an infinite value', Infinity, 'Ana'],
    ['a responsible of blanks', 10, '   '],
  ])('refuses %s and writes nothing', async (_name, valor, responsavel) => {
    const { finance, faults } = await freshSales();
    faults.clear();
    expect(await finance.criarMovimentacao('entrada', valor, responsavel)).toBeNull();
    expect(console.error).toHaveBeenCalledWith(expect.stringContaining('Dados inválidos para criar movimentação'));
    expect(faults.calls.some((c) => c.cmd === 'sql|execute')).toBe(false);
  });

  it('fires the movement event, then the storage event with the time in ms, and nothing when the write fails', async () => {
    const { finance, faults } = await freshSales();
    const seen: string[] = [];
    window.addEventListener('kestrova-movimentacao-criada', (e) => seen.push(`criada:${(e as CustomEvent).detail.movimentacaoId}`));
    window.addEventListener('storage', (e) => {
      const s = e as StorageEvent;
      if (s.key === 'kestrova-movimentacoes-updated') seen.push(`storage:${/^\d{13}$/.test(s.newValue ?? '')}`);
    });
    const mov = await finance.criarMovimentacao('entrada', 5, 'Ana');
    expect(seen).toEqual([`criada:${mov!.id}`, 'storage:true']);
    seen.length = 0;
    faults.fail((cmd, args) => cmd === 'sql|execute' && String(args.query).startsWith('INSERT INTO records'), 'disk full');
    expect(await finance.criarMovimentacao('entrada', 5, 'Ana')).toBeNull();
    expect(seen).toEqual([]);
  });
});

describe('listing and deleting movements', () => {
  it('never lists a row of an unknown kind, a negative value or a non-text date', async () => {
    const { data, finance } = await freshSales();
    const db = await data.openStoreDatabase(STORE);
    const rows = [
      { id: 'ok', tipo: 'gasto', valor: 3, responsavel: 'A', data: 'x' },
      { id: 'kind', tipo: 'doacao', valor: 3, responsavel: 'A', data: 'x' },
      { id: 'neg', tipo: 'saida', valor: -1, responsavel: 'A', data: 'x' },
      { id: 'date', tipo: 'saida', valor: 1, responsavel: 'A', data: 5 },
      { id: 'origin', tipo: 'saida', valor: 1, responsavel: 'A', data: 'x', origem_tipo: 'loja' },
    ];
    for (const [i, row] of rows.entries()) await db.execute(insertRow, [`finance::${row.id}`, 'finance', row.id, JSON.stringify(row), i]);
    expect((await finance.listarMovimentacoesAsync()).map((m) => m.id)).toEqual(['ok']);
  });

  it.each<[string, boolean, Record<string, unknown>]>([
    ['a receipt posting (manual origin)', true, { tipo: 'entrada', origem_tipo: 'manual', categoria: 'recibo' }],
    ['an expense without origin', true, { tipo: 'gasto' }],
    ['a sale without origin', false, { tipo: 'venda' }],
    ['a sale posting', false, { tipo: 'venda', origem_tipo: 'venda', categoria: 'venda' }],
    ['a reversal', false, { tipo: 'saida', origem_tipo: 'estorno', categoria: 'ESTORNO_VENDA' }],
  ])('deleting %s by hand answers %s', async (_name, deleted, fields) => {
    const { data, finance } = await freshSales();
    const db = await data.openStoreDatabase(STORE);
    const row = { id: 'm1', valor: 1, responsavel: 'A', data: 'x', ...fields };
    await db.execute(insertRow, ['finance::m1', 'finance', 'm1', JSON.stringify(row), 1]);
    expect(await finance.deletarMovimentacaoManual('m1')).toBe(deleted);
    expect((await finance.listarMovimentacoesAsync()).length).toBe(deleted ? 0 : 1);
  });

  it('deleting an unknown id answers false', async () => {
    const world = await freshSales();
    expect(await world.finance.deletarMovimentacaoManual('nope')).toBe(false);
    expect(logLines(world)).toContain('Movimentação com id nope não encontrada para deletar');
  });
});
