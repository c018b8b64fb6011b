// The offline update package in the real window. Not a test: it prints
// figures and fails nothing; CTest never runs it.
//   cmake --build <build dir> --target bench-update-package
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import e2e from '../e2e/vitest.config.ts';

const here = dirname(fileURLToPath(import.meta.url));

export default {
  root: here,
  resolve: { alias: { ...e2e.resolve.alias, fflate: join(here, '..', 'web', 'node_modules', 'fflate') } },
  test: {
    ...e2e.test,
    include: ['update-package.measure.ts'],
    globalSetup: [join(here, '..', 'e2e', 'harness', 'global-setup.ts')],
    testTimeout: 900_000,
  },
};
