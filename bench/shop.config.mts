// Figures of the used-device and customer-order pieces with their rows at
// hand (the loads are the data-store benchmark's figures): the purchase
// page's counts, a stock search keystroke to its first page of 8, the buyer
// options sorted once per load, the sales list's first page, the orders
// filter and counts, the deletion's reversal look-up over the ledger, and one
// 10 MiB photo through the file bridge, at 10,000 and 100,000 records. Not a
// test: it prints figures and fails nothing; CTest never runs it.
//   node web/node_modules/vitest/vitest.mjs run --config bench/shop.config.mts
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, '..', 'web');

export default {
  root: web,
  test: {
    dir: here,
    include: ['shop.measure.ts'],
    environment: 'jsdom',
    setupFiles: [join(web, 'test-support', 'setup.ts')],
    env: { TZ: 'America/Sao_Paulo' },
    testTimeout: 600_000,
    hookTimeout: 120_000,
  },
};
