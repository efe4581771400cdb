// The import direction of the web client: web/app imports the areas, the areas import web/core,
// web/core imports no area. Read from the sources themselves, tests included.
import { readdirSync, readFileSync } from 'node:fs';
import { join, posix, relative, sep } from 'node:path';
import { describe, expect, it } from 'vitest';

const WEB = join(import.meta.dirname, '..');
const SKIPPED = new Set(['node_modules', 'dist', 'public']);
// Folders that are no area: the wiring, the ground floor and the style sheet.
const APP = 'app';
const CORE = 'core';
const THEME = 'theme';

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    if (SKIPPED.has(entry.name)) return [];
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

// Static imports and re-exports, side-effect imports and dynamic imports; comments are dropped
// first so that a commented-out import counts for nothing.
function specifiers(text: string): string[] {
  const code = text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/^\s*\/\/.*$/gm, '');
  const found: string[] = [];
  const patterns = [/\bfrom\s+['"]([^'"]+)['"]/g, /\bimport\s+['"]([^'"]+)['"]/g, /\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)/g];
  for (const pattern of patterns) for (const match of code.matchAll(pattern)) found.push(match[1]);
  return found;
}

// Why an import from one file of web/ to another path of web/ (both relative to web/, with "/")
// breaks the direction, or null when it is allowed.
function violation(from: string, to: string): string | null {
  const fromLayer = from.split('/')[0];
  if (!from.includes('/')) return null; // the bundler's and test runner's own settings
  if (to.startsWith('../')) return 'sort du client web';
  const [toLayer, ...rest] = to.split('/');
  if (fromLayer === toLayer || fromLayer === APP) return null;
  if (fromLayer === CORE) return 'web/core importe ' + toLayer;
  if (fromLayer === THEME) return 'web/theme importe ' + toLayer;
  if (toLayer === APP) return fromLayer + ' importe web/app';
  if (toLayer === CORE || toLayer === THEME) return null;
  // Another area, only through what it offers the others (its index).
  const inner = rest.join('/');
  return inner === '' || inner === 'index' ? null : `${fromLayer} entre dans ${toLayer}/${inner}`;
}

function importsOfTree(): { from: string; to: string }[] {
  return sources(WEB).flatMap((file) => {
    const from = relative(WEB, file).split(sep).join('/');
    return specifiers(readFileSync(file, 'utf8'))
      .filter((s) => s.startsWith('.'))
      .map((s) => ({ from, to: posix.normalize(posix.join(posix.dirname(from), s)).replace(/\.tsx?$/, '') }));
  });
}

describe('import direction', () => {
  it.each([
    ['core/menus.ts', 'core/auth/session', null],
    ['core/layout/MainLayout.tsx', 'session/ProfileDialog', 'web/core importe session'],
    ['core/api.ts', 'app/routes', 'web/core importe app'],
    ['session/LoginPage.tsx', 'core/components', null],
    ['session/LoginPage.tsx', 'app/routes', 'session importe web/app'],
    ['pos/CashRegisterPage.tsx', 'printing/index', null],
    ['pos/CashRegisterPage.tsx', 'printing', null],
    ['pos/CashRegisterPage.tsx', 'printing/ticket/compose', 'pos entre dans printing/ticket/compose'],
    ['app/routes.tsx', 'session/VerifyPage', null],
    ['core/format.ts', '../tests/e2e/support', 'sort du client web'],
    ['theme/index.ts', 'core/format', 'web/theme importe core'],
    ['vite.config.ts', '../package', null],
  ])('%s → %s', (from, to, expected) => {
    expect(violation(from, to)).toBe(expected);
  });

  it('reads every kind of import and skips the commented ones', () => {
    const text = [
      "import { a } from './a';",
      "import type { B } from '../b';",
      "export { c } from './c';",
      "import './style.css';",
      "const D = lazy(() => import('./D'));",
      "// import { e } from './e';",
      "/* import { f } from './f'; */",
    ].join('\n');
    expect(specifiers(text)).toEqual(['./a', '../b', './c', './style.css', './D']);
  });

  it('holds in the sources', () => {
    const imports = importsOfTree();
    // The scan sees the wiring of the areas and the areas' use of the core.
    expect(imports.some((i) => i.from.startsWith('app/') && i.to.startsWith('session'))).toBe(true);
    expect(imports.some((i) => i.from.startsWith('session/') && i.to.startsWith('core/'))).toBe(true);
    const broken = imports.flatMap(({ from, to }) => {
      const why = violation(from, to);
      return why ? [`${from} → ${to} : ${why}`] : [];
    });
    expect(broken).toEqual([]);
  });
});
