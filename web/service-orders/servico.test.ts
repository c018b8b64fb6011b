// @vitest-environment jsdom
// Writing service orders over the Node double: numbering, refusals, ledger
// postings, corrections of paid orders, reversals on delete.
import * as nodeFs from 'node:fs';
import * as nodeOs from 'node:os';
import * as nodePath from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, type SalesWorld } from '../test-support/sales-fixtures';
import type { OrdemInput } from './servico';
import type { OrdemResult, OrdemServico } from './types';

// The saved order, or null when refused.
async function salva(r: Promise<OrdemResult>): Promise<OrdemServico | null> {
  const x = await r;
  return x.ok ? x.ordem : null;
}

// Why it was refused (a test fails on an order saved).
async function recusa(r: Promise<OrdemResult>): Promise<string> {
  const x = await r;
  if (x.ok) throw new Error('ordem salva');
  return x.motivo;
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

const insertOf = (tableKey: string) => (cmd: string, args: Record<string, unknown>) =>
  cmd === 'sql|execute' && String(args.query).startsWith('INSERT INTO records') && (args.values as unknown[])?.[1] === tableKey;

interface World extends SalesWorld {
  os: typeof import('./index');
}

async function fresh(): Promise<World> {
  const w = await freshSales();
  const os = await import('./index');
  return { ...w, os };
}

const BASE: OrdemInput = {
  clienteId: 'c1',
  clienteNome: '  Ana Souza ',
  equipamento: 'Celular',
  marca: 'Samsung',
  modelo: 'Galaxy A23',
  defeito: 'Tela quebrada',
  senhaCliente: 'segredo-7731',
  senhaPadrao: '0-4-8',
};

async function ledger(w: World, id: string) {
  return (await w.finance.listarMovimentacoesAsync()).filter((m) => m.origem_id === id);
}

function net(movs: Array<{ tipo: string; valor: number }>): number {
  const sign: Record<string, number> = { servico: 1, entrada: 1, saida: -1, taxa_cartao: -1 };
  return Math.round(movs.reduce((s, m) => s + (sign[m.tipo] ?? 0) * m.valor, 0) * 100) / 100;
}

// A paid order: service 150, parts 50, credit 3x with a 17.98 fee.
async function paga(w: World, extra: OrdemInput = {}) {
  const o = await salva(
    w.os.criarOrdem({
      ...BASE,
      status: 'concluida',
      valorServico: 150,
      valorPecas: 50,
      formaPagamento: 'credito',
      parcelas: 3,
      taxa_cartao_valor: 17.98,
      ...extra,
    }),
  );
  expect(o).not.toBeNull();
  return o!;
}

describe('creating a service order', () => {
  it.each<[string, OrdemInput, string]>([
    ['no customer id', { ...BASE, clienteId: '' }, 'Selecione um cliente valido antes de salvar a O.S.'],
    ['a blank customer name', { ...BASE, clienteNome: '  ' }, 'Selecione um cliente valido antes de salvar a O.S.'],
    ['a blank equipment', { ...BASE, equipamento: ' ' }, 'Informe o equipamento para continuar.'],
    ['a blank defect', { ...BASE, defeito: '' }, 'Informe pelo menos um defeito relatado para abrir a O.S.'],
    ['a negative service value', { ...BASE, valorServico: -1 }, 'O valor do servico nao pode ser negativo.'],
    ['a negative parts value', { ...BASE, valorPecas: -0.01 }, 'O valor das pecas nao pode ser negativo.'],
    [
      'a service value that is not a number',
      { ...BASE, valorServico: Number.NaN },
      'Os dados da O.S. ficaram invalidos. Revise cliente, equipamento e valores.',
    ],
    [
      'an infinite fee',
      { ...BASE, taxa_cartao_valor: Number.POSITIVE_INFINITY },
      'Os dados da O.S. ficaram invalidos. Revise cliente, equipamento e valores.',
    ],
  ])('refuses %s, writes nothing and leaves the reason for the page', async (_case, input, message) => {
    const w = await fresh();
    expect(await recusa(w.os.criarOrdem(input))).toBe(message);
    expect(await w.os.listarOrdensAsync()).toEqual([]);
  });

  it('numbers orders from the store counter, trims texts, fires its events and posts nothing for an unpaid order', async () => {
    const w = await fresh();
    const seen: string[] = [];
    window.addEventListener('kestrova-ordem-criada', (e) => seen.push((e as CustomEvent).detail.ordemId));
    const a = await salva(w.os.criarOrdem(BASE));
    const b = await salva(w.os.criarOrdem({ ...BASE, id: 'ignored' } as OrdemInput));
    expect([a!.numero, b!.numero]).toEqual(['OS-0001', 'OS-0002']);
    expect(b!.id).not.toBe('ignored');
    expect(seen).toEqual([a!.id, b!.id]);
    expect(a).toMatchObject({
      clienteNome: 'Ana Souza',
      status: 'aberta',
      status_pagamento: 'pendente',
      number_status: 'final',
      numero_os_num: 1,
      acessorios: [],
      warranty_terms_snapshot: '',
    });
    expect(a!.data_pagamento).toBeUndefined();
    expect(await ledger(w, a!.id)).toEqual([]);
  });

  it('gives a pending number when the counter cannot be read, and lists it before numbered orders', async () => {
    const w = await fresh();
    const numerada = await salva(w.os.criarOrdem(BASE));
    w.faults.fail((cmd, args) => cmd === 'sql|select' && (args.values as unknown[])?.[0] === 'counter:os', 'disk I/O error', 1);
    const pendente = await salva(w.os.criarOrdem(BASE));
    expect(pendente!.numero).toMatch(/^OS-PEND-[0-9A-Z]{4}$/);
    expect(pendente).toMatchObject({ number_status: 'pending' });
    expect(pendente!.numero_os_num).toBeUndefined();
    expect(w.os.ordenarOrdens(await w.os.listarOrdensAsync()).map((o) => o.id)).toEqual([pendente!.id, numerada!.id]);
  });

  it('leaves the counter as it was when the order cannot be saved, and the next order takes that number', async () => {
    const w = await fresh();
    await salva(w.os.criarOrdem(BASE));
    w.faults.fail(insertOf('orders'), 'disk full', 1);
    expect(await recusa(w.os.criarOrdem(BASE))).toBe('Nao foi possivel salvar a O.S. localmente. Tente novamente.');
    expect((await salva(w.os.criarOrdem(BASE)))!.numero).toBe('OS-0002');
  });

  it('saves an order created concluded with a method as paid, with both dates, and posts revision 1', async () => {
    const w = await fresh();
    const o = await paga(w);
    expect(o).toMatchObject({ status_pagamento: 'pago', valorTotal: 200, total_bruto: 200, total_liquido: 182.02 });
    expect(o.dataConclusao).toBeTruthy();
    expect(o.data_pagamento).toBeTruthy();
    const movs = await ledger(w, o.id);
    expect(movs.map((m) => [m.tipo, m.valor])).toEqual([
      ['servico', 200],
      ['taxa_cartao', 17.98],
    ]);
    expect(movs[1].descricao).toContain(`Ref:osrev:${o.id}:1`);
  });
});

describe('the card fee', () => {
  it.each<[string, OrdemInput, number, number]>([
    ['a typed non-zero fee is taken as given', { formaPagamento: 'credito', taxa_cartao_percentual: 5, taxa_cartao_valor: 3 }, 3, 97],
    [
      'a zero fee with a card percent is computed on the total',
      { formaPagamento: 'Credito', taxa_cartao_percentual: 3.99, taxa_cartao_valor: 0 },
      3.99,
      96.01,
    ],
    ['a percent without a card method charges nothing', { formaPagamento: 'pix', taxa_cartao_percentual: 5 }, 0, 100],
    ['a fee above the total leaves a net of 0, never below', { formaPagamento: 'debito', taxa_cartao_valor: 150 }, 150, 0],
  ])('%s', async (_case, extra, fee, liquido) => {
    const w = await fresh();
    const o = await salva(w.os.criarOrdem({ ...BASE, valorServico: 100, ...extra }));
    expect(o!.taxa_cartao_valor).toBeCloseTo(fee, 10);
    expect(o!.total_liquido).toBeCloseTo(liquido, 10);
  });
});

describe('display order', () => {
  it('puts pending orders first, then numbers downwards, then the newest opening, without changing the input', async () => {
    const { ordenarOrdens } = await import('./servico');
    const input = [
      { id: 'a', number_status: 'final' as const, numero_os_num: 2, dataAbertura: '2026-01-01T00:00:00.000Z' },
      { id: 'b', number_status: 'pending' as const, dataAbertura: '2026-01-02T00:00:00.000Z' },
      { id: 'c', number_status: 'final' as const, numero_os_num: 7, dataAbertura: '2026-01-01T00:00:00.000Z' },
      { id: 'd', dataAbertura: '2026-01-05T00:00:00.000Z' },
      { id: 'e', dataAbertura: '2026-01-03T00:00:00.000Z' },
    ];
    expect(ordenarOrdens(input).map((o) => o.id)).toEqual(['b', 'c', 'a', 'd', 'e']);
    expect(input.map((o) => o.id)).toEqual(['a', 'b', 'c', 'd', 'e']);
  });
});

describe('correcting a paid order', () => {
  it.each<[string, Record<string, unknown>, boolean]>([
    ['parts raised by one cent', { valorPecas: 50.01 }, true],
    ['a net total within 0.009 of the stored one', { valorPecas: 50.009 }, false],
    ['the same values saved again', {}, false],
  ])('%s: correction %s', async (_case, change, corrige) => {
    const w = await fresh();
    const o = await paga(w, { formaPagamento: 'pix', taxa_cartao_valor: 0 });
    const u = await salva(w.os.atualizarOrdem(o.id, { ...o, ...change }));
    expect(u!.finance_rev).toBe(corrige ? 2 : 1);
    const movs = await ledger(w, o.id);
    const servicos = movs.filter((m) => m.tipo === 'servico');
    expect(servicos.length).toBe(corrige ? 2 : 1);
    if (corrige) {
      expect(servicos[1].descricao).toContain('🔁 Correção #2 - Correção de pagamento');
      expect(servicos[1].descricao).toContain(`Ref:osrev:${o.id}:2`);
      expect(net(movs)).toBe(200.01);
    }
  });

  it('treats a method change alone as a correction and names both methods in the mirror', async () => {
    const w = await fresh();
    const o = await paga(w, { formaPagamento: 'pix', taxa_cartao_valor: 0 });
    const u = await salva(w.os.atualizarOrdem(o.id, { ...o, formaPagamento: 'credito' }));
    expect(u!.finance_rev).toBe(2);
    const estornos = (await ledger(w, o.id)).filter((m) => m.origem_tipo === 'estorno');
    expect(estornos[0].descricao).toContain('OS OS-0001 correção de pagamento (pix → credito)');
  });

  it('reads a missing old method as n/a', async () => {
    const w = await fresh();
    const o = await paga(w, { formaPagamento: undefined, status_pagamento: 'pago', taxa_cartao_valor: 0 });
    await salva(w.os.atualizarOrdem(o.id, { ...o, formaPagamento: 'dinheiro' }));
    const estornos = (await ledger(w, o.id)).filter((m) => m.origem_tipo === 'estorno');
    expect(estornos[0].descricao).toContain('(n/a → dinheiro)');
  });

  it('posts nothing when a paid order is reopened and concluded again, and keeps its conclusion date', async () => {
    const w = await fresh();
    const o = await paga(w);
    const aberta = await salva(w.os.atualizarOrdem(o.id, { ...o, status: 'em_andamento' }));
    expect(aberta).toMatchObject({ status_pagamento: 'pago', dataConclusao: o.dataConclusao });
    await salva(w.os.atualizarOrdem(o.id, { ...aberta!, status: 'concluida' }));
    expect((await ledger(w, o.id)).length).toBe(2);
  });

  it('posts once when an unpaid order is concluded with a payment', async () => {
    const w = await fresh();
    const o = await salva(w.os.criarOrdem({ ...BASE, valorServico: 100 }));
    const u = await salva(w.os.atualizarOrdem(o!.id, { ...o!, status: 'concluida', formaPagamento: 'dinheiro', status_pagamento: 'pago' }));
    await salva(w.os.atualizarOrdem(o!.id, { ...u! }));
    expect((await ledger(w, o!.id)).map((m) => [m.tipo, m.valor])).toEqual([['servico', 100]]);
    expect(u!.dataConclusao).toBeTruthy();
  });

  it('does not post revision 2 when the mirror of revision 1 fails, so income is not counted twice', async () => {
    const w = await fresh();
    const o = await paga(w);
    w.faults.fail(insertOf('finance'), 'disk full');
    const u = await salva(w.os.atualizarOrdem(o.id, { ...o, valorPecas: 60 }));
    w.faults.clear();
    expect(u!.finance_rev).toBe(2);
    const movs = await ledger(w, o.id);
    expect(movs.filter((m) => m.tipo === 'servico').length).toBe(1);
  });

  it('the administrator scenario: parts raised to 60, then deleted, nets the ledger to 0', async () => {
    const w = await fresh();
    const o = await paga(w);
    const u = await salva(w.os.atualizarOrdem(o.id, { ...o, valorPecas: 60, taxa_cartao_valor: 18.88 }));
    expect(u!.finance_rev).toBe(2);
    expect(net(await ledger(w, o.id))).toBe(191.12);
    expect(await w.os.deletarOrdem(o.id)).toBe(true);
    expect(net(await ledger(w, o.id))).toBe(0);
    expect(await w.os.listarOrdensAsync()).toEqual([]);
  });
});

describe('merging an update', () => {
  it('clears an emptied service value and optional texts, keeps required ones when absent', async () => {
    const w = await fresh();
    const o = await salva(w.os.criarOrdem({ ...BASE, valorServico: 80, valorPecas: 20, cor: 'Preto' }));
    const patch: Record<string, unknown> = { ...o!, valorServico: undefined, marca: '', cor: undefined };
    delete patch.equipamento;
    const u = await salva(w.os.atualizarOrdem(o!.id, patch));
    expect(u!.valorTotal).toBe(20);
    expect('valorServico' in u!).toBe(false);
    expect('marca' in u!).toBe(false);
    expect('cor' in u!).toBe(false);
    expect(u!.equipamento).toBe('Celular');
  });

  it('keeps the number settled at creation when a patch carries another one', async () => {
    const w = await fresh();
    const o = await salva(w.os.criarOrdem(BASE));
    const u = await salva(w.os.atualizarOrdem(o!.id, { ...o!, numero: 'OS-9999', numero_os: '9999', numero_os_num: 9999 }));
    expect(u).toMatchObject({ numero: 'OS-0001', numero_os: '0001', numero_os_num: 1 });
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['a missing order', {}, 'A O.S. nao foi encontrada para atualizacao. Recarregue a lista.'],
    ['a blank name', { clienteNome: ' ' }, 'O nome do cliente nao pode ficar vazio.'],
    ['a blank equipment', { equipamento: '' }, 'O equipamento nao pode ficar vazio.'],
    ['a blank defect', { defeito: '' }, 'Informe o defeito antes de salvar a O.S.'],
    ['a negative parts value', { valorPecas: -5 }, 'O valor das pecas nao pode ser negativo.'],
    [
      'a service value that is not finite',
      { valorServico: Number.NaN },
      'Os dados atualizados da O.S. ficaram invalidos. Revise os campos e tente novamente.',
    ],
  ])('refuses %s and leaves the stored order as it was', async (caso, patch, message) => {
    const w = await fresh();
    const o = await salva(w.os.criarOrdem({ ...BASE, valorServico: 10 }));
    const id = caso === 'a missing order' ? 'nope' : o!.id;
    expect(await recusa(w.os.atualizarOrdem(id, { ...o!, ...patch }))).toBe(message);
    expect((await w.os.listarOrdensAsync())[0]).toEqual(o);
  });

  it('lists every order after a restart (fresh modules, same folders)', async () => {
    const root = nodeFs.mkdtempSync(nodePath.join(nodeOs.tmpdir(), 'kestrova-os-restart-'));
    try {
      const w = await freshSales({ root });
      const os = await import('./index');
      await salva(os.criarOrdem(BASE));
      await salva(os.criarOrdem({ ...BASE, status: 'concluida', valorServico: 10, formaPagamento: 'pix' }));
      await w.data.flushPendingWrites();
      await freshSales({ root, keepStorage: true });
      const after = await import('./index');
      expect(after).not.toBe(os);
      expect((await after.listarOrdensAsync()).map((o) => o.numero).sort()).toEqual(['OS-0001', 'OS-0002']);
    } finally {
      nodeFs.rmSync(root, { recursive: true, force: true });
    }
  });
});

describe('deleting an order', () => {
  it('writes one fallback exit of the net total for a paid order without postings', async () => {
    const w = await fresh();
    w.faults.fail(insertOf('finance'), 'disk full');
    const o = await paga(w);
    w.faults.clear();
    expect(await ledger(w, o.id)).toEqual([]);
    expect(await w.os.deletarOrdem(o.id)).toBe(true);
    expect((await ledger(w, o.id)).map((m) => [m.tipo, m.valor, m.categoria])).toEqual([['saida', 182.02, 'ESTORNO_OS']]);
  });

  it('writes nothing for an unpaid order', async () => {
    const w = await fresh();
    const o = await salva(w.os.criarOrdem(BASE));
    expect(await w.os.deletarOrdem(o!.id)).toBe(true);
    expect(await ledger(w, o!.id)).toEqual([]);
  });

  it('keeps the order when a mirror fails; a retry mirrors only what is still live', async () => {
    const w = await fresh();
    const o = await paga(w);
    let n = 0;
    w.faults.fail((cmd, args) => insertOf('finance')(cmd, args) && ++n === 2, 'disk full');
    expect(await w.os.deletarOrdem(o.id)).toBe(false);
    w.faults.clear();
    expect((await w.os.listarOrdensAsync()).map((x) => x.id)).toEqual([o.id]);
    expect(await w.os.deletarOrdem(o.id)).toBe(true);
    const movs = await ledger(w, o.id);
    expect(movs.filter((m) => m.origem_tipo === 'estorno').length).toBe(2);
    expect(net(movs)).toBe(0);
  });

  it('answers false to a second delete of the same order while the first runs, mirroring once', async () => {
    const w = await fresh();
    const o = await paga(w);
    expect(await Promise.all([w.os.deletarOrdem(o.id), w.os.deletarOrdem(o.id)])).toEqual([true, false]);
    expect((await ledger(w, o.id)).filter((m) => m.origem_tipo === 'estorno').length).toBe(2);
  });
});

describe('the unlock secrets', () => {
  it('never reach a log line, the console or the diagnostics ring on create, refusal, correction or delete', async () => {
    const w = await fresh();
    const diagnostics = await import('../diagnostics');
    const o = await paga(w);
    await salva(w.os.criarOrdem({ ...BASE, valorPecas: Number.NaN }));
    await salva(w.os.atualizarOrdem(o.id, { ...o, valorPecas: 70 }));
    await salva(w.os.atualizarOrdem(o.id, { ...o, equipamento: '' }));
    await w.os.deletarOrdem(o.id);
    const consoles = [console.error, console.warn, console.info].flatMap((f) => (f as unknown as { mock: { calls: unknown[][] } }).mock.calls);
    const hostLines = w.faults.calls.filter((c) => c.cmd === 'log|log').map((c) => c.args);
    const ring = diagnostics.getDiagLogs();
    const all = JSON.stringify([consoles, hostLines, ring]);
    expect(all.length).toBeGreaterThan(100);
    expect(all).not.toContain('segredo-7731');
    expect(all).not.toContain('0-4-8');
  });
});

describe('the form lists', () => {
  it.each([
    ['Samsung', 9],
    ['samsung', 0],
    ['LG', 0],
    ['', 0],
  ])('models of brand "%s": %i', async (marca, count) => {
    const { getModelosPorMarca } = await import('./lists');
    expect(getModelosPorMarca(marca).length).toBe(count);
  });
});
