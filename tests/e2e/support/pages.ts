// The test pages of tests/e2e/pages, built as the client ships: Vitest runs with NODE_ENV "test", which
// would make Vite build React's development version, where StrictMode mounts every screen twice and
// each of its calls goes out twice.
import { resolve } from 'node:path';
import { build } from 'vite';

export async function buildTestPages(outDir: string): Promise<void> {
  const previous = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  try {
    await build({ configFile: resolve(import.meta.dirname, '../pages/vite.config.ts'), build: { outDir } });
  } finally {
    process.env.NODE_ENV = previous;
  }
}
