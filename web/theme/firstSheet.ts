// Build step: the page draws its first frame with a style sheet of its own, cut from the full sheet
// to the rules whose classes the page's first script names; the full sheet (Bootstrap alone is
// ~230 KB) is fetched and applied after that frame (web/core/layout/fullSheet.tsx).
// Parsing the full sheet and matching its rules before the first paint was the largest share of a
// warm sign-in load after its script.
import type { Plugin, Rollup } from 'vite';
import { splitSelectors, statements, stripComments, type Statement } from './cssReader.ts';

// How the client finds the two sheets (web/core/layout/fullSheet.tsx): the cut sheet's link by an
// attribute, the full sheet's address in a meta element, which fetches nothing.
export const FIRST_SHEET_ATTRIBUTE = 'data-zelko-first-sheet';
export const FULL_SHEET_META = 'zelko-full-sheet';

// Every word the texts hold: class names written whole in the code, and more. Keeping a rule
// whose classes all appear costs a few bytes; dropping one the page uses would show in its first frame.
export function wordsOf(texts: readonly string[]): Set<string> {
  const words = new Set<string>();
  for (const text of texts) for (const m of text.matchAll(/[\w-]+/g)) words.add(m[0]);
  return words;
}

// The classes a selector needs on the page to match. Those inside :not(), :is(), :where() or
// :has() are not needed (or are one choice among several): they are left out, which keeps the rule.
function neededClasses(selector: string): string[] {
  let outside = '';
  let depth = 0;
  for (const c of selector) {
    if (c === '(') depth++;
    else if (c === ')') depth--;
    else if (depth === 0) outside += c;
  }
  return [...outside.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)].map((m) => m[1]);
}

// The full sheet less the rules none of whose selectors can match: those that need a class the
// words lack. Everything else stays, in its order (@font-face, @keyframes, variables, elements).
export function firstSheetCss(css: string, words: ReadonlySet<string>): string {
  const keep = (selector: string) => neededClasses(selector).every((c) => words.has(c));
  const visit = (list: Statement[]): string[] => {
    const kept: string[] = [];
    for (const { prelude, body } of list) {
      if (body === null) kept.push(prelude + ';');
      else if (/^@(?:media|supports|container|layer)\b/i.test(prelude)) {
        const inner = visit(statements(body));
        if (inner.length) kept.push(`${prelude}{${inner.join('')}}`);
      } else if (prelude.startsWith('@')) kept.push(`${prelude}{${body}}`);
      else {
        const selectors = splitSelectors(prelude).filter(keep);
        if (selectors.length) kept.push(`${selectors.join(',')}{${body}}`);
      }
    }
    return kept;
  };
  return visit(statements(stripComments(css))).join('\n') + '\n';
}

const SHEET_NAME = 'first.css';

// `page`: the page whose first frame gets the cut sheet (the client's index.html).
export function firstSheetPlugin(page: string): Plugin {
  return {
    name: 'zelko-first-sheet',
    apply: 'build',
    generateBundle: {
      // After the pages are written with their links.
      order: 'post',
      handler(_options, bundle) {
        const html = bundle[page];
        if (!html || html.type !== 'asset' || typeof html.source !== 'string') return;
        const link = /<link rel="stylesheet" crossorigin href="\/(assets\/[^"]+\.css)">/.exec(html.source);
        if (!link) this.error(`${page} has no style sheet to cut`);
        const sheet = bundle[link[1]] as Rollup.OutputAsset | undefined;
        const entry = Object.values(bundle).find(
          (f): f is Rollup.OutputChunk => f.type === 'chunk' && f.isEntry && (f.facadeModuleId ?? '').endsWith('/' + page),
        );
        if (!sheet || !entry) this.error(`${page}: its style sheet or its script is missing from the build`);
        const first = firstSheetCss(String(sheet.source), wordsOf([entry.code, html.source]));
        const firstFile = this.getFileName(this.emitFile({ type: 'asset', name: SHEET_NAME, source: first }));
        // The full sheet is fetched by the client after the first frame: preloaded by the head, its
        // 260 KB were read and decoded on the main thread before the sign-in page's first paint.
        html.source = html.source.replace(
          link[0],
          `<link rel="stylesheet" crossorigin href="/${firstFile}" ${FIRST_SHEET_ATTRIBUTE}>\n` +
            `    <meta name="${FULL_SHEET_META}" content="/${link[1]}">`,
        );
      },
    },
  };
}
