// Figures of the service-order list and service over the Node double of the
// host (real SQLite files, real Web Crypto): a store of 10^4 and 10^5 orders
// and a 10^5-entry ledger in the stored (encrypted) format; a search
// keystroke to the first 8 cards, ordenarOrdens, criarOrdem saved concluded
// on credit, and a correcting atualizarOrdem (every write verified). Not a
// test: it prints figures and fails nothing; CTest never runs it.
//   node web/node_modules/vitest/vitest.mjs run --config bench/service-orders.config.mts
// Sizes: KESTROVA_BENCH_ORDERS (comma-separated), KESTROVA_BENCH_LEDGER, KESTROVA_BENCH_RUNS.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, '..', 'web');

export default {
  root: web,
  test: {
    dir: here,
    include: ['service-orders.measure.ts'],
    environment: process.env.KESTROVA_BENCH_ENV ?? 'jsdom',
    setupFiles: [join(web, 'test-support', 'setup.ts')],
    env: { TZ: 'America/Sao_Paulo' },
    testTimeout: 1_800_000,
    hookTimeout: 120_000,
  },
};
