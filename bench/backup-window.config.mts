// Backups in the real window over a shop's store of 10^3 and 10^5 sales and
// postings (KESTROVA_BENCH_SIZES; the native sealer build/bench/seal_rows must
// be built): the .json.gz backups, the ZIP export and the restores through the
// page, beside the sqlite3 .backup + gzip floor. Not a test: it prints figures
// and fails nothing; CTest never runs it.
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
    // A 10^6 store takes minutes to seed and move before its first figure.
    testTimeout: 14_400_000,
  },
};
