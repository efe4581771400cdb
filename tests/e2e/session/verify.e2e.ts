// The public verification page, signed in or not, against the real server.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, newContext } from '../support/browser';
import { apiCall, signIn, startProvisionedServer, useSession, type ProvisionedServer } from '../support/fixtures';

describe('document verification page', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  beforeAll(async () => {
    srv = await startProvisionedServer();
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  async function open(token: string, signedIn = false): Promise<{ page: Page; asked: string[] }> {
    const context = await newContext(browser, srv);
    if (signedIn) await useSession(context, await signIn(srv, srv.admin.phone, srv.admin.password));
    const asked: string[] = [];
    context.on('request', (r) => {
      if (r.url().includes('/public/verify/')) asked.push(r.url());
    });
    const page = await context.newPage();
    await page.goto(`${srv.origin}/v/${token}`);
    return { page, asked };
  }

  it('an unknown token is not verified, asked of the page origin, signed in or not', async () => {
    for (const signedIn of [false, true]) {
      const { page, asked } = await open('AAAAAAAAAAAAAAAAAAAAAAAAAAA', signedIn);
      await expect.poll(() => page.getByText('Document non vérifié').isVisible()).toBe(true);
      expect(await page.getByTestId('verify-reason').innerText()).toBe(
        "Ce document est introuvable ou n'est pas authentique.",
      );
      expect(await page.getByText('Les libellés et noms sont partiellement masqués.').isVisible()).toBe(true);
      expect(asked).toEqual([`${srv.origin}/api/v1/public/verify/AAAAAAAAAAAAAAAAAAAAAAAAAAA`]);
      expect(new URL(page.url()).pathname).toBe('/v/AAAAAAAAAAAAAAAAAAAAAAAAAAA');
      await page.context().close();
    }
  });

  it('too many lookups from one place are throttled', async () => {
    for (let i = 0; i < 30; i++) await apiCall(srv, 'GET', '/public/verify/BBBBBBBBBBBBBBBBBBBBBBBBBBB');
    const { page } = await open('CCCCCCCCCCCCCCCCCCCCCCCCCCC');
    await expect.poll(() => page.getByText('Document non vérifié').isVisible()).toBe(true);
    expect(await page.getByTestId('verify-reason').innerText()).toBe('Trop de vérifications. Réessayez dans une minute.');
    await page.context().close();
  });
});
