import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';
import { isBarrel } from './bundling';

const WEB = join(import.meta.dirname, '..');

function indexFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    if (['node_modules', 'dist', 'public'].includes(entry.name)) return [];
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return indexFiles(path);
    return entry.name === 'index.ts' ? [path] : [];
  });
}

// What would be lost if the bundler dropped the file: an import for its effect, or a statement
// that does something at load (a call, an assignment) rather than declare or pass on names.
function effects(text: string): string[] {
  const code = text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/^\s*\/\/.*$/gm, '');
  return code.split('\n').filter((line) => {
    if (/^import\s+['"]/.test(line)) return true;
    if (line === '' || /^\s/.test(line) || /^[})\]]/.test(line)) return false;
    return !/^(import|export)\b/.test(line);
  });
}

describe('the files the build treats as passing names on', () => {
  it.each([
    ['/repo/web/session/index.ts', true],
    ['/repo/web/core/components/index.ts', true],
    ['/repo/web/theme/index.ts', false],
    ['/repo/web/session/LoginPage.tsx', false],
    ['/repo/node_modules/react/index.ts', false],
  ])('%s: %s', (id, expected) => {
    expect(isBarrel(id)).toBe(expected);
  });

  it('finds effects in a file', () => {
    expect(effects("import './style.css';\nexport { a } from './a';")).toEqual(["import './style.css';"]);
    expect(effects("export { a } from './a';\nregister(a);\nwindow.x = 1;")).toEqual(['register(a);', 'window.x = 1;']);
    expect(effects("import { a } from './a';\nexport const all = {\n  a,\n};")).toEqual([]);
  });

  it('no index.ts of web/ that is treated so does anything at load', () => {
    const barrels = indexFiles(WEB).filter(isBarrel);
    expect(barrels.length).toBeGreaterThan(5);
    for (const file of barrels) expect(effects(readFileSync(file, 'utf8')), relative(WEB, file)).toEqual([]);
  });
});
