import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import { iconSubsetPlugin } from '../../../web/theme/iconSubset.ts';

// A test-only page that shows the core components, built over a copy of the production client
// (web/dist as the public folder) so the viewer's renderer page sits beside it.
const here = import.meta.dirname;
const repo = resolve(here, '../../..');

export default defineConfig({
  root: here,
  publicDir: resolve(repo, 'web/dist'),
  base: '/',
  plugins: [iconSubsetPlugin(resolve(repo, 'web'))],
  logLevel: 'warn',
  define: {
    APP_VERSION: JSON.stringify('0.7.0'),
    BUILD_COMMIT: JSON.stringify('e2e'),
    BUILD_TIME: JSON.stringify('2026-01-01T00:00:00.000Z'),
  },
  build: {
    outDir: resolve(repo, 'build/e2e-pages'),
    emptyOutDir: true,
    chunkSizeWarningLimit: 4000,
    rollupOptions: { input: { e2e: resolve(here, 'e2e.html') } },
  },
});
