// Build step: the libraries of the first screen (React, React DOM, the router, axios) go into one
// classic script that the page runs just before its module. Chromium keeps the compiled code of a
// classic script between visits and starts from it, while a module script is parsed and compiled
// again at every load, even from the browser's cache. The client's modules take those libraries
// from that script's global, through small modules that stand for the packages.
import { createRequire } from 'node:module';
import { rolldown } from 'rolldown';
import type { Plugin } from 'vite';

export const LIBRARY_GLOBAL = '__ZELKO_LIBS__';

// The packages (and entry points) the script holds; everything else stays in the client's chunks.
export const LIBRARIES = ['react', 'react/jsx-runtime', 'react-dom', 'react-dom/client', 'react-router-dom', 'axios'];

const SHIM_PREFIX = '\0zelko-lib:';
const SCRIPT_NAME = 'libs.js';

// The script's source: under each package's name, the exports the client's chunks use (so the
// bundler leaves the rest of the ES packages out).
export function libraryEntry(used: ReadonlyMap<string, ReadonlySet<string>>): string {
  const imports: string[] = [];
  const table: string[] = [];
  [...used].forEach(([lib, names], i) => {
    const sorted = [...names].sort();
    const bound = sorted.map((n, j) => (n === 'default' ? `default as l${i}_${j}` : `${n} as l${i}_${j}`));
    if (bound.length) imports.push(`import { ${bound.join(', ')} } from ${JSON.stringify(lib)};`);
    table.push(`${JSON.stringify(lib)}: { ${sorted.map((n, j) => `${JSON.stringify(n)}: l${i}_${j}`).join(', ')} }`);
  });
  return `${imports.join('\n')}\nglobalThis.${LIBRARY_GLOBAL} = { ${table.join(', ')} };\n`;
}

// The module that stands for a package: its default and named exports, read from the global.
export function libraryShim(library: string, names: readonly string[]): string {
  // Export names may be reserved words (axios's `delete`): each is read into a local of its own.
  const named = names.filter((n) => n !== 'default' && n !== '__esModule' && /^[A-Za-z_$][\w$]*$/.test(n));
  const lines = [`const lib = globalThis.${LIBRARY_GLOBAL}[${JSON.stringify(library)}];`, 'export default lib.default;'];
  named.forEach((n, i) => lines.push(`const e${i} = lib[${JSON.stringify(n)}];`));
  if (named.length > 0) lines.push(`export { ${named.map((n, i) => `e${i} as ${n}`).join(', ')} };`);
  return lines.join('\n') + '\n';
}

// The names a package exports, as Node sees them. A name the client imports and the list lacks
// fails the build (a missing export), never the page.
function exportedNames(library: string, root: string): string[] {
  const required = createRequire(root + '/')(library) as object;
  const names = new Set(Object.keys(required));
  // axios's CommonJS export is its instance: its request methods are no named exports.
  for (let o: object | null = required; o && o !== Function.prototype && o !== Object.prototype; o = Object.getPrototypeOf(o)) {
    for (const n of Object.getOwnPropertyNames(o)) if (!['length', 'name', 'prototype', 'arguments', 'caller'].includes(n)) names.add(n);
  }
  return [...names].sort();
}

async function bundleLibraries(root: string, used: ReadonlyMap<string, ReadonlySet<string>>): Promise<string> {
  const entryId = '\0zelko-libs-entry';
  const build = await rolldown({
    input: entryId,
    cwd: root,
    platform: 'browser',
    plugins: [
      {
        name: 'zelko-libs-entry',
        resolveId: (id) => (id === entryId ? id : null),
        load: (id) => (id === entryId ? libraryEntry(used) : null),
      },
    ],
    transform: { define: { 'process.env.NODE_ENV': JSON.stringify('production') } },
  });
  try {
    const { output } = await build.generate({ format: 'iife', minify: true });
    return output[0].code;
  } finally {
    await build.close();
  }
}

// `pages`: the pages that run the client; a page left out whose code reaches a library fails the build.
export function libraryScriptPlugin(root: string, pages: readonly string[], libraries: readonly string[] = LIBRARIES): Plugin {
  return {
    name: 'zelko-library-script',
    apply: 'build',
    // Before Vite's own resolver, which would take the packages from node_modules.
    enforce: 'pre',
    resolveId(id) {
      return libraries.includes(id) ? SHIM_PREFIX + id : null;
    },
    load(id) {
      if (!id.startsWith(SHIM_PREFIX)) return null;
      const library = id.slice(SHIM_PREFIX.length);
      return libraryShim(library, exportedNames(library, root));
    },
    async generateBundle(_options, bundle) {
      // The exports of each package that some chunk of the client still uses once tree-shaken.
      const used = new Map(libraries.map((lib) => [lib, new Set<string>()]));
      for (const chunk of Object.values(bundle)) {
        if (chunk.type !== 'chunk') continue;
        for (const [id, module] of Object.entries(chunk.modules)) {
          if (id.startsWith(SHIM_PREFIX)) for (const n of module.renderedExports) used.get(id.slice(SHIM_PREFIX.length))?.add(n);
        }
      }
      this.emitFile({ type: 'asset', name: SCRIPT_NAME, source: await bundleLibraries(root, used) });
      for (const chunk of Object.values(bundle)) {
        if (chunk.type !== 'chunk' || !chunk.isEntry || !chunk.facadeModuleId) continue;
        const page = chunk.facadeModuleId.replace(/\?.*$/, '');
        if (!page.endsWith('.html') || pages.some((p) => page.endsWith('/' + p))) continue;
        if (reachesLibrary(chunk.fileName, bundle)) {
          this.error(`${page} uses a library of ${SCRIPT_NAME} without loading it: add the page to libraryScriptPlugin`);
        }
      }
    },
    transformIndexHtml: {
      order: 'post',
      handler(html, ctx) {
        if (!ctx.bundle || !pages.some((page) => ctx.filename.endsWith(page))) return html;
        const script = Object.values(ctx.bundle).find((f) => f.type === 'asset' && f.names.includes(SCRIPT_NAME));
        if (!script) throw new Error(`${SCRIPT_NAME} is missing from the build`);
        // A deferred classic script runs before the module scripts that follow it, in document order.
        const tag = `<script defer src="/${script.fileName}"></script>\n    `;
        const at = html.indexOf('<script type="module"');
        if (at < 0) throw new Error(`${ctx.filename} has no module script to run after ${SCRIPT_NAME}`);
        return html.slice(0, at) + tag + html.slice(at);
      },
    },
  };
}

type Bundle = Parameters<NonNullable<Extract<Plugin['generateBundle'], (...args: never[]) => unknown>>>[1];

function reachesLibrary(fileName: string, bundle: Bundle, seen = new Set<string>()): boolean {
  if (seen.has(fileName)) return false;
  seen.add(fileName);
  const chunk = bundle[fileName];
  if (!chunk || chunk.type !== 'chunk') return false;
  if (Object.keys(chunk.modules).some((id) => id.startsWith(SHIM_PREFIX))) return true;
  return [...chunk.imports, ...chunk.dynamicImports].some((f) => reachesLibrary(f, bundle, seen));
}
