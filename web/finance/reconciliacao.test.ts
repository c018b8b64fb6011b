// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, STORE, type SalesWorld } from '../test-support/sales-fixtures';
import type { Movimentacao } from '../ledger/types';

vi.setConfig({ testTimeout: 30_000 });

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

type Row = Record<string, unknown> & { id: string };
interface Planted {
  sales?: Row[];
  orders?: Row[];
  usados?: Row[];
  usados_vendas?: Row[];
  finance?: Row[];
}

// Rows go straight into the store before any collection loads, as a restored
// backup or an older version would leave them.
async function world(planted: Planted): Promise<SalesWorld> {
  const w = await freshSales();
  const db = await w.data.openStoreDatabase(STORE);
  for (const [table, rows] of Object.entries(planted)) {
    for (const row of rows as Row[]) {
      await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', [
        `${table}::${row.id}`,
        table,
        row.id,
        JSON.stringify({ storeId: STORE, ...row }),
        1,
      ]);
    }
  }
  return w;
}

const venda = (id: string, extra: Record<string, unknown> = {}): Row => ({
  id,
  data: '2026-03-02T12:00:00.000Z',
  vendedor: 'Ana',
  itens: [{ produtoId: 'p1', produtoNome: 'Capa', quantidade: 1, precoUnitario: 100, subtotal: 100 }],
  total: 100,
  total_final: 100,
  formaPagamento: 'dinheiro',
  numero_venda: id.slice(-4),
  status_pagamento: 'pago',
  ...extra,
});

let seq = 0;
const mov = (origemId: string, extra: Record<string, unknown> = {}): Row => ({
  id: `m${String(++seq).padStart(3, '0')}`,
  tipo: 'venda',
  valor: 100,
  responsavel: 'Ana',
  descricao: 'Venda',
  data: '2026-03-02T12:00:00.000Z',
  origem_tipo: 'venda',
  origem_id: origemId,
  categoria: 'venda',
  ...extra,
});
const taxa = (origemId: string, valor: number, extra: Record<string, unknown> = {}) =>
  mov(origemId, { tipo: 'taxa_cartao', categoria: 'taxa_cartao', valor, ...extra });

const live = (ledger: Movimentacao[]) => {
  const refs = new Set(ledger.flatMap((m) => [...String(m.descricao ?? '').matchAll(/Ref:mov:([^\s)]+)/g)].map((x) => x[1])));
  return ledger.filter((m) => m.origem_tipo !== 'estorno' && !String(m.descricao).toUpperCase().includes('ESTORNO') && !refs.has(m.id));
};
const estornos = (ledger: Movimentacao[]) =>
  ledger.filter((m) => m.origem_tipo === 'estorno').map((m) => [m.tipo, m.valor, String(m.descricao).replace(/ \(Ref:mov:.*\)$/, '')]);

describe('reconciling the automatic postings', () => {
  it.each<[string, Planted, Record<string, unknown>, Array<[string, number, string]>, Array<[string, number]>]>([
    [
      'a sale posting and its fee whose sale was deleted without reversal are mirrored once as orphans',
      { finance: [mov('venda-x-gone'), taxa('venda-x-gone', 3)] },
      { orphanMovements: 2, repairedOrphans: 2 },
      [
        ['saida', 100, '🔄 Estorno - Lançamento órfão sem documento de origem (venda:venda-x-gone)'],
        ['entrada', 3, '🔄 Estorno - Lançamento órfão sem documento de origem (venda:venda-x-gone)'],
      ],
      [],
    ],
    [
      'three live postings of one sale: the two newer are mirrored as duplicates',
      {
        sales: [venda('v-0001')],
        finance: [
          mov('v-0001', { id: 'b', data: '2026-03-02T12:00:01.000Z' }),
          mov('v-0001', { id: 'a', data: '2026-03-02T12:00:00.000Z' }),
          mov('v-0001', { id: 'c', data: 'not a date' }),
        ],
      },
      { duplicateMovements: 2, repairedDuplicates: 2, valueMismatches: 0, missingVendas: 0, checkedVendas: 1 },
      [
        ['saida', 100, '🔄 Estorno - Duplicidade de venda #0001'],
        ['saida', 100, '🔄 Estorno - Duplicidade de venda #0001'],
      ],
      [['venda', 100]],
    ],
    [
      'a posting of 90.00 for a sale of 100.00 is mirrored naming both and posted again at 100',
      { sales: [venda('v-0002')], finance: [mov('v-0002', { valor: 90 })] },
      { valueMismatches: 1, repairedValueMismatches: 1, missingVendas: 1, repairedVendas: 1 },
      [['saida', 90, '🔄 Estorno - Venda #0002 corrigida - valor antigo R$ 90,00 / correto R$ 100,00']],
      [['venda', 100]],
    ],
    [
      'a difference of 0.009 (100.009 in doubles) is no wrong amount',
      { sales: [venda('v-0003', { total: 100.009, total_final: 100.009 })], finance: [mov('v-0003', { valor: 100 })] },
      { valueMismatches: 0, changed: false },
      [],
      [['venda', 100]],
    ],
    [
      'a difference of 0.01 is a wrong amount',
      { sales: [venda('v-0004', { total: 100.01, total_final: 100.01 })], finance: [mov('v-0004', { valor: 100 })] },
      { valueMismatches: 1, repairedVendas: 1 },
      [['saida', 100, '🔄 Estorno - Venda #0004 corrigida - valor antigo R$ 100,00 / correto R$ 100,01']],
      [['venda', 100.01]],
    ],
    [
      'a sale back to pendente has its sale and fee postings mirrored',
      {
        sales: [venda('v-0005', { status_pagamento: 'Pendente', formaPagamento: 'credito', taxa_cartao_valor: 4 })],
        finance: [mov('v-0005'), taxa('v-0005', 4)],
      },
      { staleTaxas: 2, repairedStaleTaxas: 2, missingVendas: 0 },
      [
        ['saida', 100, '🔄 Estorno - Venda #0005 não está paga'],
        ['entrada', 4, '🔄 Estorno - Venda #0005 não está paga'],
      ],
      [],
    ],
    [
      'a paid cash sale with a fee posting has the fee mirrored as stale',
      { sales: [venda('v-0006', { taxa_cartao_valor: 4 })], finance: [mov('v-0006'), taxa('v-0006', 4)] },
      { staleTaxas: 1, repairedStaleTaxas: 1, missingVendas: 0 },
      [['entrada', 4, '🔄 Estorno - Taxa indevida de venda sem cartão #0006']],
      [['venda', 100]],
    ],
    [
      'a card sale whose fee is missing gets it posted, and a wrong fee is corrected',
      {
        sales: [
          venda('v-0007', { formaPagamento: 'credito', taxa_cartao_valor: 4 }),
          venda('v-0008', { formaPagamento: 'debito', taxa_cartao_valor: 2 }),
        ],
        finance: [mov('v-0007'), mov('v-0008'), taxa('v-0008', 5)],
      },
      { missingVendas: 2, repairedVendas: 2, valueMismatches: 1 },
      [['entrada', 5, '🔄 Estorno - Taxa da venda #0008 corrigida - valor antigo R$ 5,00 / correto R$ 2,00']],
      [
        ['venda', 100],
        ['venda', 100],
        ['taxa_cartao', 4],
        ['taxa_cartao', 2],
      ],
    ],
    [
      'a paid sale of final total 0 without a posting is neither missing nor repaired',
      { sales: [venda('v-0009', { total: 0, total_final: 0, itens: [] })] },
      { missingVendas: 0, repairedVendas: 0, changed: false },
      [],
      [],
    ],
    [
      'a stored sale that fails the record check keeps its posting (no orphan)',
      { sales: [venda('v-0010', { formaPagamento: 'cheque' })], finance: [mov('v-0010')] },
      { orphanMovements: 0, checkedVendas: 0, changed: false },
      [],
      [['venda', 100]],
    ],
    [
      'a used-device sale whose device was deleted is skipped and its posting left alone',
      {
        usados_vendas: [{ id: 'uv-000001', usadoId: 'gone', valorVenda: 800, dataVenda: '2026-03-01' }],
        finance: [mov('uv-000001', { tipo: 'venda_usado', origem_tipo: 'venda_usado', categoria: 'venda_usado', valor: 700 })],
      },
      { skippedUsadosSemCadastro: 1, checkedUsados: 1, valueMismatches: 0, changed: false },
      [],
      [['venda_usado', 700]],
    ],
    [
      'a deleted used-device sale whose deletion wrote its own reversal is not taken out a second time',
      {
        finance: [
          mov('uv-000002', { tipo: 'venda_usado', origem_tipo: 'venda_usado', categoria: 'venda_usado', valor: 700 }),
          mov('uv-000002', { tipo: 'saida', origem_tipo: 'venda_usado', categoria: 'venda_usado', valor: 700, descricao: 'Estorno de Venda Usado' }),
        ],
      },
      { orphanMovements: 0, changed: false },
      [],
      [['venda_usado', 700]],
    ],
    [
      'a paid service order of 200 − 20 without posting is posted, an unpaid order (no status) is left alone',
      {
        orders: [
          {
            id: 'os-000001',
            numero: 'OS-0001',
            clienteId: 'c',
            clienteNome: 'M',
            equipamento: 'X',
            defeito: 'Y',
            status: 'concluida',
            dataAbertura: '2026-03-01',
            total_bruto: 200,
            desconto: 20,
            status_pagamento: 'pago',
          },
          {
            id: 'os-000002',
            numero: 'OS-0002',
            clienteId: 'c',
            clienteNome: 'M',
            equipamento: 'X',
            defeito: 'Y',
            status: 'aberta',
            dataAbertura: '2026-03-01',
            total_bruto: 50,
          },
        ],
        finance: [mov('os-000002', { tipo: 'servico', origem_tipo: 'ordem_servico', categoria: 'ordem_servico', valor: 50 })],
      },
      { checkedOrdens: 2, missingOrdens: 1, repairedOrdens: 1, staleTaxas: 1 },
      [['saida', 50, '🔄 Estorno - OS OS-0002 não está paga']],
      [['servico', 180]],
    ],
  ])('%s', async (_name, planted, expected, mirrors, liveAfter) => {
    const { finance } = await world(planted);
    const r = await finance.reconciliarEspelhosFinanceiros();
    expect(r).toMatchObject(expected);
    const ledger = await finance.listarMovimentacoesAsync();
    expect(estornos(ledger)).toEqual(mirrors);
    expect(live(ledger).map((m) => [m.tipo, m.valor])).toEqual(liveAfter);
    // a second run finds nothing more to do
    const again = await finance.reconciliarEspelhosFinanceiros();
    expect(again.changed).toBe(false);
    // and the audit agrees the ledger now follows the rule (skipped used sales aside)
    const audit = await finance.auditarIntegridadeFinanceira();
    expect(audit.panelFinanceFluxConsistent).toBe(true);
  });

  it('answers two overlapping calls with one result object, writes each mirror once and fires the events once, storage first', async () => {
    const { finance } = await world({ finance: [mov('venda-gone-1'), mov('venda-gone-2')] });
    const seen: string[] = [];
    window.addEventListener('storage', (e) => {
      if ((e as StorageEvent).key === 'kestrova-financeiro-reconciled') seen.push('storage');
    });
    window.addEventListener('kestrova-financeiro-reconciled', (e) => seen.push(`window:${(e as CustomEvent).detail.repairedOrphans}`));
    const [a, b] = await Promise.all([finance.reconciliarEspelhosFinanceiros('backup-restore'), finance.reconciliarEspelhosFinanceiros()]);
    expect(a).toBe(b);
    expect(a.repairedOrphans).toBe(2);
    expect(estornos(await finance.listarMovimentacoesAsync())).toHaveLength(2);
    expect(seen).toEqual(['storage', 'window:2']);
    seen.length = 0;
    expect((await finance.reconciliarEspelhosFinanceiros()).changed).toBe(false);
    expect(seen).toEqual([]);
  });

  it('frees the slot after a failed run and rejects, keeping what was written', async () => {
    const { finance, data } = await world({ finance: [mov('venda-gone-3')] });
    const spy = vi.spyOn(data.usadosRepo, 'listAsync').mockRejectedValueOnce(new Error('boom'));
    await expect(finance.reconciliarEspelhosFinanceiros()).rejects.toThrow('boom');
    spy.mockRestore();
    expect((await finance.reconciliarEspelhosFinanceiros()).repairedOrphans).toBe(1);
  });

  it('counts a mirror whose write fails as found but not repaired', async () => {
    const { finance, faults } = await world({ finance: [mov('venda-gone-4')] });
    await finance.listarMovimentacoesAsync();
    faults.fail((cmd, args) => cmd === 'sql|execute' && String(args.query).startsWith('INSERT INTO records'), 'disk full', 1);
    const r = await finance.reconciliarEspelhosFinanceiros();
    expect(r).toMatchObject({ orphanMovements: 1, repairedOrphans: 0, changed: false });
  });
});

describe('auditing the ledger', () => {
  it('lists each fault once by kind without writing anything', async () => {
    const planted: Planted = {
      sales: [
        venda('v-0101'),
        venda('v-0102', { total: 100, total_final: 100 }),
        venda('v-0103', { status_pagamento: 'pendente' }),
        venda('v-0104', { formaPagamento: 'credito', taxa_cartao_valor: 4 }),
        venda('v-0105', { taxa_cartao_valor: 4 }),
      ],
      usados: [{ id: 'u1', titulo: 'iPhone', valorCompra: 500, status: 'vendido' }],
      usados_vendas: [{ id: 'uv-000101', usadoId: 'u1', valorVenda: 800, dataVenda: '2026-03-01' }],
      finance: [
        mov('v-0101', { id: 'dup-late', data: '2026-03-02T13:00:00.000Z' }),
        mov('v-0101', { id: 'dup-early', data: '2026-03-02T11:00:00.000Z' }),
        mov('v-0102', { id: 'wrong', valor: 90 }),
        mov('v-0103', { id: 'unpaid' }),
        mov('v-0104', { id: 'v104' }),
        mov('v-0105', { id: 'v105' }),
        taxa('v-0105', 4, { id: 'stale-fee' }),
        mov('v-gone', { id: 'orphan-v' }),
        mov('os-gone', { id: 'orphan-os', tipo: 'servico', origem_tipo: 'ordem_servico', categoria: 'ordem_servico' }),
      ],
    };
    const { finance } = await world(planted);
    const before = (await finance.listarMovimentacoesAsync()).length;
    const audit = await finance.auditarIntegridadeFinanceira();
    expect(audit.ids).toEqual({
      missingVendaIds: ['v-0104'],
      missingOrdemIds: [],
      missingUsadoIds: ['uv-000101'],
      duplicateMovementIds: ['dup-late'],
      orphanVendaMovementIds: ['orphan-v'],
      orphanOrdemMovementIds: ['orphan-os'],
      orphanUsadoMovementIds: [],
      staleTaxaMovementIds: ['unpaid', 'stale-fee'],
      valueMismatchMovementIds: ['wrong'],
    });
    expect(audit).toMatchObject({
      paidVendasChecked: 4,
      usedSalesChecked: 1,
      totalRelevantMovements: 9,
      duplicateAutomaticMovements: 1,
      panelFinanceFluxConsistent: false,
    });
    expect(Number.isNaN(Date.parse(audit.checkedAt))).toBe(false);
    expect(await finance.listarMovimentacoesAsync()).toHaveLength(before);
  });

  it('reports a ledger of only duplicates and orphans consistent after conferirFinanceiro', async () => {
    const { finance } = await world({
      sales: [venda('v-0201')],
      finance: [mov('v-0201'), mov('v-0201', { data: '2026-03-03T00:00:00.000Z' }), mov('v-gone-2')],
    });
    const { reconcile, report } = await finance.conferirFinanceiro();
    expect(reconcile).toMatchObject({ duplicateMovements: 1, orphanMovements: 1, changed: true });
    expect(report.panelFinanceFluxConsistent).toBe(true);
  });
});
