// Figures of receipt printing: building the ESC/POS bytes of a 100-item sale
// and of a service order with long terms (aim ≤ 2 ms each), and loading one
// sale's document among 100,000 loaded sales (aim ≤ 50 ms), over the Node
// double (real SQLite). Not a test: it prints median and worst and fails
// nothing; CTest never runs it.
//   node web/node_modules/vitest/vitest.mjs run --config bench/printing.config.mts
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, '..', 'web');

export default {
  root: web,
  test: {
    dir: here,
    include: ['printing.measure.ts'],
    environment: 'jsdom',
    setupFiles: [join(web, 'test-support', 'setup.ts')],
    env: { TZ: 'America/Sao_Paulo' },
    testTimeout: 900_000,
    hookTimeout: 120_000,
  },
};
