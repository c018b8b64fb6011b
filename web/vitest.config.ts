import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**'],
    // Node unless a file asks for jsdom on its first line (which files do,
    // and why: test-support/README.md).
    environment: 'node',
    setupFiles: ['./test-support/setup.ts'],
    env: { TZ: 'America/Sao_Paulo' },
    // At most four workers (CTest reserves four processors for this suite),
    // and never more than the processors this run may use: a 2-core machine,
    // or a run under taskset. `--maxWorkers` on the command line still wins.
    maxWorkers: Math.min(4, availableParallelism()),
    // Real SQLite and PBKDF2 under a loaded 2-core machine (CTest runs the
    // suites side by side) can take several seconds per test; the default
    // 5 s turns that slowness into false failures.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
