import { afterEach, describe, expect, it } from 'vitest';
import { signInMarkup, signInPage } from './signInPage';
import { signInCheckScript, STALE_MARKUP_ATTRIBUTE } from './signInCheck';

const INDEX = `<!doctype html>
<html lang="fr">
  <head>
    <script>/* theme */</script>
    <script type="module" crossorigin src="/assets/index-abc.js"></script>
    <link rel="stylesheet" crossorigin href="/assets/index-abc.css">
  </head>
  <body>
    <div id="root"></div>
  </body>
</html>`;

describe('the sign-in page made by the build', () => {
  it('puts the check before the script and the style sheets, and the markup in the root', () => {
    const page = signInPage(INDEX, '<form>x</form>');
    const check = page.indexOf(STALE_MARKUP_ATTRIBUTE);
    expect(check).toBeGreaterThan(page.indexOf('/* theme */'));
    expect(check).toBeLessThan(page.indexOf('<script type="module"'));
    expect(page.indexOf(`html[${STALE_MARKUP_ATTRIBUTE}] #root`)).toBeLessThan(page.indexOf('rel="stylesheet"'));
    expect(page).toContain('<div id="root"><form>x</form></div>');
  });

  it('refuses a page whose root or script it cannot find once', () => {
    expect(() => signInPage(INDEX.replace('<div id="root"></div>', ''), 'x')).toThrow('<div id="root"></div>');
    expect(() => signInPage(INDEX.replace('</head>', '<script type="module" src="/b.js"></script></head>'), 'x')).toThrow(
      '<script type="module"',
    );
  });

  it('renders the locked sign-in form of a visitor not signed in', () => {
    const markup = signInMarkup();
    const doc = new DOMParser().parseFromString(markup, 'text/html');
    const button = [...doc.querySelectorAll('button')].find((b) => b.textContent === 'Se connecter');
    expect(button?.disabled).toBe(true);
    expect(doc.querySelector<HTMLInputElement>('#login-phone')?.readOnly).toBe(true);
    expect(doc.querySelector('[data-testid="app-version"]')?.hasAttribute('title')).toBe(false);
  });
});

describe('the check in the head of the sign-in page', () => {
  afterEach(() => {
    localStorage.clear();
    delete window.__ZELKO_BRIDGE__;
    document.documentElement.removeAttribute(STALE_MARKUP_ATTRIBUTE);
    history.replaceState(null, '', '/');
  });

  it.each([
    ['/login', false, null, false],
    ['/login', false, 'jeton', true],
    ['/login', true, null, true],
    ['/login/', false, null, true],
    ['/pos', false, null, true],
  ])('at %s, shell %s, access token %s: markup stale %s', (path, shell, token, stale) => {
    history.replaceState(null, '', path);
    if (shell) window.__ZELKO_BRIDGE__ = { invoke: () => Promise.resolve(null) };
    if (token) localStorage.setItem('durnam_access', token);
    new Function(signInCheckScript('/login'))();
    expect(document.documentElement.hasAttribute(STALE_MARKUP_ATTRIBUTE)).toBe(stale);
  });
});
