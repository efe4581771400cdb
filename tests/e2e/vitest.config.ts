import { defineConfig } from 'vitest/config';

// Browser flows: real Chromium, real zelko-server, the built web client. Files run in parallel,
// each with its own server on a free port and its own data folder.
export default defineConfig({
  test: {
    root: import.meta.dirname,
    include: ['**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    maxWorkers: 4,
    // Under a full test run the machine is busy: give the page time before calling a check failed.
    expect: { poll: { timeout: 15_000, interval: 50 } },
  },
});
