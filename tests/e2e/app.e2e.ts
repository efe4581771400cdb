import { describe, expect, it } from 'vitest';
import { openPage } from './support/browser';
import { startServer } from './support/server';
import { browserSuite } from './support/suite';

describe('the built web client, served by zelko-server', () => {
  const suite = browserSuite(startServer);

  it('renders the application page in Chromium', async () => {
    const page = await openPage(suite.browser, suite.server, '/');
    // Nobody is signed in on a fresh server: the client shows its sign-in page.
    await expect.poll(() => page.locator('h5').first().textContent()).toBe('Bon retour !');
    expect(new URL(page.url()).pathname).toBe('/login');
    expect(await page.title()).toBe('ZELKO - Back-office');
  });

  it('serves a client route and the brand files', async () => {
    const page = await openPage(suite.browser, suite.server, '/pos');
    await expect.poll(() => page.locator('#root').innerHTML()).not.toBe('');
    const logo = await page.request.get(suite.server.origin + '/brand/logo/zelko-logo-blanc.svg');
    expect(logo.status()).toBe(200);
    expect(logo.headers()['content-type']).toBe('image/svg+xml');
  });
});
