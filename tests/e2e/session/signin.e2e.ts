// Sign-in with phone and password in a plain browser, against the real server.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, newContext } from '../support/browser';
import {
  apiCall,
  signIn,
  staffOfEveryRole,
  startProvisionedServer,
  useSession,
  type Account,
  type ProvisionedServer,
  type Role,
} from '../support/fixtures';
import { fillSignIn } from './signInForm';

function stored(page: Page, key: string): Promise<string | null> {
  return page.evaluate((k) => window.localStorage.getItem(k), key);
}

describe('sign-in in a browser', () => {
  let srv: ProvisionedServer;
  let crew: Record<Role, Account>;
  let browser: Browser;
  beforeAll(async () => {
    srv = await startProvisionedServer();
    crew = await staffOfEveryRole(srv);
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  async function loginPage(): Promise<Page> {
    const context = await newContext(browser, srv);
    const page = await context.newPage();
    await page.goto(srv.origin + '/');
    await expect.poll(() => new URL(page.url()).pathname).toBe('/login');
    return page;
  }

  it.each([
    ['cashier', '/pos'],
    ['manager', '/'],
    ['admin', '/'],
  ] as const)('%s lands on %s with both tokens stored', async (role, landing) => {
    const page = await loginPage();
    const account = crew[role];
    // A lock left by an earlier session on this device does not survive a new sign-in.
    await page.evaluate((id) => window.localStorage.setItem('zelko.autoLock.lockedUser', id), account.id);
    await fillSignIn(page, `  ${account.phone} `, account.password);
    await expect.poll(() => new URL(page.url()).pathname).toBe(landing);
    await expect.poll(() => page.getByText(account.fullName).first().isVisible()).toBe(true);
    expect(await stored(page, 'durnam_access')).toBeTruthy();
    expect(await stored(page, 'durnam_refresh')).toBeTruthy();
    expect(Number(await stored(page, 'zelko.autoLock.lastActivity'))).toBeGreaterThan(Date.now() - 60_000);
    expect(await stored(page, 'zelko.autoLock.lockedUser')).toBeNull();
    // A reload restores the same session.
    await page.reload();
    await expect.poll(() => page.getByText(account.fullName).first().isVisible()).toBe(true);
    await page.context().close();
  });

  it('refuses a client account and stores nothing', async () => {
    const page = await loginPage();
    await fillSignIn(page, crew.client.phone, crew.client.password);
    const alert = page.getByTestId('login-form').getByRole('alert');
    await expect.poll(() => alert.textContent()).toBe('Accès réservé au personnel autorisé.');
    expect(await stored(page, 'durnam_access')).toBeNull();
    expect(await stored(page, 'durnam_refresh')).toBeNull();
    expect(new URL(page.url()).pathname).toBe('/login');
    await page.context().close();
  });

  it('shows the server refusal of a wrong password and keeps what was typed', async () => {
    const page = await loginPage();
    await fillSignIn(page, crew.manager.phone, 'pas-le-bon');
    const alert = page.getByTestId('login-form').getByRole('alert');
    await expect.poll(() => alert.isVisible()).toBe(true);
    expect((await alert.textContent())?.length).toBeGreaterThan(0);
    expect(await page.locator('#login-phone').inputValue()).toBe(crew.manager.phone);
    expect(await page.locator('#login-password').inputValue()).toBe('pas-le-bon');
    expect(await stored(page, 'durnam_access')).toBeNull();
    await page.context().close();
  });

  it('the eye button shows and hides the password and is out of the Tab order', async () => {
    const page = await loginPage();
    const field = page.locator('#login-password');
    await field.fill('secret');
    const eye = page.getByRole('button', { name: 'Afficher le mot de passe' });
    expect(await eye.getAttribute('tabindex')).toBe('-1');
    await eye.click();
    expect(await field.getAttribute('type')).toBe('text');
    await page.getByRole('button', { name: 'Masquer le mot de passe' }).click();
    expect(await field.getAttribute('type')).toBe('password');
    await page.context().close();
  });

  it('the temporary-password road: the earlier refresh token goes, weak or mismatched passwords are refused, then "/"', async () => {
    const admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    const reset = await apiCall<{ temporary_password: string }>(
      srv,
      'POST',
      `/auth/users/${crew.manager.id}/reset-password`,
      {},
      admin.accessToken,
    );
    expect(reset.status).toBe(200);
    const temporary = reset.body.temporary_password;

    // Someone else signed in earlier on this browser and left a refresh token behind.
    const earlier = await signIn(srv, crew.cashier.phone, crew.cashier.password);
    const context = await newContext(browser, srv);
    await context.addInitScript((refresh) => {
      if (!window.localStorage.getItem('seeded')) {
        window.localStorage.setItem('seeded', '1');
        window.localStorage.setItem('durnam_refresh', refresh);
      }
    }, earlier.refreshToken);
    const changes: string[] = [];
    context.on('request', (r) => {
      if (r.url().includes('/auth/change-password')) changes.push(r.method());
    });
    const page = await context.newPage();
    await page.goto(srv.origin + '/login');
    await fillSignIn(page, crew.manager.phone, temporary);
    await expect.poll(() => page.getByTestId('new-password-form').isVisible()).toBe(true);
    expect(await page.getByText('Mot de passe temporaire : choisissez votre nouveau mot de passe').isVisible()).toBe(true);
    expect(await stored(page, 'durnam_access')).toBeTruthy();
    expect(await stored(page, 'durnam_refresh')).toBeNull();
    expect(await page.getByRole('link', { name: "Télécharger l'appli de bureau (Windows)" }).count()).toBe(0);

    const form = page.getByTestId('new-password-form');
    await page.locator('#login-new-password').fill('1234567');
    await page.locator('#login-confirm-password').fill('1234567');
    await page.getByRole('button', { name: 'Enregistrer le mot de passe' }).click();
    await expect
      .poll(() => form.getByRole('alert').textContent())
      .toBe('Le nouveau mot de passe doit contenir au moins 8 caractères.');
    await page.locator('#login-new-password').fill('nouveau-secret');
    await page.locator('#login-confirm-password').fill('nouveau-secreT');
    await page.getByRole('button', { name: 'Enregistrer le mot de passe' }).click();
    await expect.poll(() => form.getByRole('alert').textContent()).toBe('Les deux mots de passe ne correspondent pas.');
    expect(changes).toEqual([]);

    await page.locator('#login-confirm-password').fill('nouveau-secret');
    await page.getByRole('button', { name: 'Enregistrer le mot de passe' }).click();
    await expect.poll(() => new URL(page.url()).pathname).toBe('/');
    await expect.poll(() => page.getByText(crew.manager.fullName).first().isVisible()).toBe(true);
    expect(changes).toEqual(['POST']);
    expect(await stored(page, 'durnam_refresh')).toBeTruthy();
    const again = await signIn(srv, crew.manager.phone, 'nouveau-secret');
    expect(again.passwordChangeRequired).toBe(false);
    crew.manager.password = 'nouveau-secret';
    await context.close();
  });

  it('a reload during the change of a temporary password shows the change form again, never the application', async () => {
    const admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    const account = crew.cashier;
    const reset = await apiCall<{ temporary_password: string }>(
      srv,
      'POST',
      `/auth/users/${account.id}/reset-password`,
      {},
      admin.accessToken,
    );
    expect(reset.status).toBe(200);
    const temporary = reset.body.temporary_password;
    const page = await loginPage();
    await fillSignIn(page, account.phone, temporary);
    await expect.poll(() => page.getByTestId('new-password-form').isVisible()).toBe(true);
    expect(await page.locator('#login-temporary-password').count()).toBe(0);

    await page.reload();
    const form = page.getByTestId('new-password-form');
    await expect.poll(() => form.isVisible(), { timeout: 20_000 }).toBe(true);
    expect(await page.getByText('Mot de passe temporaire : choisissez votre nouveau mot de passe').isVisible()).toBe(true);
    expect(new URL(page.url()).pathname).toBe('/login');
    expect(await page.getByText(account.fullName).count()).toBe(0);

    // The temporary password typed before the reload is asked again, and checked by the server.
    await page.locator('#login-temporary-password').fill('pas-le-bon');
    await page.locator('#login-new-password').fill('encore-neuf-1');
    await page.locator('#login-confirm-password').fill('encore-neuf-1');
    await page.getByRole('button', { name: 'Enregistrer le mot de passe' }).click();
    await expect.poll(() => form.getByRole('alert').textContent()).toBe('Mot de passe actuel incorrect.');
    await page.locator('#login-temporary-password').fill(temporary);
    await page.getByRole('button', { name: 'Enregistrer le mot de passe' }).click();
    await expect.poll(() => new URL(page.url()).pathname).toBe('/pos');
    await expect.poll(() => page.getByText(account.fullName).first().isVisible()).toBe(true);
    account.password = 'encore-neuf-1';
    await page.context().close();
  });

  it('restores the session when /auth/me answers at the 5th try, after pauses of 1, 2, 3 and 3 s', async () => {
    const session = await signIn(srv, crew.manager.phone, crew.manager.password);
    const context = await newContext(browser, srv);
    await useSession(context, session);
    let tries = 0;
    await context.route('**/api/v1/auth/me', (route) => {
      tries++;
      // The first four find the local server still starting.
      return tries <= 4 ? route.abort('connectionrefused') : route.fallback();
    });
    // A pause runs on the page from the failure of a try to the next try, timed on the page's own
    // clock: the trip of each try through the route above to this process and back is not in it.
    await context.addInitScript(() => {
      const w = window as unknown as { __tries: Array<{ sent: number; ended: number }> };
      w.__tries = [];
      const open = XMLHttpRequest.prototype.open;
      XMLHttpRequest.prototype.open = function (this: XMLHttpRequest, method: string, url: string | URL, ...rest: unknown[]) {
        if (String(url).endsWith('/auth/me')) {
          const t = { sent: performance.now(), ended: NaN };
          w.__tries.push(t);
          this.addEventListener('loadend', () => (t.ended = performance.now()));
        }
        return (open as (...a: unknown[]) => void).call(this, method, url, ...rest);
      } as typeof XMLHttpRequest.prototype.open;
    });
    const page = await context.newPage();
    await page.goto(srv.origin + '/');
    expect(await page.getByText('Chargement...').isVisible()).toBe(true);
    await expect.poll(() => page.getByText(crew.manager.fullName).first().isVisible(), { timeout: 20_000 }).toBe(true);
    expect(new URL(page.url()).pathname).toBe('/');
    expect(tries).toBe(5);
    const sent = await page.evaluate(() => (window as unknown as { __tries: Array<{ sent: number; ended: number }> }).__tries);
    expect(sent).toHaveLength(5);
    const pauses = sent.slice(1).map((t, i) => t.sent - sent[i].ended);
    [1000, 2000, 3000, 3000].forEach((expected, i) => {
      expect(pauses[i]).toBeGreaterThanOrEqual(expected - 50);
      expect(pauses[i]).toBeLessThan(expected + 2000);
    });
    await context.close();
  });

  it('a restore that keeps failing keeps the tokens and shows the sign-in page', async () => {
    const session = await signIn(srv, crew.cashier.phone, crew.cashier.password);
    const context = await newContext(browser, srv);
    await useSession(context, session);
    let tries = 0;
    await context.route('**/api/v1/auth/me', (route) => {
      tries += 1;
      return route.abort('connectionrefused');
    });
    const page = await context.newPage();
    await page.clock.install();
    await page.goto(srv.origin + '/');
    for (let i = 0; i < 400 && new URL(page.url()).pathname !== '/login'; i++) await page.clock.runFor(1000);
    await expect.poll(() => page.getByTestId('login-form').isVisible()).toBe(true);
    expect(tries).toBe(45);
    expect(await stored(page, 'durnam_access')).toBe(session.accessToken);
    expect(await stored(page, 'durnam_refresh')).toBe(session.refreshToken);
    await context.close();
  });
});
