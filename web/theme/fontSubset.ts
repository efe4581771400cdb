// Build step: an icon font cut down to the glyphs the kept classes draw. The Remix font alone is
// 189 KB of WOFF2 for some sixty icons the screens show; the browser fetches, unpacks and checks it
// all before the sign-in page's two icons can be drawn. The cut is made by fontTools (Debian's
// python3-fonttools, with python3-brotli for WOFF2) and kept in a cache folder by the font's bytes
// and the glyph list, so a build that changes no icon does not run it again.
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync } from 'node:fs';
import { basename, join } from 'node:path';

// The code points a style sheet draws with `content`: CSS escapes ("\eb8a") and characters written
// as they are, both in the private use area where icon fonts put their glyphs.
export function drawnCodePoints(css: string): number[] {
  const found = new Set<number>();
  for (const m of css.matchAll(/content\s*:\s*(["'])((?:\\.|(?!\1).)*)\1/g)) {
    const text = m[2];
    for (let i = 0; i < text.length; i++) {
      let code: number;
      if (text[i] === '\\') {
        const hex = /^[0-9a-fA-F]{1,6}/.exec(text.slice(i + 1));
        if (!hex) {
          i++;
          continue;
        }
        code = parseInt(hex[0], 16);
        i += hex[0].length;
      } else {
        code = text.codePointAt(i)!;
        if (code > 0xffff) i++;
      }
      if ((code >= 0xe000 && code <= 0xf8ff) || (code >= 0xf0000 && code <= 0x10fffd)) found.add(code);
    }
  }
  return [...found].sort((a, b) => a - b);
}

const PYTHONS = ['/usr/bin/python3', 'python3'];

function pythonWithFontTools(): string | null {
  for (const python of PYTHONS) {
    const probe = spawnSync(python, ['-c', 'import fontTools.subset, brotli'], { stdio: 'ignore' });
    if (probe.status === 0) return python;
  }
  return null;
}

let python: string | null | undefined;

// The path of the font cut to the code points, in cacheDir; null when fontTools is missing (the
// whole font is then used, and the build says so).
export function subsetFont(font: string, codePoints: number[], cacheDir: string): string | null {
  if (python === undefined) python = pythonWithFontTools();
  if (!python) return null;
  const unicodes = codePoints.map((c) => c.toString(16)).join(',');
  const key = createHash('sha256').update(readFileSync(font)).update(unicodes).digest('hex').slice(0, 12);
  const out = join(cacheDir, `${basename(font, '.woff2')}-${key}.woff2`);
  if (existsSync(out)) return out;
  mkdirSync(cacheDir, { recursive: true });
  const partial = `${out}.${process.pid}.part`;
  const run = spawnSync(
    python,
    ['-m', 'fontTools.subset', font, `--unicodes=${unicodes || '0'}`, '--flavor=woff2', `--output-file=${partial}`],
    { encoding: 'utf8' },
  );
  if (run.status !== 0) {
    rmSync(partial, { force: true });
    throw new Error(`découpe de ${basename(font)} impossible : ${run.stderr || run.error?.message}`);
  }
  // Renamed once whole: a build stopped midway, or another one at the same time, leaves no half
  // font under the final name.
  renameSync(partial, out);
  return out;
}
