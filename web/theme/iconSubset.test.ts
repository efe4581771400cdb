import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { ICON_SETS, setIsUsed, subsetIconCss, usedIconClasses, woff2Source, type IconSet } from './iconSubset';

const remix: IconSet = { sheet: 'x.css', prefixes: ['ri'], family: 'remixicon' };
const box: IconSet = { sheet: 'y.css', prefixes: ['bx', 'bxs'], family: 'boxicons' };

const FIXTURE = `
/* Remix { not a rule } */
@charset "UTF-8";
@font-face {
  font-family: "remixicon";
  src: url('remixicon.eot?t=1'); /* IE9*/
  src: url('remixicon.eot?t=1#iefix') format('embedded-opentype'),
  url("remixicon.woff2?t=1") format("woff2"),
  url("remixicon.woff?t=1") format("woff");
  font-display: swap;
}
[class^="ri-"], [class*=" ri-"] { font-family: 'remixicon' !important; }
.ri-lg { font-size: 1.3333em; }
.ri-lock-2-line:before { content: "\\eecd"; }
.ri-lock-line:before, .ri-close-line:before { content: "\\eb99"; }
.ri-brace:before { content: "}"; }
@media print { .ri-lock-2-line:before { color: black; } .ri-lg { color: red; } }
`;

describe('icon classes found in the code', () => {
  it('takes whole class names of the given prefixes, and nothing inside other words', () => {
    const used = usedIconClasses(
      [
        `<i className="ri-lock-2-line fs-2" /> <i className={\`bx \${dark ? 'bx-sun' : 'bx-moon'}\`} />`,
        '.x::after { font-family: remixicon; } /* ri-arrow-right-s-line */',
        'Dis-la-moi, ri- seul, bxs-star-half',
      ],
      ['ri', 'bx', 'bxs', 'la'],
    );
    expect([...used].sort()).toEqual(['bx-moon', 'bx-sun', 'bxs-star-half', 'ri-arrow-right-s-line', 'ri-lock-2-line']);
  });

  it('counts a set as used when a style sheet draws with its font, even without a class', () => {
    const used = new Set(['ri-lock-line']);
    expect(setIsUsed(remix, used, [])).toBe(true);
    expect(setIsUsed(box, used, ['.menu::after { content: "x"; }'])).toBe(false);
    expect(setIsUsed(box, used, [".menu::after { font-family: 'boxicons'; }"])).toBe(true);
  });
});

describe('an icon style sheet cut to the used classes', () => {
  const cut = subsetIconCss(FIXTURE, remix, new Set(['ri-lock-2-line', 'ri-close-line', 'ri-brace']), (u) => `../fonts/${u}`);

  it('keeps one WOFF2 source, its address mapped and without query', () => {
    expect(cut).toContain('src: url("../fonts/remixicon.woff2") format("woff2")');
    expect(cut).not.toMatch(/\.eot|\.woff"|embedded-opentype/);
    expect(cut).toContain('font-display: swap');
    expect(cut).not.toContain('@charset');
  });

  it('keeps the base rule and the used icons, drops the rest, selector by selector', () => {
    expect(cut).toContain(`[class^="ri-"], [class*=" ri-"] {`);
    expect(cut).toContain('.ri-lock-2-line:before {content: "\\eecd";}');
    expect(cut).toContain('.ri-close-line:before {content: "\\eb99";}');
    expect(cut).not.toContain('.ri-lock-line');
    expect(cut).not.toContain('.ri-lg');
    // A brace inside a string ends nothing; a comment is no rule.
    expect(cut).toContain('.ri-brace:before {content: "}";}');
    expect(cut).not.toContain('not a rule');
    // Inside @media, the same choice.
    expect(cut).toContain('@media print { .ri-lock-2-line:before {color: black;} }');
  });

  it('keeps an animation only when a kept rule plays it', () => {
    const sheet = `.bx { font-family: boxicons; }
      .bx-spin { animation: spin 2s linear infinite; }
      @keyframes spin { 0% { transform: rotate(0); } 100% { transform: rotate(359deg); } }
      @-webkit-keyframes spin { 0% { transform: rotate(0); } }
      @keyframes burst { 0% { opacity: 1; } }`;
    const without = subsetIconCss(sheet, box, new Set(['bx-sun']), (u) => u);
    expect(without).toContain('.bx {font-family: boxicons;}');
    expect(without).not.toContain('keyframes');
    const spinning = subsetIconCss(sheet, box, new Set(['bx-spin']), (u) => u);
    expect(spinning).toContain('@keyframes spin {');
    expect(spinning).toContain('@-webkit-keyframes spin {');
    expect(spinning).not.toContain('burst');
  });

  it('on the real sets, keeps every used glyph as the full sheet defines it', () => {
    const modules = resolve(import.meta.dirname, '../../node_modules');
    for (const set of ICON_SETS) {
      const full = readFileSync(resolve(modules, set.sheet), 'utf8');
      expect(woff2Source(full)).toMatch(/\.woff2$/);
      const name = /\.((?:ri|bx|mdi|la)-[a-z0-9-]+)::?before\s*\{\s*content:\s*("[^"]+")/.exec(full);
      expect(name).not.toBeNull();
      const cut = subsetIconCss(full, set, new Set([name![1]]), (u) => u);
      expect(cut).toContain(`.${name![1]}`);
      expect(cut).toContain(name![2]);
      expect(cut.length).toBeLessThan(full.length / 20);
    }
  });
});
