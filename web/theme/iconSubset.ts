// Build step: the icon fonts' style sheets cut down to the classes the code names.
//
// The four icon packages define some 12 000 classes (840 KB of CSS) and ship each font in five
// formats; the screens use a few dozen icons. `virtual:zelko-icons.css` holds, for each set that
// the code uses, its @font-face with the WOFF2 file only (every browser and WebKitGTK read it), its
// base rules, and the rules of the classes found in the sources. A set the code never names is
// left out, font included. Icon classes must therefore be written whole in the code
// ("ri-lock-2-line"), never assembled from pieces at run time.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import type { Plugin } from 'vite';
import { splitSelectors, statements, stripComments, type Statement } from './cssReader.ts';
import { drawnCodePoints, subsetFont } from './fontSubset.ts';

export interface IconSet {
  // Path of the set's style sheet under node_modules.
  sheet: string;
  // Class prefixes of its icons, without the dash: "ri" for "ri-lock-2-line".
  prefixes: string[];
  // Its font family, which a style sheet may name directly (a menu arrow drawn with `content`).
  family: string;
}

export const ICON_SETS: IconSet[] = [
  { sheet: 'remixicon/fonts/remixicon.css', prefixes: ['ri'], family: 'remixicon' },
  { sheet: 'boxicons/css/boxicons.css', prefixes: ['bx', 'bxs', 'bxl'], family: 'boxicons' },
  { sheet: '@mdi/font/css/materialdesignicons.css', prefixes: ['mdi'], family: 'Material Design Icons' },
  {
    sheet: 'line-awesome/dist/line-awesome/css/line-awesome.css',
    prefixes: ['la', 'las', 'lar', 'lab', 'lal', 'lad'],
    family: 'Line Awesome',
  },
];

const escapeRe = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Every class of the given prefixes written in the source texts.
export function usedIconClasses(sources: string[], prefixes: string[]): Set<string> {
  const pattern = new RegExp(`(?<![\\w-])(?:${prefixes.map(escapeRe).join('|')})-[a-z0-9]+(?:-[a-z0-9]+)*`, 'g');
  const used = new Set<string>();
  for (const text of sources) for (const m of text.matchAll(pattern)) used.add(m[0]);
  return used;
}

// The one WOFF2 source of a @font-face, its address without query or fragment.
export function woff2Source(fontFace: string): string | null {
  const m = /url\(\s*(['"]?)([^'")]+?\.woff2)(?:[?#][^'")]*)?\1\s*\)\s*format\(\s*['"]?woff2['"]?\s*\)/i.exec(fontFace);
  return m ? m[2] : null;
}

function withWoff2Only(body: string, url: string): string {
  const declarations = body
    .split(';')
    .map((d) => d.trim())
    .filter((d) => d && !/^src\s*:/i.test(d));
  declarations.push(`src: url("${url}") format("woff2")`);
  return declarations.join('; ');
}

// The set's style sheet reduced to the used classes; empty when the set is not used at all.
// `fontUrl` maps the sheet's font address (relative to the sheet) to the one to write.
export function subsetIconCss(css: string, set: IconSet, used: Set<string>, fontUrl: (url: string) => string): string {
  const ownPrefix = new RegExp(`^(?:${set.prefixes.map(escapeRe).join('|')})-`);
  const keepSelector = (selector: string) =>
    [...selector.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)].every((m) => !ownPrefix.test(m[1]) || used.has(m[1]));

  const rules: string[] = [];
  const fontFaces: string[] = [];
  const keyframes: { name: string; text: string }[] = [];

  const visit = (list: Statement[]): string[] => {
    const kept: string[] = [];
    for (const { prelude, body } of list) {
      if (body === null) continue; // @charset, @import
      if (/^@font-face$/i.test(prelude)) {
        const url = woff2Source(body);
        if (url) fontFaces.push(`@font-face { ${withWoff2Only(body, fontUrl(url))} }`);
        continue;
      }
      const frames = /^@(?:-webkit-)?keyframes\s+([\w-]+)/i.exec(prelude);
      if (frames) {
        keyframes.push({ name: frames[1], text: `${prelude} {${body}}` });
        continue;
      }
      if (prelude.startsWith('@')) {
        const inner = visit(statements(body));
        if (inner.length) kept.push(`${prelude} { ${inner.join(' ')} }`);
        continue;
      }
      const selectors = splitSelectors(prelude).filter(keepSelector);
      if (selectors.length) kept.push(`${selectors.join(', ')} {${body.trim()}}`);
    }
    return kept;
  };
  rules.push(...visit(statements(stripComments(css))));
  const keptText = rules.join('\n');
  const animations = keyframes.filter((k) => new RegExp(`(?<![\\w-])${escapeRe(k.name)}(?![\\w-])`).test(keptText));
  return [...fontFaces, ...rules, ...animations.map((k) => k.text)].join('\n') + '\n';
}

export function setIsUsed(set: IconSet, used: Set<string>, sources: string[]): boolean {
  if ([...used].some((c) => set.prefixes.some((p) => c.startsWith(p + '-')))) return true;
  const family = new RegExp(`font-family\\s*:\\s*['"]?${escapeRe(set.family)}['"]?`, 'i');
  return sources.some((s) => family.test(s));
}

// ---- the Vite plugin -------------------------------------------------------------------------

const VIRTUAL_ID = 'virtual:zelko-icons.css';

function sourceTexts(dir: string): string[] {
  const texts: string[] = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.name === 'node_modules' || entry.name === 'dist' || entry.name.startsWith('.')) continue;
    const path = join(dir, entry.name);
    if (entry.isDirectory()) texts.push(...sourceTexts(path));
    else if (/\.(tsx?|html|css)$/.test(entry.name) && !entry.name.startsWith('iconSubset.')) texts.push(readFileSync(path, 'utf8'));
  }
  return texts;
}

// `webDir`: the folder whose sources are searched (web/); `nodeModules`: where the sets live. Each
// kept font is cut to the glyphs of the kept rules and of our own style sheets (fontSubset.ts).
export function iconSubsetPlugin(webDir: string, nodeModules = resolve(webDir, '../node_modules')): Plugin {
  // A file name beside the theme, so the fonts' relative addresses resolve from there.
  const moduleId = resolve(webDir, 'theme/zelko-icons.css');
  const cacheDir = join(nodeModules, '.cache/zelko-icons');
  const build = (warn: (message: string) => void): string => {
    const sources = sourceTexts(webDir);
    const allPrefixes = ICON_SETS.flatMap((s) => s.prefixes);
    const used = usedIconClasses(sources, allPrefixes);
    const ours = drawnCodePoints(sources.join('\n'));
    return ICON_SETS.filter((set) => setIsUsed(set, used, sources))
      .map((set) => {
        const sheet = join(nodeModules, set.sheet);
        const css = readFileSync(sheet, 'utf8');
        const glyphs = [...new Set([...drawnCodePoints(subsetIconCss(css, set, used, (url) => url)), ...ours])];
        const toFont = (url: string) => {
          const whole = resolve(dirname(sheet), url);
          const cut = subsetFont(whole, glyphs, cacheDir);
          if (!cut) warn(`python3-fonttools absent : la police ${set.family} reste entière`);
          return relative(dirname(moduleId), cut ?? whole).split('\\').join('/');
        };
        return subsetIconCss(css, set, used, toFont);
      })
      .join('');
  };
  return {
    name: 'zelko-icon-subset',
    enforce: 'pre',
    resolveId(id) {
      return id === VIRTUAL_ID ? moduleId : null;
    },
    load(id) {
      return id === moduleId ? build((message) => this.warn(message)) : null;
    },
    // In the dev server, a source edit may name a new icon.
    handleHotUpdate({ file, server }) {
      if (!/\.(tsx?|html|css)$/.test(file) || file === moduleId) return;
      const mod = server.moduleGraph.getModuleById(moduleId);
      if (mod) server.moduleGraph.invalidateModule(mod);
    },
  };
}
