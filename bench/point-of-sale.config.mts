// Figures of the point-of-sale pieces with their collections already loaded
// (the loads are the data-store benchmark's figures): a customer search
// keystroke to the filtered list and its first page, a product picker query
// (8 options), a sales search with the first page of 8 cards rendered, and a
// card-fee lookup, at 10,000 and 100,000 records. Not a test: it prints figures and fails
// nothing; CTest never runs it.
//   node web/node_modules/vitest/vitest.mjs run --config bench/point-of-sale.config.mts
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, '..', 'web');

export default {
  root: web,
  // The card render imports React from here, outside web/: the same copy the page uses.
  resolve: {
    alias: [
      { find: /^react$/, replacement: join(web, 'node_modules', 'react', 'index.js') },
      { find: /^react-dom\/server$/, replacement: join(web, 'node_modules', 'react-dom', 'server.node.js') },
    ],
  },
  test: {
    dir: here,
    include: ['point-of-sale.measure.ts'],
    environment: 'jsdom',
    setupFiles: [join(web, 'test-support', 'setup.ts')],
    env: { TZ: 'America/Sao_Paulo' },
    testTimeout: 600_000,
    hookTimeout: 120_000,
  },
};
