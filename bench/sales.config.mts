// Figures of the sale service over the Node double of the host (real SQLite
// files, real Web Crypto): a store of 10,000 products, 100,000 sales and
// their ledger in the stored (encrypted) format; the loads of the three
// collections, 24 card sales from the criarVenda call to its resolution
// (every write verified), split by phase, and listarMovimentacoesAsync at
// 100,000 entries. Not a test: it prints figures and fails nothing; CTest
// never runs it.
//   node web/node_modules/vitest/vitest.mjs run --config bench/sales.config.mts
// Sizes: KESTROVA_BENCH_PRODUCTS, KESTROVA_BENCH_SALES, KESTROVA_BENCH_RUNS.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, '..', 'web');

export default {
  root: web,
  test: {
    dir: here,
    include: ['sales.measure.ts'],
    environment: process.env.KESTROVA_BENCH_ENV ?? 'jsdom',
    setupFiles: [join(web, 'test-support', 'setup.ts')],
    env: { TZ: 'America/Sao_Paulo' },
    testTimeout: 1_800_000,
    hookTimeout: 120_000,
  },
};
