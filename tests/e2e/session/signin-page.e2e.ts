// The sign-in page arrives with its form in the markup and the client adopts it: against the real
// server and the built client, cold, after a reload, for a signed-in visitor and inside the shell.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, newContext } from '../support/browser';
import { signIn, startProvisionedServer, useSession, type ProvisionedServer } from '../support/fixtures';
import { injectBridge } from './bridge';
import { fillSignIn } from './signInForm';

// Whatever React or the page says in the console: an adopted markup that does not match the
// first render is reported there (as an error in the production build).
function consoleComplaints(page: Page): string[] {
  const said: string[] = [];
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') said.push(`${m.type()}: ${m.text()}`);
  });
  page.on('pageerror', (e) => said.push(`pageerror: ${e.message}`));
  return said;
}

// The client's script never arrives: what the page shows then is the markup alone.
async function withoutScript(context: BrowserContext): Promise<void> {
  await context.route(/\/assets\/index-[\w-]+\.js$/, (route) => route.abort());
}

describe('the sign-in page rendered at build time', () => {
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

  it('is in the page the server sends for /login, and only there', async () => {
    const login = await (await fetch(srv.origin + '/login')).text();
    expect(login).toContain('data-testid="login-form"');
    expect(login).toContain('Se connecter');
    for (const path of ['/', '/pos', '/login/autre']) {
      const other = await (await fetch(srv.origin + path)).text();
      expect(other, path).toContain('<div id="root"></div>');
      expect(other, path).not.toContain('Se connecter');
    }
  });

  it('shows the form before the script, locked: nothing typed, nothing sent', async () => {
    const context = await newContext(browser, srv);
    await withoutScript(context);
    const page = await context.newPage();
    await page.goto(srv.origin + '/login');
    const button = page.getByRole('button', { name: 'Se connecter' });
    expect(await button.isVisible()).toBe(true);
    expect(await button.isDisabled()).toBe(true);
    for (const field of ['#login-phone', '#login-password']) {
      expect(await page.locator(field).getAttribute('readonly'), field).not.toBeNull();
    }
    // Enter in a field sends nothing either (the browser would put the fields in the address).
    await page.locator('#login-password').press('Enter');
    expect(page.url()).toBe(srv.origin + '/login');
    await context.close();
  });

  it('is adopted without a complaint, signs in, and again after a reload and a sign-out', async () => {
    const context = await newContext(browser, srv);
    const page = await context.newPage();
    const complaints = consoleComplaints(page);
    // A year after the build's: the markup's footer says the build's year, the page today's.
    await page.clock.setFixedTime(new Date('2031-06-01T12:00:00Z'));
    await page.goto(srv.origin + '/login');
    const button = page.getByRole('button', { name: 'Se connecter' });
    await expect.poll(() => button.isEnabled()).toBe(true);
    // The footer's year and the version's title are the browser's once adopted.
    expect(await page.locator('footer').innerText()).toContain('2031 © ZELKO');
    await expect.poll(() => page.getByTestId('app-version').getAttribute('title')).toMatch(/^ZELKO \(navigateur\) — version /);

    await page.reload();
    await expect.poll(() => button.isEnabled()).toBe(true);
    await fillSignIn(page, srv.admin.phone, srv.admin.password);
    await expect.poll(() => new URL(page.url()).pathname).toBe('/');
    await expect.poll(() => page.getByText(srv.admin.fullName).first().isVisible()).toBe(true);

    // Signed out, the page is the rendered one again and works.
    await page.evaluate(() => window.localStorage.clear());
    await page.goto(srv.origin + '/login');
    await expect.poll(() => button.isEnabled()).toBe(true);
    await fillSignIn(page, srv.admin.phone, srv.admin.password);
    await expect.poll(() => new URL(page.url()).pathname).toBe('/');
    expect(complaints).toEqual([]);
    await context.close();
  });

  it('a signed-in visitor never sees the form: the markup stays hidden, then the client sends them on', async () => {
    const session = await signIn(srv, srv.admin.phone, srv.admin.password);
    const blocked = await newContext(browser, srv);
    await useSession(blocked, session);
    await withoutScript(blocked);
    const still = await blocked.newPage();
    await still.goto(srv.origin + '/login');
    expect(await still.getByTestId('login-form').count()).toBe(1);
    expect(await still.getByTestId('login-form').isVisible()).toBe(false);
    await blocked.close();

    const context = await newContext(browser, srv);
    await useSession(context, session);
    const page = await context.newPage();
    const complaints = consoleComplaints(page);
    await page.goto(srv.origin + '/login');
    await expect.poll(() => new URL(page.url()).pathname).toBe('/');
    await expect.poll(() => page.getByText(srv.admin.fullName).first().isVisible()).toBe(true);
    expect(await page.getByTestId('login-form').count()).toBe(0);
    expect(complaints).toEqual([]);
    await context.close();
  });

  it('inside the shell the page renders anew: it asks the local server, then offers the activation', async () => {
    const context = await newContext(browser, srv);
    await injectBridge(context);
    const page = await context.newPage();
    const complaints = consoleComplaints(page);
    await page.goto(srv.origin + '/login');
    await expect.poll(() => page.getByRole('heading', { name: 'Bienvenue !' }).isVisible()).toBe(true);
    expect(await page.getByTestId('login-form').count()).toBe(0);
    expect(await page.getByTestId('app-version').innerText()).toMatch(/^Bureau v/);
    expect(complaints).toEqual([]);
    await context.close();
  });
});
