import { defineConfig } from 'vitest/config';

// Browser flows: real Chromium, real zelko-server, the built web client. Files run in parallel,
// each with its own server on a free port and its own data folder.
export default defineConfig({
  test: {
    root: import.meta.dirname,
    include: ['**/*.e2e.ts'],
    environment: 'node',
    // Deadlines, not waits: a flow that signs in several accounts (an argon2id hash each) can take
    // a minute on a busy two-core machine.
    testTimeout: 180_000,
    hookTimeout: 180_000,
    maxWorkers: 4,
    // Under a full test run the machine is busy: give the page time before calling a check failed.
    expect: { poll: { timeout: 30_000, interval: 50 } },
  },
});
