import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, openPage } from './support/browser';
import { startServer, type TestServer } from './support/server';

describe('the built web client, served by zelko-server', () => {
  let server: TestServer;
  let browser: Browser;
  beforeAll(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.stop();
  });

  it('renders the application page in Chromium', async () => {
    const page = await openPage(browser, server, '/');
    // Nobody is signed in on a fresh server: the client shows its sign-in page.
    await expect.poll(() => page.locator('h5').first().textContent()).toBe('Bon retour !');
    expect(new URL(page.url()).pathname).toBe('/login');
    expect(await page.title()).toBe('ZELKO - Back-office');
  });

  it('serves a client route and the brand files', async () => {
    const page = await openPage(browser, server, '/pos');
    await expect.poll(() => page.locator('#root').innerHTML()).not.toBe('');
    const logo = await page.request.get(server.origin + '/brand/logo/zelko-logo-blanc.svg');
    expect(logo.status()).toBe(200);
    expect(logo.headers()['content-type']).toBe('image/svg+xml');
  });
});
