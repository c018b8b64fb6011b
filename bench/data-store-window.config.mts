// A collection's load in the real window, old path against the host's bulk
// read, over a store seeded with 10,000 and 100,000 encrypted products; and a
// shop at 10^3 and 10^5 sales and postings (KESTROVA_BENCH_SHOP_SIZES, up to
// 10^6; the native sealer build/bench/seal_rows must be built): the index
// move, the sign-in, the pages, a sale, the pickers, memory (`-t 'a shop'`
// for those alone). Not a test: it prints figures and fails nothing; CTest
// never runs it.
//   cmake --build <build dir> --target bench-data-store-window
// or, with KESTROVA_PDV_BINARY pointing at the program:
//   node web/node_modules/vitest/vitest.mjs run --config bench/data-store-window.config.mts
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import e2e from '../e2e/vitest.config.ts';

const here = dirname(fileURLToPath(import.meta.url));

export default {
  root: here,
  resolve: e2e.resolve,
  test: {
    ...e2e.test,
    include: ['data-store-window.measure.ts'],
    globalSetup: [join(here, '..', 'e2e', 'harness', 'global-setup.ts')],
    // A 10^6 store takes minutes to seed and move before its first figure.
    testTimeout: 14_400_000,
  },
};
