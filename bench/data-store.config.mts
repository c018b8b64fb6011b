// Figures of the local data store over the Node double of the host (real
// SQLite files, real Web Crypto): how long a collection takes to be ready and
// what one verified write costs at 10,000 and 100,000 records. Not a test: it
// prints figures and fails nothing; CTest never runs it.
//   node web/node_modules/vitest/vitest.mjs run --config bench/data-store.config.mts
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, '..', 'web');

export default {
  root: web,
  test: {
    dir: here,
    include: ['data-store.measure.ts'],
    environment: process.env.KESTROVA_BENCH_ENV ?? 'jsdom',
    setupFiles: [join(web, 'test-support', 'setup.ts')],
    env: { TZ: 'America/Sao_Paulo' },
    testTimeout: 900_000,
    hookTimeout: 120_000,
  },
};
