// @vitest-environment jsdom
// Used-device people, purchases and sales over the Node double: the state
// table with its postings and reversals, the undo of each service when its
// posting fails, and the deletions' retry.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, type SalesWorld } from '../test-support/sales-fixtures';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

interface World extends SalesWorld {
  shop: typeof import('./index');
}

async function fresh(): Promise<World> {
  const w = await freshSales();
  const shop = await import('./index');
  return { ...w, shop };
}

const insertOf = (tableKey: string) => (cmd: string, args: Record<string, unknown>) =>
  cmd === 'sql|execute' && String(args.query).startsWith('INSERT INTO records') && (args.values as unknown[])?.[1] === tableKey;
const deleteOf = (tableKey: string) => (cmd: string, args: Record<string, unknown>) =>
  cmd === 'sql|execute' &&
  String(args.query).startsWith('DELETE FROM records WHERE pk') &&
  String((args.values as unknown[])?.[0]).startsWith(`${tableKey}::`);

async function ledger(w: World, id?: string) {
  const all = await w.finance.listarMovimentacoesAsync();
  return id === undefined ? all : all.filter((m) => m.origem_id === id);
}

async function comprar(w: World, input: Parameters<World['shop']['criarUsado']>[0]) {
  const r = await w.shop.criarUsado(input);
  if (!r.ok) throw new Error(r.motivo);
  return r.usado;
}

const rows = (w: World, repo: 'usadosRepo' | 'usadosVendasRepo' | 'pessoasRepo') => w.data[repo].listAsync();

describe('people of used-device deals', () => {
  it('stores trimmed fields, keeps extra keys and leaves absent fields absent', async () => {
    const w = await fresh();
    const r = await w.shop.criarPessoa({ nome: '  Ana  ', telefone: ' 11 99999-0000 ', apelido: 'Aninha' });
    const p = r.ok ? r.pessoa : null;
    expect(p).toMatchObject({ nome: 'Ana', telefone: '11 99999-0000', apelido: 'Aninha' });
    expect(p).not.toHaveProperty('cpfCnpj');
    expect(p).not.toHaveProperty('endereco');
    expect(p!.created_at).toBe(p!.updated_at);
  });

  it('refuses a blank name and writes nothing, and saves the same person typed twice as two records', async () => {
    const w = await fresh();
    expect(await w.shop.criarPessoa({ nome: '   ' })).toEqual({ ok: false, motivo: 'Nome é obrigatório' });
    expect(await rows(w, 'pessoasRepo')).toEqual([]);
    const a = await w.shop.criarPessoa({ nome: 'João', cpfCnpj: '123' });
    const b = await w.shop.criarPessoa({ nome: 'João', cpfCnpj: '123' });
    expect(a.ok && b.ok && a.pessoa.id !== b.pessoa.id).toBe(true);
    expect(w.shop.listarPessoas().map((p) => p.nome)).toEqual(['João', 'João']);
  });
});

describe('the used-device lifecycle', () => {
  it('buys into stock with its exit, sells with its entry, and a deleted sale returns the device unchanged', async () => {
    const w = await fresh();
    const u = await comprar(w, {
      titulo: ' iPhone 11 64GB ',
      imei: ' 356 ',
      descricao: ' Tela ok ',
      valorCompra: 800,
      vendedorId: 'p1',
      formaPagamento: 'pix',
    });
    expect(u).toMatchObject({
      titulo: 'iPhone 11 64GB',
      imei: '356',
      descricao: 'Tela ok',
      status: 'em_estoque',
      vendedorId: 'p1',
      formaPagamento: 'pix',
    });
    expect((await ledger(w, u.id)).map((m) => [m.tipo, m.valor, m.responsavel, m.descricao])).toEqual([
      ['compra_usado', 800, 'p1', 'Compra Usado - iPhone 11 64GB (IMEI: 356)'],
    ]);

    const sold = await w.shop.venderUsado(u.id, {
      valorVenda: 1200,
      compradorId: 'p2',
      warranty_months: 3,
      observacoes: ' ok ',
      extra: 'x',
    } as never);
    expect(sold.success).toBe(true);
    if (!sold.success) return;
    expect(sold.usado.status).toBe('vendido');
    expect(sold.venda).toMatchObject({ valorVenda: 1200, compradorId: 'p2', formaPagamento: 'dinheiro', warranty_months: 3, observacoes: 'ok' });
    expect(sold.venda).not.toHaveProperty('extra');
    const [entrada] = await ledger(w, sold.venda.id);
    expect(entrada).toMatchObject({ tipo: 'venda_usado', valor: 1200, responsavel: 'p2' });
    expect(entrada.descricao).toMatch(/\(Lucro: R\$ 400,00\)$/);

    const again = await w.shop.venderUsado(u.id, { valorVenda: 5 });
    expect(again).toEqual({ success: false, error: 'Este item não está em estoque' });
    expect(await rows(w, 'usadosVendasRepo')).toHaveLength(1);

    expect(await w.shop.deletarVendaUsado(sold.venda.id)).toBe(true);
    expect(w.shop.getUsado(u.id)).toMatchObject({ status: 'em_estoque', imei: '356', descricao: 'Tela ok' });
    const estorno = (await ledger(w, sold.venda.id)).find((m) => m.categoria === 'Estorno de Venda Usado');
    expect(estorno).toMatchObject({
      tipo: 'saida',
      valor: 1200,
      origem_tipo: 'venda_usado',
      descricao: '🔄 Estorno - Venda de usado "iPhone 11 64GB" excluída',
    });
  });

  it('posts nothing for a price of 0 and writes a reversal of 0 when that purchase is deleted', async () => {
    const w = await fresh();
    const u = await comprar(w, { titulo: 'Moto G', valorCompra: 'abc' as never });
    expect(u.valorCompra).toBe(0);
    expect(await ledger(w, u.id)).toEqual([]);
    const events: unknown[] = [];
    window.addEventListener('kestrova-usado-deletado', (e) => events.push((e as CustomEvent).detail));
    expect(await w.shop.deletarUsado(u.id)).toBe(true);
    expect(events).toEqual([{ usadoId: u.id }]);
    expect((await ledger(w, u.id)).map((m) => [m.tipo, m.valor, m.categoria, m.descricao])).toEqual([
      ['entrada', 0, 'Estorno de Compra Usado', '🔄 Estorno - Compra de usado "Moto G" excluída'],
    ]);
  });

  it('sells a one-off item as "<modelo> - <cor>" without a purchase, and deleting the sale removes the item', async () => {
    const w = await fresh();
    const r = await w.shop.venderAvulso({ modelo: ' iPhone 13 ', cor: ' Branco ', imei: '  ' }, { valorVenda: 900 });
    expect(r.success).toBe(true);
    if (!r.success) return;
    expect(r.usado).toMatchObject({ titulo: 'iPhone 13 - Branco', valorCompra: 0, is_avulso: true, status: 'vendido' });
    expect(r.usado).not.toHaveProperty('imei');
    expect((await ledger(w)).map((m) => m.categoria)).toEqual(['venda_usado']);
    expect(await w.shop.deletarVendaUsado(r.venda.id)).toBe(true);
    expect(await rows(w, 'usadosRepo')).toEqual([]);
  });

  it('names a device that is gone "item usado" in the reversal and changes no device', async () => {
    const w = await fresh();
    const u = await comprar(w, { titulo: 'Galaxy', valorCompra: 100 });
    const r = await w.shop.venderUsado(u.id, { valorVenda: 150 });
    await w.data.usadosRepo.remove(u.id);
    expect(await w.shop.deletarVendaUsado(r.success ? r.venda.id : '')).toBe(true);
    expect((await ledger(w)).find((m) => m.categoria === 'Estorno de Venda Usado')!.descricao).toBe(
      '🔄 Estorno - Venda de usado "item usado" excluída',
    );
    expect(await rows(w, 'usadosRepo')).toEqual([]);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['a negative sale price', { valorVenda: -1 }, 'Valor de venda inválido'],
    ['an infinite sale price', { valorVenda: Number.POSITIVE_INFINITY }, 'Valor de venda inválido'],
  ])('refuses %s before writing anything', async (_case, dados, error) => {
    const w = await fresh();
    const u = await comprar(w, { titulo: 'A', valorCompra: 1 });
    expect(await w.shop.venderUsado(u.id, dados)).toEqual({ success: false, error });
    expect(await w.shop.venderAvulso({ modelo: 'B' }, dados)).toEqual({ success: false, error });
    expect(await rows(w, 'usadosVendasRepo')).toEqual([]);
    expect((await rows(w, 'usadosRepo')).map((x) => x.id)).toEqual([u.id]);
    expect(w.shop.getUsado(u.id)!.status).toBe('em_estoque');
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['a blank title', { titulo: '   ', valorCompra: 10 }, 'Título é obrigatório'],
    ['a missing title', { valorCompra: 10 }, 'Título é obrigatório'],
    ['a negative price', { titulo: 'A', valorCompra: -5 }, 'Valor de compra inválido'],
    ['a price of minus infinity', { titulo: 'A', valorCompra: Number.NEGATIVE_INFINITY }, 'Valor de compra inválido'],
    ['an infinite price', { titulo: 'A', valorCompra: Number.POSITIVE_INFINITY }, 'Valor de compra inválido'],
  ])('refuses a purchase with %s, names why and writes nothing', async (_case, input, motivo) => {
    const w = await fresh();
    expect(await w.shop.criarUsado(input as never)).toEqual({ ok: false, motivo });
    expect(await rows(w, 'usadosRepo')).toEqual([]);
    expect(await ledger(w)).toEqual([]);
  });

  it.each<[string, (id: string) => [string, Record<string, unknown>], string]>([
    ['an unknown device', () => ['nao-existe', { titulo: 'B' }], 'Usado não encontrado'],
    ['a blank title', (id) => [id, { titulo: '  ' }], 'Título é obrigatório'],
    ['a negative price', (id) => [id, { valorCompra: -1 }], 'Valor de compra inválido'],
  ])('refuses an update with %s, names why and leaves the device as stored', async (_case, args, motivo) => {
    const w = await fresh();
    const u = await comprar(w, { titulo: 'A', valorCompra: 1 });
    const [id, patch] = args(u.id);
    expect(await w.shop.atualizarUsado(id, patch)).toEqual({ ok: false, motivo });
    expect(await rows(w, 'usadosRepo')).toEqual([u]);
  });
});

describe('undo when a posting fails', () => {
  it.each<[string, (w: World) => Promise<unknown>, number, string | null, string]>([
    ['a purchase', (w) => w.shop.criarUsado({ titulo: 'X', valorCompra: 50 }), 0, null, 'Erro ao salvar usado.'],
    [
      'a sale from stock',
      async (w) => {
        const u = await comprar(w, { titulo: 'X', valorCompra: 0 });
        return w.shop.venderUsado(u.id, { valorVenda: 70 });
      },
      1,
      'em_estoque',
      'Falha ao criar lançamento financeiro da venda',
    ],
    [
      'a one-off sale',
      (w) => w.shop.venderAvulso({ modelo: 'X' }, { valorVenda: 70 }),
      0,
      null,
      'Falha ao criar lançamento financeiro da venda avulsa',
    ],
  ])('%s leaves no sale and the device as it was', async (_case, run, devices, status, error) => {
    const w = await fresh();
    w.faults.fail(insertOf('finance'), 'disk full');
    const result = (await run(w)) as { success?: boolean; error?: string; ok?: boolean; motivo?: string };
    expect(result.ok === false ? result.motivo : result.error).toBe(error);
    const usados = await rows(w, 'usadosRepo');
    expect(usados).toHaveLength(devices);
    if (status) expect(usados[0].status).toBe(status);
    expect(await rows(w, 'usadosVendasRepo')).toEqual([]);
  });
});

describe('deleting twice after a failed removal', () => {
  it.each<['compra' | 'venda']>([['compra'], ['venda']])('writes one reversal of the %s, and the reconciliation adds nothing', async (kind) => {
    const w = await fresh();
    const u = await comprar(w, { titulo: 'Y', valorCompra: 300 });
    const r = await w.shop.venderUsado(u.id, { valorVenda: 500 });
    if (!r.success) throw new Error(r.error);
    const [table, remove, id] =
      kind === 'compra' ? (['usados', w.shop.deletarUsado, u.id] as const) : (['usados_vendas', w.shop.deletarVendaUsado, r.venda.id] as const);
    w.faults.fail(deleteOf(table), 'disk I/O error', 1);
    expect(await remove(id)).toBe(false);
    expect(await remove(id)).toBe(true);
    const categoria = kind === 'compra' ? 'Estorno de Compra Usado' : 'Estorno de Venda Usado';
    expect((await ledger(w, id)).filter((m) => m.categoria === categoria)).toHaveLength(1);
    if (kind === 'venda') {
      const before = (await ledger(w)).length;
      await w.finance.reconciliarEspelhosFinanceiros('test');
      expect(await ledger(w)).toHaveLength(before);
    }
  });
});
