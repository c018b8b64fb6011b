import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**'],
    environment: 'node',
    setupFiles: ['./test-support/setup.ts'],
    env: { TZ: 'America/Sao_Paulo' },
    // Real SQLite and PBKDF2 under a loaded 2-core machine (CTest runs the
    // suites side by side) can take several seconds per test; the default
    // 5 s turns that slowness into false failures.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
