import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**'],
    environment: 'node',
    setupFiles: ['./test-support/setup.ts'],
    env: { TZ: 'America/Sao_Paulo' },
    // Password hashing and jsdom renders run at real speed; on a loaded machine
    // (make test runs the suites side by side) 5 s is not enough for them.
    // Speed is measured in bench/, never by a test's time limit.
    testTimeout: 20_000,
  },
});
