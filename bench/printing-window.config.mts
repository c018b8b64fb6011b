// Printing figures of the real program in its window, measured through the
// end-to-end harness. Not a test: it prints figures and fails nothing; CTest
// never runs it.
//   cmake --build <build dir> --target bench-printing-window
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import e2e from '../e2e/vitest.config.ts';

const here = dirname(fileURLToPath(import.meta.url));

export default {
  root: here,
  resolve: e2e.resolve,
  test: {
    ...e2e.test,
    include: ['printing-window.measure.ts'],
    globalSetup: [join(here, '..', 'e2e', 'harness', 'global-setup.ts')],
    testTimeout: 900_000,
  },
};
