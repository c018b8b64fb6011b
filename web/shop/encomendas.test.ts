// @vitest-environment jsdom
// Customer orders over the Node double: the postings of `pago` and
// `entregue`, the rollback that mirrors this update's own posting, the
// cleared field, and the overdue rule in two time zones.
import * as nodeFs from 'node:fs';
import * as nodeOs from 'node:os';
import * as nodePath from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, STORE, type SalesWorld } from '../test-support/sales-fixtures';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
});

interface World extends SalesWorld {
  shop: typeof import('./index');
}

async function fresh(): Promise<World> {
  const w = await freshSales();
  const shop = await import('./index');
  await w.data.clientesRepo.upsert({ id: 'c1', nome: 'Ana', storeId: STORE });
  return { ...w, shop };
}

function aceita(r: Awaited<ReturnType<World['shop']['criarEncomenda']>>) {
  if (!r.ok) throw new Error(r.motivo);
  return r.encomenda;
}

const FALHA_ATUALIZAR = { ok: false, motivo: 'Falha ao salvar encomenda. O financeiro local foi preservado sem divergência.' };

const insertOf = (tableKey: string) => (cmd: string, args: Record<string, unknown>) =>
  cmd === 'sql|execute' && String(args.query).startsWith('INSERT INTO records') && (args.values as unknown[])?.[1] === tableKey;

const BASE = { clienteId: 'c1', clienteNome: 'Ana', produto: 'Capa iPhone 15', quantidade: 2, status: 'solicitada' };

async function movs(w: World, id: string) {
  return (await w.finance.listarMovimentacoesAsync()).filter((m) => m.origem_id === id).map((m) => [m.tipo, m.valor, m.categoria]);
}

describe('order postings', () => {
  it('delivers 500 with a deposit of 100 and a cost of 300 as an entry of 400 and an exit of 300, once', async () => {
    const w = await fresh();
    const e = aceita(await w.shop.criarEncomenda({ ...BASE, valorTotal: 500, valorSinal: 100, valorCompra: 300 }));
    const seen: unknown[] = [];
    window.addEventListener('kestrova-encomenda-atualizada', (ev) => seen.push((ev as CustomEvent).detail));
    expect(aceita(await w.shop.atualizarEncomenda(e.id, { status: 'entregue' }))).toMatchObject({ status: 'entregue' });
    expect(await movs(w, e.id)).toEqual([
      ['entrada', 400, 'encomenda_entrega'],
      ['saida', 300, 'encomenda_compra'],
    ]);
    await w.shop.atualizarEncomenda(e.id, { status: 'recebida' });
    await w.shop.atualizarEncomenda(e.id, { status: 'entregue' });
    expect(await movs(w, e.id)).toHaveLength(2);
    expect(seen).toEqual([{ encomendaId: e.id }, { encomendaId: e.id }, { encomendaId: e.id }]);
  });

  it('posts the deposit on entering pago, and none on a jump straight to entregue', async () => {
    const w = await fresh();
    const a = aceita(await w.shop.criarEncomenda({ ...BASE, valorSinal: 100 }));
    await w.shop.atualizarEncomenda(a.id, { status: 'pago' });
    expect(await movs(w, a.id)).toEqual([['entrada', 100, 'encomenda_sinal']]);
    const b = aceita(await w.shop.criarEncomenda({ ...BASE, valorSinal: 100, valorTotal: 100 }));
    await w.shop.atualizarEncomenda(b.id, { status: 'entregue' });
    expect(await movs(w, b.id)).toEqual([]);
  });

  it('restores the order and mirrors the delivery already posted when the purchase posting fails', async () => {
    const w = await fresh();
    const e = aceita(await w.shop.criarEncomenda({ ...BASE, valorTotal: 500, valorSinal: 100, valorCompra: 300 }));
    let n = 0;
    w.faults.fail((cmd, args) => insertOf('finance')(cmd, args) && ++n === 2, 'disk full');
    expect(await w.shop.atualizarEncomenda(e.id, { status: 'entregue' })).toEqual(FALHA_ATUALIZAR);
    expect(w.shop.listarEncomendas().find((x) => x.id === e.id)).toMatchObject({ status: 'solicitada' });
    const ledger = await w.finance.listarMovimentacoesAsync();
    const entrega = ledger.find((m) => m.categoria === 'encomenda_entrega')!;
    expect(entrega.valor).toBe(400);
    const espelho = ledger.find((m) => m.origem_tipo === 'estorno' && m.descricao?.includes(`Ref:mov:${entrega.id}`));
    expect(espelho).toMatchObject({ tipo: 'saida', valor: 400 });
    // the order can be delivered again, and posts again
    expect((await w.shop.atualizarEncomenda(e.id, { status: 'entregue' })).ok).toBe(true);
    const live = (await w.finance.listarMovimentacoesAsync()).filter((m) => m.origem_tipo === 'encomenda');
    expect(live.map((m) => [m.categoria, m.valor])).toEqual([
      ['encomenda_entrega', 400],
      ['encomenda_entrega', 400],
      ['encomenda_compra', 300],
    ]);
  });

  it('removes a field sent without a value, also after a reload', async () => {
    const root = nodeFs.mkdtempSync(nodePath.join(nodeOs.tmpdir(), 'kestrova-encomendas-'));
    try {
      const w = await freshSales({ root });
      const shop = await import('./index');
      await w.data.clientesRepo.upsert({ id: 'c1', nome: 'Ana', storeId: STORE });
      const e = aceita(await shop.criarEncomenda({ ...BASE, status: 'recebida', dataRecebimento: '2026-05-10T12:00:00.000Z' }));
      await shop.atualizarEncomenda(e.id, { status: 'em_transito', dataRecebimento: undefined });
      await w.data.flushPendingWrites();
      const again = await freshSales({ root, keepStorage: true });
      const rows = (await again.data.encomendasRepo.listAsync()) as Array<Record<string, unknown>>;
      expect(rows[0].status).toBe('em_transito');
      expect(rows[0]).not.toHaveProperty('dataRecebimento');
    } finally {
      nodeFs.rmSync(root, { recursive: true, force: true });
    }
  });

  it('fails "store_id não configurado" without a store and writes nothing; a delete fires no event', async () => {
    const w = await fresh();
    const e = aceita(await w.shop.criarEncomenda(BASE));
    const seen: string[] = [];
    for (const name of ['kestrova-encomenda-criada', 'kestrova-encomenda-atualizada']) window.addEventListener(name, () => seen.push(name));
    expect(await w.shop.deletarEncomenda(e.id)).toBe(true);
    expect(seen).toEqual([]);
    localStorage.clear();
    delete (globalThis as Record<string, unknown>).__KESTROVA_SINGLE_STORE_ID;
    vi.spyOn(globalThis.crypto, 'randomUUID').mockImplementation(() => 'x' as `${string}-${string}-${string}-${string}-${string}`);
    expect(await w.shop.criarEncomenda(BASE)).toEqual({ ok: false, motivo: 'store_id não configurado' });
    vi.mocked(globalThis.crypto.randomUUID).mockRestore();
    expect(await w.data.encomendasRepo.listAsync()).toEqual([]);
  });
});

describe('orders refused', () => {
  it.each<[string, Record<string, unknown>, string]>([
    ['no customer', { clienteId: '' }, 'Selecione um cliente.'],
    ['a customer not in the register', { clienteId: 'outro' }, 'Selecione um cliente.'],
    ['a quantity of 0', { quantidade: 0 }, 'Informe uma quantidade válida maior que zero.'],
    ['a fractional quantity', { quantidade: 1.5 }, 'Informe uma quantidade válida maior que zero.'],
    ['an infinite quantity', { quantidade: Number.POSITIVE_INFINITY }, 'Informe uma quantidade válida maior que zero.'],
  ])('%s is refused with its reason on create and on update, and nothing is written', async (_case, extra, motivo) => {
    const w = await fresh();
    expect(await w.shop.criarEncomenda({ ...BASE, ...extra })).toEqual({ ok: false, motivo });
    expect(await w.data.encomendasRepo.listAsync()).toEqual([]);
    const e = aceita(await w.shop.criarEncomenda(BASE));
    expect(await w.shop.atualizarEncomenda(e.id, extra)).toEqual({ ok: false, motivo });
    expect(await w.data.encomendasRepo.listAsync()).toEqual([e]);
  });
});

describe("an order's customer", () => {
  it('is looked up in the index: one stored by an earlier run is accepted without the register being loaded', async () => {
    const root = nodeFs.mkdtempSync(nodePath.join(nodeOs.tmpdir(), 'kestrova-encomendas-'));
    try {
      const first = await freshSales({ root });
      await first.data.clientesRepo.upsert({ id: 'c1', nome: 'Ana', storeId: STORE });
      await first.data.flushPendingWrites();
      const w = await freshSales({ root, keepStorage: true });
      const shop = await import('./index');
      // the register's list, whose first use loads every customer
      const inteiras = (['list', 'listAsync', 'getById'] as const).map((m) => vi.spyOn(w.data.clientesRepo, m));
      const e = aceita(await shop.criarEncomenda(BASE));
      expect(aceita(await shop.atualizarEncomenda(e.id, { clienteId: 'c1', produto: 'Capa' }))).toMatchObject({ produto: 'Capa' });
      expect(inteiras.map((spy) => spy.mock.calls.length)).toEqual([0, 0, 0]);
    } finally {
      nodeFs.rmSync(root, { recursive: true, force: true });
    }
  });

  it('that cannot be read refuses the save as a failed save, not as a missing choice, and writes nothing', async () => {
    const w = await fresh();
    const e = aceita(await w.shop.criarEncomenda(BASE));
    w.faults.fail((cmd) => cmd === 'sql|window_get', 'database is locked');
    expect(await w.shop.criarEncomenda(BASE)).toEqual({ ok: false, motivo: 'Falha ao criar encomenda.' });
    expect(await w.shop.atualizarEncomenda(e.id, { clienteId: 'c1', produto: 'Outro' })).toEqual(FALHA_ATUALIZAR);
    w.faults.clear();
    expect(await w.data.encomendasRepo.listAsync()).toEqual([e]);
  });
});

describe('overdue orders', () => {
  it.each(['America/Sao_Paulo', 'Asia/Tokyo'])('judges by the local calendar date in %s', (tz) => {
    vi.stubEnv('TZ', tz);
    return (async () => {
      const { isEncomendaAtrasada } = await import('./encomendas');
      const now = new Date(2026, 4, 10, 0, 30); // 10 May, half past midnight, local
      const cases: Array<[string | undefined, string, boolean]> = [
        ['2026-05-09', 'solicitada', true],
        ['2026-05-10', 'solicitada', false],
        ['2026-05-09', 'cancelada', false],
        ['2026-05-09', 'pago', false],
        [undefined, 'solicitada', false],
      ];
      for (const [dataPrevisao, status, atrasada] of cases) expect(isEncomendaAtrasada({ dataPrevisao, status }, now)).toBe(atrasada);
    })();
  });
});
