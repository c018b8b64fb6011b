// Figures of diagnostics over the Node double of the host (real SQLite files)
// at 10,000 and 100,000 records: getPersistenceInfo (integrity check and
// counts), a snapshot with its health report, the support pack (time and
// size), the core preload with and without the persistence snapshot hook,
// and one attention summary over the loaded sales, orders and products. Not
// a test: it prints figures and fails nothing; CTest never runs it.
//   node web/node_modules/vitest/vitest.mjs run --config bench/diagnostics.config.mts
// Sizes: KESTROVA_BENCH_RECORDS (comma-separated).
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, '..', 'web');

export default {
  root: web,
  test: {
    dir: here,
    include: ['diagnostics.measure.ts'],
    environment: process.env.KESTROVA_BENCH_ENV ?? 'jsdom',
    setupFiles: [join(web, 'test-support', 'setup.ts')],
    env: { TZ: 'America/Sao_Paulo' },
    testTimeout: 1_800_000,
    hookTimeout: 120_000,
  },
};
