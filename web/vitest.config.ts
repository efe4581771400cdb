import { defineConfig } from 'vitest/config';

const webDir = import.meta.dirname;

export default defineConfig({
  define: {
    APP_VERSION: JSON.stringify('0.7.0'),
    BUILD_COMMIT: JSON.stringify('test'),
    BUILD_TIME: JSON.stringify('2026-01-01T00:00:00.000Z'),
  },
  test: {
    root: webDir,
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['dist/**', 'node_modules/**'],
    environment: 'jsdom',
    // The first test of a file pays for rendering a whole dialog; on a loaded two-core machine that alone
    // passed Vitest's 5 s default.
    testTimeout: 30_000,
  },
});
