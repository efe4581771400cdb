import { defineConfig } from 'vitest/config';

// Page timings in headless Chromium against the real server; run by hand, never by the tests or CI:
//   npx vitest run --config bench/page/vitest.config.ts
export default defineConfig({
  test: {
    root: import.meta.dirname,
    include: ['**/*.page-bench.ts'],
    environment: 'node',
    testTimeout: 300_000,
    hookTimeout: 60_000,
  },
});
