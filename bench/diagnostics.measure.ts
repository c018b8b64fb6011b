// See diagnostics.config.mts. Records go into the store's table as plain rows
// before anything loads; each figure is the median of several runs.
import { test, vi } from 'vitest';
import { freshSales, STORE } from '../web/test-support/sales-fixtures';

const SIZES = String(process.env.KESTROVA_BENCH_RECORDS ?? '10000,100000')
  .split(',')
  .map(Number);

function median(xs: number[]): number {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)]!;
}

async function timeAsync(label: string, fn: () => Promise<unknown> | unknown, runs = 3): Promise<void> {
  const xs: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const t = performance.now();
    await fn();
    xs.push(performance.now() - t);
  }
  console.log(`${label.padEnd(52)} ${median(xs).toFixed(1).padStart(9)} ms  (worst ${Math.max(...xs).toFixed(1)})`);
}

for (const RECORDS of SIZES) {
  test(`diagnostics figures at ${RECORDS} sales`, async () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const w = await freshSales();
    const db = await w.data.openStoreDatabase(STORE);
    const orders = Math.round(RECORDS / 10);
    await db.execute('BEGIN');
    for (let i = 0; i < RECORDS; i += 1) {
      const id = `venda-${String(i).padStart(7, '0')}`;
      const row = { id, data: new Date(Date.now() - i * 60_000).toISOString(), itens: [], total: 50, status_pagamento: i % 50 ? 'pago' : 'pendente', storeId: STORE };
      await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', [`sales::${id}`, 'sales', id, JSON.stringify(row), 1]);
    }
    for (let i = 0; i < orders; i += 1) {
      const id = `os-${String(i).padStart(7, '0')}`;
      const produto = { id: `p-${i}`, nome: `Produto ${i}`, preco: 10, estoque: i % 20, ativo: true, storeId: STORE };
      await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', [`orders::${id}`, 'orders', id, JSON.stringify({ id, status: i % 3 ? 'concluida' : 'aberta', storeId: STORE }), 1]);
      await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', [`products::p-${i}`, 'products', `p-${i}`, JSON.stringify(produto), 1]);
    }
    await db.execute('COMMIT');

    const diag = await import('../web/diagnostics');
    console.log(`\n${RECORDS} sales, ${orders} orders, ${orders} products`);
    await timeAsync('getPersistenceInfo (integrity check and counts)', () => diag.getPersistenceInfo());
    let snapshot = await diag.collectDiagnosticSnapshot();
    await timeAsync('collectDiagnosticSnapshot + buildHealthReport', async () => {
      snapshot = await diag.collectDiagnosticSnapshot();
      diag.buildHealthReport(snapshot);
    });
    const pack = await import('../web/diagnostics/support-pack');
    let size = 0;
    await timeAsync('support pack entries + ZIP (level 6)', async () => {
      const { entries } = await pack.buildSupportPackEntries();
      size = pack.zipSupportPack(entries).length;
    });
    console.log(`${'support pack size'.padEnd(52)} ${String(size).padStart(9)} bytes`);

    await w.sales.listarVendasAsync();
    await w.sales.listarProdutosAsync();
    const so = await import('../web/service-orders');
    await so.listarOrdensAsync();
    const attention = await import('../web/shell/attention');
    const noBackup = { alert: { daysSinceBackup: 0, showAlert: false, lastBackupMs: 0, message: '' }, runtime: {} };
    attention.computeAttentionSummary(new Date(), noBackup);
    await timeAsync('one attention summary (loaded collections)', () => attention.computeAttentionSummary(new Date(), noBackup), 7);
  });
}
