// The saved theme is on the page before the client's script has run at all.
import { describe, expect, it } from 'vitest';
import { newContext } from '../support/browser';
import { startServer } from '../support/server';
import { browserSuite } from '../support/suite';

// Mean of the red, green and blue parts of a computed colour.
function lightness(rgb: string): number {
  const parts = rgb.match(/\d+/g)!.slice(0, 3).map(Number);
  return (parts[0] + parts[1] + parts[2]) / 3;
}

describe('theme of the page shell', () => {
  const suite = browserSuite(startServer);

  // The client's module is never delivered, so whatever shows comes from index.html alone.
  async function shellOnly(stored: string | null) {
    const context = await newContext(suite.browser, suite.server);
    if (stored !== null) {
      await context.addInitScript((value) => localStorage.setItem('durnam_layout', value), stored);
    }
    await context.route(/\/assets\/.*\.m?js$/, (route) => route.abort());
    const page = await context.newPage();
    await page.goto(suite.server.origin + '/login');
    const state = await page.evaluate(() => {
      const html = document.documentElement;
      return {
        theme: html.getAttribute('data-bs-theme'),
        sidebar: html.getAttribute('data-sidebar'),
        sidebarSize: html.getAttribute('data-sidebar-size'),
        topbar: html.getAttribute('data-topbar'),
        background: getComputedStyle(document.body).backgroundColor,
        root: document.getElementById('root')?.innerHTML,
        title: document.title,
      };
    });
    await context.close();
    return state;
  }

  it('paints a stored dark theme before the client mounts', async () => {
    const state = await shellOnly('{"theme":"dark"}');
    expect(state).toMatchObject({ theme: 'dark', sidebar: 'dark', sidebarSize: 'lg', topbar: 'light', root: '' });
    expect(lightness(state.background)).toBeLessThan(80);
    expect(state.title).toBe('ZELKO - Back-office');
  });

  it.each([
    ['nothing stored', null],
    ['bad JSON', '{theme:'],
    ['empty values', '{"theme":"","sidebarSize":""}'],
  ])('keeps the written attributes with %s', async (_, stored) => {
    const state = await shellOnly(stored);
    expect(state).toMatchObject({ theme: 'light', sidebar: 'dark', sidebarSize: 'lg', topbar: 'light' });
    expect(lightness(state.background)).toBeGreaterThan(200);
  });

  it('applies every stored field', async () => {
    const state = await shellOnly('{"theme":"dark","sidebar":"light","sidebarSize":"sm","topbar":"dark"}');
    expect(state).toMatchObject({ theme: 'dark', sidebar: 'light', sidebarSize: 'sm', topbar: 'dark' });
  });
});
