// The end-to-end suite: Node only, one test file at a time (they share one
// display), generous limits because each test starts the real program.
// The config imports nothing: the suite's packages live in web/node_modules,
// which module resolution from this folder would not find.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const modules = join(here, '..', 'web', 'node_modules');

export default {
  root: here,
  resolve: {
    alias: {
      webdriver: join(modules, 'webdriver'),
      vitest: join(modules, 'vitest'),
      'better-sqlite3': join(modules, 'better-sqlite3'),
      fflate: join(modules, 'fflate'),
    },
  },
  test: {
    include: ['tests/**/*.e2e.ts'],
    environment: 'node',
    globalSetup: ['harness/global-setup.ts'],
    fileParallelism: false,
    testTimeout: 120_000,
    hookTimeout: 60_000,
    teardownTimeout: 30_000,
    env: { TZ: 'America/Sao_Paulo', WDIO_LOG_LEVEL: 'silent' },
  },
};
