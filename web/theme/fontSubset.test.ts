import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { drawnCodePoints, subsetFont } from './fontSubset';

describe('the glyphs a style sheet draws', () => {
  it.each([
    ['.ri-eye-fill:before { content: "\\ecb5"; }', [0xecb5]],
    [".a:before{content:'\\f101'} .b:after{content:\"\\eA4e\"}", [0xea4e, 0xf101]],
    // The glyph itself, as app.css writes the menu arrow.
    ['.menu:after { content: "' + String.fromCodePoint(0xea6e) + '"; font-family: remixicon }', [0xea6e]],
    ['.q:before { content: "— "; } .r { content: "\\201c"; }', []],
    ['.s:before { content: "\\f0001"; }', [0xf0001]],
  ])('%s', (css, expected) => {
    expect(drawnCodePoints(css)).toEqual(expected);
  });
});

describe('an icon font cut to its glyphs', () => {
  const cache = mkdtempSync(join(tmpdir(), 'zelko-icons-'));
  afterAll(() => rmSync(cache, { recursive: true, force: true }));
  const remix = resolve(import.meta.dirname, '../../node_modules/remixicon/fonts/remixicon.woff2');

  function codePointsOf(font: string): number[] {
    const script = 'import sys, json\nfrom fontTools.ttLib import TTFont\nprint(json.dumps(sorted(TTFont(sys.argv[1]).getBestCmap())))';
    const run = spawnSync('/usr/bin/python3', ['-c', script, font], { encoding: 'utf8' });
    expect(run.status, run.stderr).toBe(0);
    return JSON.parse(run.stdout);
  }

  it('keeps exactly the asked glyphs as WOFF2, and the second build takes the cached file', () => {
    const cut = subsetFont(remix, [0xecb5, 0xec5a], cache);
    expect(cut).not.toBeNull();
    const bytes = readFileSync(cut!);
    expect(bytes.subarray(0, 4).toString('latin1')).toBe('wOF2');
    expect(bytes.length).toBeLessThan(statSync(remix).size / 20);
    expect(codePointsOf(cut!)).toEqual([0xec5a, 0xecb5]);

    const made = statSync(cut!).mtimeMs;
    expect(subsetFont(remix, [0xecb5, 0xec5a], cache)).toBe(cut);
    expect(statSync(cut!).mtimeMs).toBe(made);
    expect(subsetFont(remix, [0xecb5], cache)).not.toBe(cut);
    // Three runs of Python and fontTools: a few seconds alone, far more on a loaded machine.
  }, 180_000);
});
