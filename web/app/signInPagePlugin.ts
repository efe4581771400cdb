// Build step: emits the sign-in page (signInPage.tsx) beside index.html. The client's modules are
// loaded in Node through a second Vite in server mode, with this build's constants (the version,
// the commit, the build time) so that the markup says what the client will render.
import { resolve } from 'node:path';
import { createServer, type Plugin } from 'vite';

// Style sheets mean nothing to markup rendered in Node.
const noStyleSheets: Plugin = {
  name: 'zelko-no-style-sheets',
  enforce: 'pre',
  resolveId(id) {
    return /\.css$/.test(id) ? '\0zelko-empty.css' : null;
  },
  load(id) {
    return id === '\0zelko-empty.css' ? '' : null;
  },
};

export function signInPagePlugin(webDir: string): Plugin {
  let define: Record<string, unknown> = {};
  return {
    name: 'zelko-sign-in-page',
    apply: 'build',
    // After Vite's own step has written the pages' tags.
    enforce: 'post',
    configResolved(config) {
      define = config.define ?? {};
    },
    async generateBundle(_options, bundle) {
      const index = bundle['index.html'];
      if (!index || index.type !== 'asset') return;
      const vite = await createServer({
        configFile: false,
        root: webDir,
        logLevel: 'error',
        define,
        plugins: [noStyleSheets],
        appType: 'custom',
        server: { middlewareMode: true, hmr: false, ws: false, watch: null },
        optimizeDeps: { noDiscovery: true, include: [] },
      });
      try {
        const page = (await vite.ssrLoadModule(resolve(webDir, 'app/signInPage.tsx'))) as typeof import('./signInPage');
        this.emitFile({ type: 'asset', fileName: page.SIGN_IN_PAGE, source: page.signInPage(String(index.source)) });
      } finally {
        await vite.close();
      }
    },
  };
}
