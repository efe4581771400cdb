import { execSync } from 'node:child_process';
import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import { isBarrel } from './app/bundling.ts';
import { libraryScriptPlugin } from './app/libraryScript.ts';
import { firstSheetPlugin } from './theme/firstSheet.ts';
import { fontPreloadPlugin } from './theme/fontPreload.ts';
import { iconSubsetPlugin } from './theme/iconSubset.ts';

const webDir = import.meta.dirname;

function shortCommit(): string {
  try {
    return execSync('git rev-parse --short HEAD', { cwd: webDir, stdio: ['ignore', 'pipe', 'ignore'] })
      .toString()
      .trim();
  } catch {
    return 'inconnu';
  }
}

// The pages live in web/public (pdf.html is the document viewer's renderer); files under web/public/static are copied as they are
// (brand images, favicon) so their addresses stay fixed.
export default defineConfig({
  root: resolve(webDir, 'public'),
  publicDir: resolve(webDir, 'public/static'),
  base: '/',
  plugins: [
    iconSubsetPlugin(webDir),
    fontPreloadPlugin(['index.html']),
    libraryScriptPlugin(resolve(webDir, '..'), ['index.html']),
    firstSheetPlugin('index.html'),
  ],
  define: {
    APP_VERSION: JSON.stringify('0.7.0'),
    BUILD_COMMIT: JSON.stringify(shortCommit()),
    BUILD_TIME: JSON.stringify(new Date().toISOString()),
  },
  server: { fs: { allow: [resolve(webDir, '..')] } },
  build: {
    outDir: resolve(webDir, 'dist'),
    emptyOutDir: true,
    chunkSizeWarningLimit: 2000,
    rollupOptions: {
      treeshake: { moduleSideEffects: (id: string) => !isBarrel(id) },
      input: {
        index: resolve(webDir, 'public/index.html'),
        splash: resolve(webDir, 'public/splash.html'),
        ticket: resolve(webDir, 'public/ticket.html'),
        pdf: resolve(webDir, 'public/pdf.html'),
      },
    },
  },
});
