// What the host keeps after repeated bulk reads of a large collection, in
// the real window. Not a test: it prints figures and fails nothing; CTest
// never runs it.
//   cmake --build <build dir> --target bench-bulk-read-memory
// or, with KESTROVA_PDV_BINARY pointing at the program:
//   node web/node_modules/vitest/vitest.mjs run --config bench/bulk-read-memory.config.mts
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import e2e from '../e2e/vitest.config.ts';

const here = dirname(fileURLToPath(import.meta.url));

export default {
  root: here,
  resolve: e2e.resolve,
  test: {
    ...e2e.test,
    include: ['bulk-read-memory.measure.ts'],
    globalSetup: [join(here, '..', 'e2e', 'harness', 'global-setup.ts')],
    testTimeout: 1_800_000,
  },
};
