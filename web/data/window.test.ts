// @vitest-environment jsdom
// Windows, searches and sums read from the record index equal a full
// recomputation over the collection after every kind of write the data
// store makes; an existing store's move goes on after a kill without losing
// or doubling a row; no customer's name, CPF or phone is in the profile in clear.
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import type { RecordIndexProgressDetail } from './window';

const STORE = '34343434-3434-4343-8343-343434343434';
type Data = Awaited<ReturnType<typeof freshData>>['data'];

interface Venda {
  id: string;
  data: string;
  numero_venda_num: number;
  total: number;
  status_pagamento: string;
  clienteNome: string;
  [k: string]: unknown;
}

const venda = (id: string, n: number, data: string, total: number, status: string, cliente: string): Venda => ({
  id,
  data,
  numero_venda_num: n,
  total,
  status_pagamento: status,
  clienteNome: cliente,
});

async function setup(): Promise<{ data: Data; dirs: Awaited<ReturnType<typeof freshData>>['dirs'] }> {
  localStorage.clear();
  const fresh = await freshData();
  fresh.data.persistStoreId(STORE, { force: true });
  return { data: fresh.data, dirs: fresh.dirs };
}

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

const JAN = { from: Date.UTC(2026, 0, 1), to: Date.UTC(2026, 1, 1) };

async function expectWindowsEqualRecomputation(data: Data, step: string): Promise<void> {
  const all = (await data.vendasRepo.listAsync()) as Venda[];
  const byNumber = [...all].sort((a, b) => b.numero_venda_num - a.numero_venda_num);
  const page = await data.readWindow<Venda>('sales', { order: 'num', desc: true, offset: 1, limit: 2 });
  expect(page.total, step).toBe(all.length);
  expect(
    page.rows.map((v) => v.id),
    step,
  ).toEqual(byNumber.slice(1, 3).map((v) => v.id));

  const paidInJanuary = all.filter((v) => v.status_pagamento === 'pago' && Date.parse(v.data) >= JAN.from && Date.parse(v.data) < JAN.to);
  const [sum] = await data.sumWindow('sales', { where: { status: 'pago' }, range: { field: 'at', ...JAN } });
  expect(sum.count, step).toBe(paidInJanuary.length);
  expect(sum.amount, step).toBeCloseTo(
    paidInJanuary.reduce((s, v) => s + v.total, 0),
    6,
  );

  const joao = all.filter((v) => /^jo[aã]o\b/i.test(v.clienteNome));
  const found = await data.readWindow<Venda>('sales', { search: 'joão', limit: 100 });
  expect(found.rows.map((v) => v.id).sort(), step).toEqual(joao.map((v) => v.id).sort());
}

describe('windows over the record index', () => {
  const sequences: Array<[string, (data: Data) => Promise<unknown>]> = [
    [
      'creates',
      async (data) => {
        await data.vendasRepo.upsert(venda('a', 1, '2026-01-03T10:00:00.000Z', 100, 'pago', 'João Silva'));
        await data.vendasRepo.upsert(venda('b', 2, '2026-01-20T15:30:00.000Z', 50.5, 'pendente', 'Maria'));
        await data.vendasRepo.upsert(venda('c', 3, '2026-02-01T09:00:00.000Z', 70, 'pago', 'Joao Pereira'));
        await data.vendasRepo.upsert(venda('d', 4, '2026-01-31T23:59:59.000Z', 12.25, 'pago', 'Ana'));
      },
    ],
    ['an edit of status and total', (data) => data.vendasRepo.upsert(venda('b', 2, '2026-01-20T15:30:00.000Z', 60, 'pago', 'Maria'))],
    ['a deletion', (data) => data.vendasRepo.remove('d')],
    ['a reversal written as an edit', (data) => data.vendasRepo.upsert(venda('c', 3, '2026-02-01T09:00:00.000Z', 70, 'estornado', 'Joao Pereira'))],
    [
      'a batch of writes',
      (data) =>
        data.vendasRepo.restoreMany([
          venda('e', 5, '2026-01-10T12:00:00.000Z', 30, 'pago', 'João'),
          venda('f', 6, '2026-01-11T12:00:00.000Z', 45, 'pago', 'Pedro'),
        ]),
    ],
    [
      'a restore: the collection cleared and written again',
      async (data) => {
        await data.vendasRepo.clear();
        await data.vendasRepo.restoreMany([
          venda('x', 10, '2026-01-05T12:00:00.000Z', 30, 'pago', 'João'),
          venda('y', 11, '2026-01-06T12:00:00.000Z', 45, 'pendente', 'Ana'),
        ]);
      },
    ],
  ];

  it('a window, a sum and a search equal a full recomputation after each kind of change', async () => {
    const { data } = await setup();
    await data.vendasRepo.listAsync();
    for (const [step, change] of sequences) {
      await change(data);
      await expectWindowsEqualRecomputation(data, step);
    }
  });

  it('a move killed between steps goes on where it stopped and neither loses nor doubles a row', async () => {
    const { data } = await setup();
    const conn = await data.openStoreDatabase(STORE);
    // an existing store: its rows' index and the move's state gone, as before this version
    await data.vendasRepo.restoreMany(Array.from({ length: 9 }, (_, k) => venda(`s${k}`, k + 1, '2026-01-10T10:00:00.000Z', k, 'pago', 'Cliente')));
    await conn.execute('DELETE FROM record_tokens', []);
    await conn.execute('DELETE FROM record_index', []);
    expect((await data.readWindow('sales')).complete).toBe(false);
    // one step, then the program is killed: a new run starts the move again
    await conn.exclusive((alias) => import('../platform').then(({ sql }) => sql.sqlIndexStep(alias, 'sales', 4)));
    const partial = await data.readWindow('sales', { limit: 100 });
    expect(partial).toMatchObject({ total: 4, complete: false });
    await data.vendasRepo.upsert(venda('late', 99, '2026-01-11T10:00:00.000Z', 1, 'pago', 'Cliente'));
    const progress: RecordIndexProgressDetail[] = [];
    const listener = (e: Event) => progress.push((e as CustomEvent<RecordIndexProgressDetail>).detail);
    window.addEventListener(data.RECORD_INDEX_PROGRESS_EVENT, listener);
    expect(await data.moveStoreIndex(4)).toBe(true);
    window.removeEventListener(data.RECORD_INDEX_PROGRESS_EVENT, listener);
    expect(progress.length).toBeGreaterThan(1);
    // the bar's figure covers the whole store and never runs back
    const overall = progress.map((p) => p.overall);
    expect(overall.slice(0, -1).every((o) => !o.complete)).toBe(true);
    expect(overall[overall.length - 1]).toMatchObject({ complete: true, indexed: 10, total: 10 });
    for (let k = 1; k < overall.length; k++) expect(overall[k].indexed).toBeGreaterThanOrEqual(overall[k - 1].indexed);
    const all = await data.readWindow<Venda>('sales', { order: 'num', limit: 100 });
    expect(all.complete).toBe(true);
    expect(all.rows.map((v) => v.id)).toEqual([...Array.from({ length: 9 }, (_, k) => `s${k}`), 'late']);
  });

  it('a store indexed by the previous version gets its service orders and receivables indexed by the next move, and its other collections built again', async () => {
    const { data } = await setup();
    const conn = await data.openStoreDatabase(STORE);
    await data.vendasRepo.upsert(venda('v1', 1, '2026-01-03T10:00:00.000Z', 100, 'pago', 'João Silva'));
    await data.ordensRepo.upsert({ id: 'os1', numero: 'OS-0001', clienteNome: 'Ana', dataAbertura: '2026-01-04T10:00:00.000Z', status: 'aberta' });
    await data.ordensRepo.upsert({ id: 'os2', numero: 'OS-0002', clienteNome: 'Rui', dataAbertura: '2026-01-05T10:00:00.000Z', status: 'concluida' });
    await data.cobrancasRepo.upsert({
      id: 'cb1',
      clienteNome: 'Ana',
      descricao: 'Tela',
      valor: 50,
      status: 'pendente',
      dataCriacao: '2026-01-06T10:00:00.000Z',
    });
    expect(await data.moveStoreIndex()).toBe(true);
    // as the previous version left it: no index of either, every other collection marked with its version
    await conn.execute("DELETE FROM record_index WHERE tableKey IN ('orders', 'cobrancas')", []);
    await conn.execute("DELETE FROM record_index_state WHERE tableKey IN ('orders', 'cobrancas')", []);
    await conn.execute('UPDATE record_index_state SET version = version - 1', []);
    for (const tableKey of ['sales', 'orders', 'cobrancas'] as const) expect((await data.readWindow(tableKey)).complete, tableKey).toBe(false);

    expect(await data.moveStoreIndex()).toBe(true);
    const vendas = await data.readWindow<Venda>('sales', { limit: 10 });
    expect(vendas).toMatchObject({ total: 1, complete: true });
    const ordens = await data.readWindow<{ id: string }>('orders', { order: 'at', desc: true, limit: 10 });
    expect(ordens.complete).toBe(true);
    expect(ordens.rows.map((o) => o.id)).toEqual(['os2', 'os1']);
    expect(await data.sumWindow('orders', { groupBy: 'status' })).toEqual([
      { key: 'aberta', count: 1, amount: 0, qty: 0 },
      { key: 'concluida', count: 1, amount: 0, qty: 0 },
    ]);
    const cobrancas = await data.readWindow<{ id: string }>('cobrancas', { search: 'ana', limit: 10 });
    expect(cobrancas).toMatchObject({ total: 1, complete: true });
  });

  it('a store opened before the sign-in gets its index when the session begins, so a sale written after it is in the window, and the move waits for the sign-in', async () => {
    const { data } = await setup();
    const { signInHostDouble, signOutHostDouble } = await import('../test-support/host');
    const host = signOutHostDouble();
    const asked = () => host.calls.filter((c) => c.cmd === 'sql|index_open' || c.cmd === 'sql|index_step').map((c) => c.cmd);
    await data.openStoreDatabase(STORE);
    let moved: boolean | null = null;
    const move = data.moveStoreIndex(4).then((done) => (moved = done));
    await host.settle();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(asked(), 'nothing of the index is asked while signed out').toEqual([]);
    expect(moved).toBeNull();

    const storeAlias = (await data.openStoreDatabase(STORE)).alias;
    signInHostDouble();
    await data.vendasRepo.upsert(venda('after', 1, '2026-01-03T10:00:00.000Z', 25, 'pago', 'João Silva'));
    const onStore = host.calls.filter((c) => c.args.db === storeAlias);
    const firstWrite = onStore.findIndex((c) => /^\s*(INSERT|REPLACE|UPDATE|DELETE)/i.test(String(c.args.query ?? '')));
    const opened = onStore.findIndex((c) => c.cmd === 'sql|index_open');
    expect(opened, 'the index is opened once signed in').toBeGreaterThanOrEqual(0);
    expect(firstWrite === -1 || opened < firstWrite, 'the index is opened before the first write').toBe(true);
    expect(await move).toBe(true);
    const page = await data.readWindow<Venda>('sales', { limit: 10 });
    expect(page).toMatchObject({ total: 1, complete: true });
    expect(page.rows.map((v) => v.id)).toEqual(['after']);
  });

  it('customers are found by accent-free name, CPF and phone, and none of those is in any file of the profile in clear', async () => {
    const { data, dirs } = await setup();
    await data.clientesRepo.upsert({ id: 'c1', nome: 'Conceição Araújo', cpf: '123.456.789-09', telefone: '(11) 98765-4321' });
    await data.clientesRepo.upsert({ id: 'c2', nome: 'Marcos Lima', cpf: '987.654.321-00', telefone: '21 3333-4444' });
    const cases: Array<[string, string[]]> = [
      ['conceicao', ['c1']],
      ['ARAU', ['c1']],
      ['123.456.789', ['c1']],
      ['(11) 98765', ['c1']],
      ['3333-4444', ['c2']],
      ['lima marc', ['c2']],
      ['silva', []],
    ];
    for (const [query, ids] of cases) {
      const found = await data.readWindow<{ id: string }>('customers', { search: query, order: 'id' });
      expect(
        found.rows.map((c) => c.id),
        query,
      ).toEqual(ids);
    }
    const conn = await data.openStoreDatabase(STORE);
    await conn.execute('PRAGMA wal_checkpoint(TRUNCATE);', []);
    const files: string[] = [];
    const walk = (dir: string) => {
      for (const e of nodeFs.readdirSync(dir, { withFileTypes: true })) {
        const full = nodePath.join(dir, e.name);
        if (e.isDirectory()) walk(full);
        else files.push(full);
      }
    };
    walk(dirs.appData);
    expect(files.some((f) => f.endsWith('.db'))).toBe(true);
    for (const file of files) {
      const bytes = nodeFs.readFileSync(file).toString('latin1') + nodeFs.readFileSync(file).toString('utf8');
      for (const clear of ['Concei', 'Araújo', 'Marcos', '123.456', '12345678909', '98765', '3333'])
        expect(bytes.includes(clear), `${clear} in ${file}`).toBe(false);
    }
  });
});
