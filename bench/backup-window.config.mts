// Backups in the real window over a seeded store of 10,000 and 100,000 records:
// the close-time .json.gz backup and a restore through the page (rescue copy timed apart). Not a
// test: it prints figures and fails nothing; CTest never runs it.
//   cmake --build <build dir> --target bench-backup-window
// or, with KESTROVA_PDV_BINARY pointing at the program:
//   node web/node_modules/vitest/vitest.mjs run --config bench/backup-window.config.mts
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import e2e from '../e2e/vitest.config.ts';

const here = dirname(fileURLToPath(import.meta.url));

export default {
  root: here,
  resolve: e2e.resolve,
  test: {
    ...e2e.test,
    include: ['backup-window.measure.ts'],
    globalSetup: [join(here, '..', 'e2e', 'harness', 'global-setup.ts')],
    testTimeout: 1_800_000,
  },
};
