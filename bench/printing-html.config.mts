// Figures of the HTML documents: buildDocumentHtml for a 100-item sale on
// 80 mm and A4 and for a service order with long terms (aim ≤ 5 ms). Not a
// test: it prints median and worst and fails nothing; CTest never runs it.
//   node web/node_modules/vitest/vitest.mjs run --config bench/printing-html.config.mts
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, '..', 'web');

export default {
  root: web,
  test: {
    dir: here,
    include: ['printing-html.measure.ts'],
    environment: 'jsdom',
    setupFiles: [join(web, 'test-support', 'setup.ts')],
    env: { TZ: 'America/Sao_Paulo' },
    testTimeout: 900_000,
    hookTimeout: 120_000,
  },
};
