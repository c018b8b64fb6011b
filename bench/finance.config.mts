// Figures of the finance computations with the collections loaded: at 10,000
// and 100,000 ledger entries (10,000 sales), the summary, the dashboard's
// figures and series, the reports' rows, a cash-flow filter to its first
// page of 8, the CSV, the audit and a reconciliation of a consistent
// ledger. Not a test: it prints figures and fails nothing; CTest never runs it.
//   node web/node_modules/vitest/vitest.mjs run --config bench/finance.config.mts
// Sizes: KESTROVA_BENCH_SALES, KESTROVA_BENCH_ENTRIES (comma-separated).
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, '..', 'web');

export default {
  root: web,
  test: {
    dir: here,
    include: ['finance.measure.ts'],
    environment: process.env.KESTROVA_BENCH_ENV ?? 'jsdom',
    setupFiles: [join(web, 'test-support', 'setup.ts')],
    env: { TZ: 'America/Sao_Paulo' },
    testTimeout: 1_800_000,
    hookTimeout: 120_000,
  },
};
