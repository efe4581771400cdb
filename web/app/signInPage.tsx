// The page the server sends for the sign-in address: the client's own page with the sign-in form
// already in it, so the form shows before the script has run. Made by the build in Node
// (signInPagePlugin.ts); the client then adopts the markup (main.tsx).
import { StrictMode } from 'react';
import { renderToString } from 'react-dom/server';
import { StaticRouter } from 'react-router-dom/server';
import { AppTree } from './App';
import { SIGNED_OUT_HOME } from './routes';
import { signInCheckScript, STALE_MARKUP_ATTRIBUTE } from './signInCheck';

export const SIGN_IN_PAGE = SIGNED_OUT_HOME.slice(1) + '.html';

const EMPTY_ROOT = '<div id="root"></div>';
const FIRST_MODULE = '<script type="module"';

export function signInMarkup(): string {
  return renderToString(
    <StrictMode>
      <StaticRouter location={SIGNED_OUT_HOME}>
        <AppTree />
      </StaticRouter>
    </StrictMode>,
  );
}

function once(html: string, marker: string): number {
  const at = html.indexOf(marker);
  if (at < 0 || html.indexOf(marker, at + 1) >= 0) throw new Error(`${marker} doit figurer une fois dans index.html`);
  return at;
}

// The check goes before the style sheets: a script after them would wait for them, and the page
// could be drawn meanwhile.
export function signInPage(indexHtml: string, markup = signInMarkup()): string {
  const head =
    `<script>${signInCheckScript(SIGNED_OUT_HOME)}</script>\n` +
    `    <style>html[${STALE_MARKUP_ATTRIBUTE}] #root { display: none; }</style>\n    `;
  const module = once(indexHtml, FIRST_MODULE);
  const withHead = indexHtml.slice(0, module) + head + indexHtml.slice(module);
  const root = once(withHead, EMPTY_ROOT);
  return withHead.slice(0, root) + `<div id="root">${markup}</div>` + withHead.slice(root + EMPTY_ROOT.length);
}
