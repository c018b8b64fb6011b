// See finance.config.mts. Rows go into the store's table as plain records
// before the collections load; each figure is the median of several runs.
import { test, vi } from 'vitest';
import { freshSales, STORE } from '../web/test-support/sales-fixtures';
import * as ref from '../web/test-support/finance-reference';

const SALES = Number(process.env.KESTROVA_BENCH_SALES ?? 10_000);
const SIZES = String(process.env.KESTROVA_BENCH_ENTRIES ?? '10000,100000')
  .split(',')
  .map(Number);
const T_END = Date.now();

function median(xs: number[]): number {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

function time(label: string, fn: () => unknown, runs = 5): void {
  const xs: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const t = performance.now();
    fn();
    xs.push(performance.now() - t);
  }
  console.log(`${label.padEnd(44)} ${median(xs).toFixed(1).padStart(9)} ms`);
}

async function timeAsync(label: string, fn: () => Promise<unknown>, runs = 3): Promise<void> {
  const xs: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const t = performance.now();
    await fn();
    xs.push(performance.now() - t);
  }
  console.log(`${label.padEnd(44)} ${median(xs).toFixed(1).padStart(9)} ms`);
}

for (const ENTRIES of SIZES) {
  test(`finance figures at ${ENTRIES} ledger entries and ${SALES} sales`, async () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const w = await freshSales();
    const db = await w.data.openStoreDatabase(STORE);
    const span = 60 * 86_400_000;
    await db.execute('BEGIN');
    for (let i = 0; i < SALES; i += 1) {
      const id = `venda-${String(i).padStart(7, '0')}`;
      const row = { id, data: new Date(T_END - (i * span) / SALES).toISOString(), vendedor: 'Ana', itens: [], total: 50, total_final: 50, formaPagamento: 'dinheiro', status_pagamento: 'pago', storeId: STORE };
      await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', [`sales::${id}`, 'sales', id, JSON.stringify(row), 1]);
    }
    for (let i = 0; i < ENTRIES; i += 1) {
      const id = `mov-${String(i).padStart(7, '0')}`;
      const data = new Date(T_END - (i * span) / ENTRIES).toISOString();
      const row =
        i < SALES
          ? { id, tipo: 'venda', valor: 50, responsavel: 'Ana', data, descricao: `Venda #${i}`, origem_tipo: 'venda', origem_id: `venda-${String(i).padStart(7, '0')}`, categoria: 'venda', forma_pagamento: 'dinheiro', storeId: STORE }
          : { id, tipo: i % 3 ? 'entrada' : 'gasto', valor: 10 + (i % 7), responsavel: 'Ana', data, descricao: `Lançamento ${i}`, origem_tipo: 'manual', categoria: 'Caixa', storeId: STORE };
      await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', [`finance::${id}`, 'finance', id, JSON.stringify(row), 1]);
    }
    await db.execute('COMMIT');

    const f = w.finance;
    const fluxo = await import('../web/finance/fluxo');
    const painel = await import('../web/finance/painel');
    const rel = await import('../web/finance/relatorios');
    const ledger = await f.listarMovimentacoesAsync();
    await w.sales.listarVendasAsync();
    console.log(`\n${ledger.length} entries, ${SALES} sales`);
    time('summary (calcularResumoFinanceiro)', () => f.calcularResumoFinanceiro(ledger));
    time('dashboard figures and series (month)', () => ref.figurasPainel(ledger, [], [], painel.janelaPainel('month')));
    time('reports daily rows', () => rel.linhasDiarias(ledger, STORE));
    time('cash-flow filter to its first page of 8', () => {
      const j = fluxo.janelaFluxo('30d');
      const list = ref.ordenarRecentes(fluxo.filtrarFluxo(ledger.filter((m) => ref.naJanela(m, j)), { tipo: 'todos', busca: 'venda', origem: 'todos', pagamento: 'todos' }));
      ref.totaisFluxo(ledger, j);
      return list.slice(0, 8);
    });
    time('CSV of the whole ledger', () => fluxo.gerarCsvFluxo(ledger));
    await timeAsync('audit (auditarIntegridadeFinanceira)', () => f.auditarIntegridadeFinanceira());
    await timeAsync('reconciliation of a consistent ledger', () => f.reconciliarEspelhosFinanceiros('bench'), 1);
  });
}
