// @vitest-environment jsdom
// The sale service over real SQLite: two products, failures injected at the
// host door, a fake clock where reservation ages matter.
import * as nodeFs from 'node:fs';
import * as nodeOs from 'node:os';
import * as nodePath from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, linha, logLines, STORE, type SalesWorld, produtoDe } from '../test-support/sales-fixtures';
import type { CriarVendaResult, Venda, VendaInput } from './types';
import { isMovimentacaoAutomaticaAtiva } from '../test-support/finance-reference';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const RESERVAS = `reservas-estoque-temp:${STORE}`;

// An INSERT of a record of the given collection (products, sales, finance).
const insertOf = (tableKey: string) => (cmd: string, args: Record<string, unknown>) =>
  cmd === 'sql|execute' && String(args.query).startsWith('INSERT INTO records') && (args.values as unknown[])?.[1] === tableKey;
const deleteOf = (tableKey: string) => (cmd: string, args: Record<string, unknown>) =>
  cmd === 'sql|execute' &&
  String(args.query).startsWith('DELETE FROM records WHERE pk') &&
  String((args.values as unknown[])?.[0]).startsWith(`${tableKey}::`);

interface Loja extends SalesWorld {
  a: string;
  b: string;
}

// Product A: 5 in stock at 10.00 (cost 4); product B: the last unit, 50.00.
async function loja(root?: string): Promise<Loja> {
  const world = await freshSales(root ? { root } : {});
  const a = produtoDe(await world.sales.criarProduto({ nome: 'Capa', preco: 10, custo: 4, estoque: 5 }));
  const b = produtoDe(await world.sales.criarProduto({ nome: 'Fone', preco: 50, estoque: 1 }));
  world.faults.clear();
  return { ...world, a: a.id, b: b.id };
}

// The product's row as stored now, read by id as the sale reads it.
async function lerProduto(id: string) {
  return (await import('./janela-produtos')).lerProduto(id);
}

function venda(itens: VendaInput['itens'], extra: Partial<VendaInput> = {}): VendaInput {
  return { vendedor: ' Ana ', clienteNome: ' João ', itens, formaPagamento: 'dinheiro', ...extra };
}

async function estoques(w: Loja): Promise<[number, number]> {
  const produtos = await w.sales.listarProdutosAsync();
  const of = (id: string) => produtos.find((p) => p.id === id)!.estoque;
  return [of(w.a), of(w.b)];
}

// The store's sale counter: the last number given out, null before the first.
async function contador(w: SalesWorld): Promise<number | null> {
  const db = await w.data.openStoreDatabase(STORE);
  const rows = await db.select<{ value: string }>("SELECT value FROM kv WHERE key = 'counter:venda'");
  return rows.length > 0 ? Number(rows[0].value) : null;
}

function ok(r: CriarVendaResult): Venda {
  if (!r.ok) throw new Error(`venda recusada: ${r.motivo}`);
  return r.venda;
}

function motivo(r: CriarVendaResult): string {
  if (r.ok) throw new Error('venda aceita');
  return r.motivo;
}

describe('a sale that goes through', () => {
  it('takes the stock, numbers it 0001, saves it, posts sale and card fee once and announces it', async () => {
    const w = await loja();
    const seen: string[] = [];
    window.addEventListener('kestrova-venda-criada', (e) => seen.push(`criada:${(e as CustomEvent).detail.vendaId}`));
    window.addEventListener('storage', (e) => {
      if ((e as StorageEvent).key === 'kestrova-vendas-updated') seen.push('storage');
    });
    const v = ok(await w.sales.criarVenda(venda([linha(w.a, 2, 10), linha(w.b, 1, 50)], { formaPagamento: 'credito', taxa_cartao_percentual: 3 })));
    expect(v).toMatchObject({
      vendedor: 'Ana',
      clienteNome: 'João',
      total: 70,
      total_bruto: 70,
      desconto: 0,
      desconto_tipo: 'valor',
      total_final: 70,
      numero_venda: '0001',
      numero_venda_num: 1,
      number_status: 'final',
      status_pagamento: 'pago',
      storeId: STORE,
      sync_status: 'draft',
      sync_attempts: 0,
    });
    expect(v.taxa_cartao_valor).toBeCloseTo(2.1);
    expect(v.total_liquido).toBeCloseTo(67.9);
    expect(await estoques(w)).toEqual([3, 0]);
    expect(JSON.parse(localStorage.getItem(RESERVAS)!)).toEqual({});
    const ledger = await w.finance.listarMovimentacoesAsync();
    expect(ledger.map((m) => [m.tipo, m.descricao])).toEqual([
      ['venda', 'Venda #0001 - João'],
      ['taxa_cartao', 'Taxa cartão - Venda #0001'],
    ]);
    expect(seen).toEqual([`criada:${v.id}`, 'storage']);
    expect(ok(await w.sales.criarVenda(venda([linha(w.a, 1, 10)]))).numero_venda).toBe('0002');
    expect(await contador(w)).toBe(2);
  });

  it.each<[string, Partial<VendaInput>, Record<string, number | string>]>([
    [
      '10 percent off 200 with a fee of 3.6',
      { desconto: 10, desconto_tipo: 'percentual', taxa_cartao_valor: 3.6, formaPagamento: 'cartao' },
      { desconto: 10, total_final: 180, total_liquido: 176.4 },
    ],
    ['a discount larger than the total', { desconto: 500 }, { total_final: 0, total_liquido: 0 }],
    [
      'pix with a given fee of 0 and a percentage',
      { formaPagamento: 'pix', taxa_cartao_valor: 0, taxa_cartao_percentual: 5 },
      { taxa_cartao_valor: 0, total_liquido: 200 },
    ],
    [
      'debit with a percentage and no fee value',
      { formaPagamento: 'debito', taxa_cartao_percentual: 2 },
      { taxa_cartao_valor: 4, total_liquido: 196 },
    ],
    ['a given total within a cent (100.01 against doubles)', { total: 200.01 }, { total: 200.01 }],
    ['a given total 0.02 off', { total: 200.02 }, { total: 200 }],
    ['a given total of 0', { total: 0 }, { total: 200 }],
  ])('computes the money of %s', async (_name, extra, expected) => {
    const w = await loja();
    const v = ok(
      await w.sales.criarVenda(venda([{ produtoNome: 'Conserto', quantidade: 1, precoUnitario: 200, subtotal: 200, isManual: true }], extra)),
    );
    for (const [field, value] of Object.entries(expected)) {
      if (typeof value === 'number') expect(v[field]).toBeCloseTo(value, 10);
      else expect(v[field]).toBe(value);
    }
  });

  it('moves no stock and writes no reservation for a sale of manual lines only', async () => {
    const w = await loja();
    await w.sales.criarVenda(venda([{ produtoNome: 'Película avulsa', quantidade: 1, precoUnitario: 20, subtotal: 20, isManual: true }]));
    expect(await estoques(w)).toEqual([5, 1]);
    expect(localStorage.getItem(RESERVAS)).toBeNull();
  });

  it('refuses an inactive product that is still in the catalogue, whatever page called', async () => {
    const w = await loja();
    await w.sales.atualizarProduto(w.a, { ativo: false });
    expect(motivo(await w.sales.criarVenda(venda([linha(w.b, 1, 50), linha(w.a, 1, 10)])))).toBe(
      'Produto não encontrado. Remova o item e selecione novamente.',
    );
    expect(await estoques(w)).toEqual([5, 1]);
    expect(await w.sales.listarVendasAsync()).toEqual([]);
    expect(await contador(w)).toBeNull();
  });

  it('posts nothing for a pending sale and still takes its stock', async () => {
    const w = await loja();
    ok(await w.sales.criarVenda(venda([linha(w.a, 1, 10)], { status_pagamento: 'pendente' })));
    expect(await w.finance.listarMovimentacoesAsync()).toEqual([]);
    expect((await estoques(w))[0]).toBe(4);
  });
});

describe('a refused sale changes nothing and takes no number', () => {
  const INVALIDA = 'Os dados da venda ficaram invalidos. Revise os itens, desconto e forma de pagamento.';
  it.each<[string, (w: Loja) => VendaInput, string]>([
    ['no lines', () => venda([]), 'Adicione pelo menos um item antes de finalizar a venda.'],
    [
      'a blank seller',
      (w) => venda([linha(w.a, 1, 10)], { vendedor: '  ' }),
      'Nao foi possivel identificar o vendedor. Feche e abra a tela novamente.',
    ],
    ['a NaN quantity', (w) => venda([linha(w.a, Number.NaN, 10)]), INVALIDA],
    ['a quantity of 0', (w) => venda([linha(w.a, 0, 10)]), INVALIDA],
    ['a negative price', (w) => venda([linha(w.a, 1, -10)]), INVALIDA],
    ['an infinite subtotal', (w) => venda([{ ...linha(w.a, 1, 10), subtotal: Infinity }]), INVALIDA],
    ['a NaN discount', (w) => venda([linha(w.a, 1, 10)], { desconto: Number.NaN }), INVALIDA],
    ['a negative discount', (w) => venda([linha(w.a, 1, 10)], { desconto: -1 }), INVALIDA],
    ['an infinite fee', (w) => venda([linha(w.a, 1, 10)], { formaPagamento: 'credito', taxa_cartao_valor: Infinity }), INVALIDA],
    ['an unknown method', (w) => venda([linha(w.a, 1, 10)], { formaPagamento: 'cheque' as never }), INVALIDA],
    ['a blank product id', () => venda([linha('  ', 1, 10)]), 'Produto não encontrado. Remova o item e selecione novamente.'],
    ['an unknown product', (w) => venda([linha(w.a, 1, 10), linha('sumiu', 1, 10)]), 'Produto não encontrado. Remova o item e selecione novamente.'],
    [
      'two lines of 2 and 3 units of a product with 4',
      (w) => venda([linha(w.a, 2, 10), linha(w.b, 1, 50), linha(w.a, 3, 10)]),
      'Estoque insuficiente para "Capa". Disponivel: 4. Ajuste a quantidade ou reponha o estoque.',
    ],
  ])('%s', async (_name, build, message) => {
    const w = await loja();
    await w.sales.atualizarProduto(w.a, { estoque: 4 });
    expect(motivo(await w.sales.criarVenda(build(w)))).toBe(message);
    expect(await estoques(w)).toEqual([4, 1]);
    expect(await w.sales.listarVendasAsync()).toEqual([]);
    expect(await w.finance.listarMovimentacoesAsync()).toEqual([]);
    expect(await contador(w)).toBeNull();
    expect(localStorage.getItem(RESERVAS)).toBeNull();
  });

  it('refuses without an active store', async () => {
    const w = await loja();
    localStorage.clear();
    delete (globalThis as Record<string, unknown>).__KESTROVA_SINGLE_STORE_ID;
    vi.spyOn(globalThis.crypto, 'randomUUID').mockImplementation(() => 'x' as `${string}-${string}-${string}-${string}-${string}`);
    expect(motivo(await w.sales.criarVenda(venda([linha(w.a, 1, 10)])))).toBe(
      'A loja ativa nao foi identificada. Reabra o sistema ou troque novamente para a loja correta.',
    );
  });
});

describe('the failure table', () => {
  it('a stock write that fails in the transaction writes nothing of the sale, releases the reservations and leaves the number to the next sale', async () => {
    const w = await loja();
    // the first product's row goes through, the second one's fails
    let n = 0;
    w.faults.fail((cmd, args) => insertOf('products')(cmd, args) && ++n === 2, 'disk I/O error');
    expect(motivo(await w.sales.criarVenda(venda([linha(w.a, 2, 10), linha(w.b, 1, 50)])))).toBe(
      'Nao foi possivel atualizar o estoque desta venda. Nenhum item foi confirmado no caixa.',
    );
    expect(await estoques(w)).toEqual([5, 1]);
    expect(JSON.parse(localStorage.getItem(RESERVAS)!)).toEqual({});
    expect(await w.sales.listarVendasAsync()).toEqual([]);
    expect(await w.finance.listarMovimentacoesAsync()).toEqual([]);
    expect(await contador(w)).toBeNull();
    expect(logLines(w).some((l) => l.startsWith('[Vendas] Erro ao atualizar estoque (venda bloqueada):'))).toBe(true);
    expect(ok(await w.sales.criarVenda(venda([linha(w.a, 1, 10)]))).numero_venda).toBe('0001');
  });

  it.each([
    {
      name: 'a loaded catalogue that still holds the valid product fails it with the stock message',
      carregado: true,
      esperado: 'Nao foi possivel atualizar o estoque desta venda. Nenhum item foi confirmado no caixa.',
    },
    {
      name: 'a catalogue not loaded, read by id, refuses it as not found',
      carregado: false,
      esperado: 'Produto não encontrado. Remova o item e selecione novamente.',
    },
  ])('a product whose stored row is no longer valid takes no number: $name', async ({ carregado, esperado }) => {
    const w = await loja();
    if (carregado) await w.sales.listarProdutosAsync();
    const db = await w.data.openStoreDatabase(STORE);
    const stored = { ...(await lerProduto(w.b)), preco: -1 };
    await db.execute('UPDATE records SET value = ? WHERE pk = ?', [JSON.stringify(stored), `products::${w.b}`]);
    expect(motivo(await w.sales.criarVenda(venda([linha(w.a, 2, 10), linha(w.b, 1, 50)])))).toBe(esperado);
    expect((await w.sales.listarProdutosAsync()).find((p) => p.id === w.a)!.estoque).toBe(5);
    expect(JSON.parse(localStorage.getItem(RESERVAS) ?? '{}')).toEqual({});
    expect(await w.sales.listarVendasAsync()).toEqual([]);
    expect(await contador(w)).toBeNull();
  });

  it('a reservation map that cannot be written fails with the stock message and takes nothing', async () => {
    const w = await loja();
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === RESERVAS) throw Object.assign(new Error('full'), { name: 'QuotaExceededError' });
      return setItem.call(this, key, value);
    });
    expect(motivo(await w.sales.criarVenda(venda([linha(w.a, 1, 10)])))).toBe(
      'Nao foi possivel atualizar o estoque desta venda. Nenhum item foi confirmado no caixa.',
    );
    expect(await estoques(w)).toEqual([5, 1]);
    expect(await contador(w)).toBeNull();
  });

  it('a counter that cannot be read gives a pending number and the sale goes on', async () => {
    const w = await loja();
    // Only the counter's read: another read of the kv table meanwhile must not take the fault.
    w.faults.fail(
      (cmd, args) =>
        cmd === 'sql|select' && String(args.query).startsWith('SELECT value FROM kv') && (args.values as unknown[])?.[0] === 'counter:venda',
      'disk I/O error',
      1,
    );
    const v = ok(await w.sales.criarVenda(venda([linha(w.a, 1, 10)])));
    expect(v.numero_venda).toMatch(/^PEND-[0-9A-Z]{4}$/);
    expect(v.number_status).toBe('pending');
    expect(v).not.toHaveProperty('numero_venda_num');
    expect((await w.finance.listarMovimentacoesAsync())[0].descricao).toBe(`Venda #${v.numero_venda} - João`);
    expect(await contador(w)).toBeNull();
  });

  it('a failed save puts the stock back and leaves its number to the next sale', async () => {
    const w = await loja();
    w.faults.fail(insertOf('sales'), 'disk full', 1);
    expect(motivo(await w.sales.criarVenda(venda([linha(w.a, 2, 10)])))).toBe(
      'A venda nao foi salva localmente. Verifique a loja ativa e tente novamente.',
    );
    expect(await estoques(w)).toEqual([5, 1]);
    expect(await w.sales.listarVendasAsync()).toEqual([]);
    expect(await w.finance.listarMovimentacoesAsync()).toEqual([]);
    expect(ok(await w.sales.criarVenda(venda([linha(w.a, 1, 10)]))).numero_venda).toBe('0001');
  });

  it('a posting that fails in the middle of the transaction leaves no sale, no stock taken and no movement', async () => {
    const w = await loja();
    let n = 0;
    w.faults.fail((cmd, args) => insertOf('finance')(cmd, args) && ++n === 2, 'disk full');
    expect(motivo(await w.sales.criarVenda(venda([linha(w.a, 2, 10)], { formaPagamento: 'cartao', taxa_cartao_valor: 1 })))).toBe(
      'A venda foi cancelada para evitar inconsistencia financeira. Tente novamente e confira o fluxo de caixa.',
    );
    expect(await estoques(w)).toEqual([5, 1]);
    expect(await w.sales.listarVendasAsync()).toEqual([]);
    expect(await w.finance.listarMovimentacoesAsync()).toEqual([]);
    expect(ok(await w.sales.criarVenda(venda([linha(w.a, 1, 10)]))).numero_venda).toBe('0001');
  });

  // Whatever write of the sale fails, the store holds nothing of it afterwards
  // (read back from disk by a restart), and the page is told by the write
  // that failed.
  const ESTOQUE = 'Nao foi possivel atualizar o estoque desta venda. Nenhum item foi confirmado no caixa.';
  const SALVAR = 'A venda nao foi salva localmente. Verifique a loja ativa e tente novamente.';
  const LANCAR = 'A venda foi cancelada para evitar inconsistencia financeira. Tente novamente e confira o fluxo de caixa.';
  it.each<[string, (cmd: string, args: Record<string, unknown>) => boolean, string]>([
    ['the stock row', insertOf('products'), ESTOQUE],
    ['the sale row', insertOf('sales'), SALVAR],
    ['the sale posting', insertOf('finance'), LANCAR],
    ['the commit', (cmd, args) => cmd === 'sql|execute' && args.query === 'COMMIT', SALVAR],
  ])('a failure at %s leaves nothing on disk', async (_name, match, message) => {
    const root = nodeFs.mkdtempSync(nodePath.join(nodeOs.tmpdir(), 'kestrova-sale-fail-'));
    try {
      const w = await loja(root);
      w.faults.fail(match, 'disk I/O error', 1);
      expect(motivo(await w.sales.criarVenda(venda([linha(w.a, 2, 10)], { formaPagamento: 'credito', taxa_cartao_valor: 1 })))).toBe(message);
      await w.data.flushPendingWrites();
      const after = await freshSales({ root, keepStorage: true });
      expect((await after.sales.listarProdutosAsync()).find((p) => p.id === w.a)!.estoque).toBe(5);
      expect(await after.sales.listarVendasAsync()).toEqual([]);
      expect(await after.finance.listarMovimentacoesAsync()).toEqual([]);
      expect(await contador(after)).toBeNull();
    } finally {
      nodeFs.rmSync(root, { recursive: true, force: true });
    }
  });
});

describe('the sale in one transaction', () => {
  it('writes stock, sale and postings between one BEGIN and one COMMIT, and announces them only after it', async () => {
    const w = await loja();
    const heard: string[] = [];
    for (const name of ['kestrova-produto-atualizado', 'kestrova-movimentacao-criada', 'kestrova-venda-criada', 'kestrova:repo-changed']) {
      window.addEventListener(name, () => heard.push(name));
    }
    const commit = w.faults.hold((cmd, args) => cmd === 'sql|execute' && args.query === 'COMMIT');
    let done = false;
    const pending = w.sales
      .criarVenda(venda([linha(w.a, 1, 10), linha(w.b, 1, 50)], { formaPagamento: 'credito', taxa_cartao_valor: 2 }))
      .then((v) => {
        done = true;
        return v;
      });
    await commit.arrived;
    expect(done).toBe(false);
    expect(heard).toEqual([]);
    commit.release();
    ok(await pending);
    const executed = w.faults.calls
      .filter((c) => c.cmd === 'sql|execute' && !String(c.args.query).startsWith('INSERT INTO kv'))
      .map((c) => (String(c.args.query).startsWith('INSERT') ? `INSERT ${(c.args.values as unknown[])[1]}` : String(c.args.query)));
    expect(executed).toEqual(['BEGIN IMMEDIATE', 'INSERT products', 'INSERT products', 'INSERT sales', 'INSERT finance', 'INSERT finance', 'COMMIT']);
    // the counter moves inside the sale's own transaction
    const queries = w.faults.calls.filter((c) => c.cmd === 'sql|execute').map((c) => `${c.args.query}|${(c.args.values as unknown[])?.[0]}`);
    const at = queries.findIndex((q) => q.startsWith('INSERT INTO kv') && q.endsWith('|counter:venda'));
    expect(at).toBeGreaterThan(queries.findIndex((q) => q.startsWith('BEGIN IMMEDIATE')));
    expect(at).toBeLessThan(queries.findIndex((q) => q.startsWith('COMMIT')));
    expect(heard.filter((h) => h !== 'kestrova:repo-changed')).toEqual([
      'kestrova-produto-atualizado',
      'kestrova-produto-atualizado',
      'kestrova-movimentacao-criada',
      'kestrova-movimentacao-criada',
      'kestrova-venda-criada',
    ]);
  });
});

describe('resubmitting a sale', () => {
  it('keeps the stored lines and money, moves and posts nothing, and only counts the attempt', async () => {
    const w = await loja();
    const first = ok(await w.sales.criarVenda(venda([linha(w.a, 2, 10)], { id: 'form-1' })));
    const again = ok(await w.sales.criarVenda(venda([linha(w.a, 4, 10)], { id: 'form-1', desconto: 5 })));
    expect(again).toEqual({ ...first, sync_status: 'pending', sync_attempts: 1 });
    expect(await estoques(w)).toEqual([3, 1]);
    expect(await w.finance.listarMovimentacoesAsync()).toHaveLength(1);
    expect(await contador(w)).toBe(1);
  });

  it('a resubmission whose write fails leaves the stored sale as it was', async () => {
    const w = await loja();
    const first = ok(await w.sales.criarVenda(venda([linha(w.a, 1, 10)], { id: 'form-4' })));
    w.faults.fail(insertOf('sales'), 'disk full', 1);
    expect(motivo(await w.sales.criarVenda(venda([linha(w.a, 1, 10)], { id: 'form-4' })))).toBe(
      'Nao foi possivel atualizar a venda pendente. Tente novamente em alguns segundos.',
    );
    expect(await w.sales.listarVendasAsync()).toEqual([first]);
  });

  it('a second call for an id still running waits for the first, then resubmits', async () => {
    const w = await loja();
    const [a, b] = await Promise.all([
      w.sales.criarVenda(venda([linha(w.b, 1, 50)], { id: 'form-2' })),
      w.sales.criarVenda(venda([linha(w.b, 1, 50)], { id: 'form-2' })),
    ]);
    expect(ok(a).sync_attempts).toBe(0);
    expect(ok(b).sync_attempts).toBe(1);
    expect(await estoques(w)).toEqual([5, 0]);
    expect(await w.sales.listarVendasAsync()).toHaveLength(1);
    expect(await w.finance.listarMovimentacoesAsync()).toHaveLength(1);
  });

  it('a resubmission after a failed posting sells anew under the number the failure left free', async () => {
    const w = await loja();
    w.faults.fail(insertOf('finance'), 'disk full', 1);
    motivo(await w.sales.criarVenda(venda([linha(w.a, 2, 10)], { id: 'form-3' })));
    expect(await w.sales.listarVendasAsync()).toEqual([]);
    expect(await estoques(w)).toEqual([5, 1]);
    expect(w.faults.calls.some((c) => deleteOf('sales')(c.cmd, c.args))).toBe(false);

    const v = ok(await w.sales.criarVenda(venda([linha(w.a, 2, 10)], { id: 'form-3' })));
    expect(v).toMatchObject({ id: 'form-3', numero_venda: '0001', sync_attempts: 0 });
    expect(await estoques(w)).toEqual([3, 1]);
    const ledger = await w.finance.listarMovimentacoesAsync();
    expect(ledger.filter((m) => isMovimentacaoAutomaticaAtiva(m, ledger))).toHaveLength(1);
  });
});

describe('reservations', () => {
  function reservar(w: Loja, idadeMs: number, quantidade = 3): void {
    localStorage.setItem(RESERVAS, JSON.stringify({ [w.a]: { quantidade, timestamp: Date.now() - idadeMs } }));
  }

  it.each<[number, boolean]>([
    [200_000, true],
    [300_000, true],
    [301_000, false],
  ])('an entry of 3 units made %s ms ago still holds them: %s', async (idade, holds) => {
    const w = await loja();
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-02T12:00:00-03:00'));
    reservar(w, idade);
    const v = await w.sales.criarVenda(venda([linha(w.a, 3, 10)]));
    if (holds) {
      expect(motivo(v)).toBe('Estoque insuficiente para "Capa". Disponivel: 2. Ajuste a quantidade ou reponha o estoque.');
      expect(JSON.parse(localStorage.getItem(RESERVAS)!)[w.a].quantidade).toBe(3);
    } else {
      ok(v);
      expect(JSON.parse(localStorage.getItem(RESERVAS)!)).toEqual({});
    }
  });

  it.each<[string, string]>([
    ['unparsable text', '{not json'],
    ['a list', '[1,2]'],
    ['a number', '42'],
  ])('a map holding %s reads as empty: the key goes, a warning is logged and the sale goes on', async (_name, text) => {
    const w = await loja();
    localStorage.setItem(RESERVAS, text);
    ok(await w.sales.criarVenda(venda([linha(w.a, 1, 10)])));
    expect(logLines(w).some((l) => l.startsWith('[Vendas] Reservas temporárias ilegíveis; descartadas.'))).toBe(true);
    expect(JSON.parse(localStorage.getItem(RESERVAS)!)).toEqual({});
  });

  it('drops entries with non-finite numbers', async () => {
    const w = await loja();
    localStorage.setItem(RESERVAS, JSON.stringify({ [w.a]: { quantidade: null, timestamp: Date.now() }, [w.b]: { quantidade: 1, timestamp: 'x' } }));
    expect(w.sales.lerReservas(STORE)).toEqual({});
    ok(await w.sales.criarVenda(venda([linha(w.b, 1, 50)])));
  });

  it('sells the last unit once when two sales race for it; stock never goes below 0', async () => {
    const w = await loja();
    const results = await Promise.all([
      w.sales.criarVenda(venda([linha(w.b, 1, 50)])),
      w.sales.criarVenda(venda([linha(w.b, 1, 50)])),
      w.sales.criarVenda(venda([linha(w.b, 1, 50)])),
    ]);
    expect(results.filter((r) => r.ok)).toHaveLength(1);
    expect(results.filter((r) => !r.ok).map(motivo)).toEqual([
      'Estoque insuficiente para "Fone". Disponivel: 0. Ajuste a quantidade ou reponha o estoque.',
      'Estoque insuficiente para "Fone". Disponivel: 0. Ajuste a quantidade ou reponha o estoque.',
    ]);
    expect((await estoques(w))[1]).toBe(0);
    expect(await contador(w)).toBe(1);
  });
});

describe('a restart', () => {
  it('keeps the sale, the stock, the ledger and the counter (fresh modules, same folders)', async () => {
    const root = nodeFs.mkdtempSync(nodePath.join(nodeOs.tmpdir(), 'kestrova-restart-'));
    try {
      const w = await loja(root);
      const v = ok(await w.sales.criarVenda(venda([linha(w.a, 2, 10)])));
      await w.data.flushPendingWrites();
      const after = await freshSales({ root, keepStorage: true });
      expect(after.sales).not.toBe(w.sales);
      expect((await after.sales.listarVendasAsync()).map((x) => x.id)).toEqual([v.id]);
      expect((await after.sales.listarProdutosAsync()).find((p) => p.id === w.a)!.estoque).toBe(3);
      expect(await after.finance.listarMovimentacoesAsync()).toHaveLength(1);
      expect(ok(await after.sales.criarVenda(venda([linha(w.a, 1, 10)]))).numero_venda).toBe('0002');
    } finally {
      nodeFs.rmSync(root, { recursive: true, force: true });
    }
  });
});

describe('stock moved against the stored product', () => {
  const kvCounterRead = (cmd: string, args: Record<string, unknown>) =>
    cmd === 'sql|select' && String(args.query).startsWith('SELECT value FROM kv') && (args.values as unknown[])?.[0] === 'counter:venda';

  // Sale A (2 units of 5) is held before its transaction while another
  // writer moves 1 unit and an edit changes the price; then A fails or not.
  it.each<[string, boolean, number]>([
    ['a sale that fails after another write committed leaves exactly the other write’s stock', true, 4],
    ['a sale that succeeds after another write committed takes its units off that write’s stock', false, 2],
  ])('%s', async (_name, falha, estoque) => {
    const root = nodeFs.mkdtempSync(nodePath.join(nodeOs.tmpdir(), 'kestrova-stock-race-'));
    try {
      const w = await loja(root);
      const held = w.faults.hold(kvCounterRead);
      const a = w.sales.criarVenda(venda([linha(w.a, 2, 10)]));
      await held.arrived;
      expect(await w.sales.moverEstoque(w.a, -1)).toMatchObject({ ok: true, produto: { estoque: 4 } });
      // an edit of the price from a form that showed the stock before that move
      expect(await w.sales.atualizarProduto(w.a, { preco: 12, estoque: 5 }, { estoque: 5 })).toMatchObject({
        ok: true,
        produto: { preco: 12, estoque: 4 },
      });
      if (falha) w.faults.fail(insertOf('sales'), 'disk I/O error', 1);
      held.release();
      expect((await a).ok).toBe(!falha);
      expect(w.data.produtosRepo.getById(w.a)).toMatchObject({ estoque, preco: 12 });
      await w.data.flushPendingWrites();
      const after = await freshSales({ root, keepStorage: true });
      expect((await after.sales.listarProdutosAsync()).find((p) => p.id === w.a)).toMatchObject({ estoque, preco: 12 });
    } finally {
      nodeFs.rmSync(root, { recursive: true, force: true });
    }
  });

  it.each([
    { name: 'the loaded list still says 1, and learns the stock on disk', carregado: true },
    { name: 'the catalogue is not loaded and is read by id', carregado: false },
  ])('refuses the last unit with a clear message when another window sold it: $name', async ({ carregado }) => {
    const w = await loja();
    if (carregado) await w.sales.listarProdutosAsync();
    // another window's sale left 0 on disk
    const db = await w.data.openStoreDatabase(STORE);
    await db.execute('UPDATE records SET value = ? WHERE pk = ?', [JSON.stringify({ ...(await lerProduto(w.b)), estoque: 0 }), `products::${w.b}`]);
    expect(motivo(await w.sales.criarVenda(venda([linha(w.b, 1, 50)])))).toBe(
      'Estoque insuficiente para "Fone". Disponivel: 0. Ajuste a quantidade ou reponha o estoque.',
    );
    if (carregado) expect(w.data.produtosRepo.getById(w.b)).toMatchObject({ estoque: 0 });
    expect(await w.sales.listarVendasAsync()).toEqual([]);
    expect(await contador(w)).toBeNull();
    expect(JSON.parse(localStorage.getItem(RESERVAS) ?? '{}')).toEqual({});
  });
});
