import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**'],
    environment: 'node',
    setupFiles: ['./test-support/setup.ts'],
    env: { TZ: 'America/Sao_Paulo' },
  },
});
