// Auto-lock and the lock screen, in Chromium given a desktop bridge, against the real server.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, newContext } from '../support/browser';
import {
  apiCall,
  createUser,
  signIn,
  startProvisionedServer,
  useSession,
  type Account,
  type ProvisionedServer,
} from '../support/fixtures';
import { injectBridge } from './bridge';

function stored(page: Page, key: string): Promise<string | null> {
  return page.evaluate((k) => window.localStorage.getItem(k), key);
}

const rootInert = (page: Page) => page.evaluate(() => document.getElementById('root')!.hasAttribute('inert'));
const lockNow = (page: Page) => page.evaluate(() => window.dispatchEvent(new Event('zelko:lock-now')));

describe('auto-lock and lock screen', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let adminToken: string;
  beforeAll(async () => {
    srv = await startProvisionedServer();
    adminToken = (await signIn(srv, srv.admin.phone, srv.admin.password)).accessToken;
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  async function signedIn(account: Account, options: { shell?: boolean; minutes?: number } = {}): Promise<Page> {
    const session = await signIn(srv, account.phone, account.password);
    const context = await newContext(browser, srv);
    if (options.shell !== false) await injectBridge(context);
    await useSession(context, session);
    if (options.minutes) {
      await context.addInitScript((m) => {
        if (!window.localStorage.getItem('zelko.autoLock.minutes')) window.localStorage.setItem('zelko.autoLock.minutes', m);
      }, String(options.minutes));
    }
    const page = await context.newPage();
    await page.clock.install();
    await page.goto(srv.origin + '/');
    await expect.poll(() => page.getByText(account.fullName).first().isVisible()).toBe(true);
    return page;
  }

  it('locks after one minute without use, refuses a wrong PIN and opens with the right one', async () => {
    const cashier = await createUser(srv, adminToken, { role: 'cashier', pin: '1357', fullName: 'Fatou Keita' });
    const page = await signedIn(cashier, { minutes: 1 });
    const lock = page.getByTestId('lock-screen');

    // Activity keeps it open.
    for (let i = 0; i < 4; i++) {
      await page.clock.runFor(20_000);
      await page.mouse.move(10 + i, 10);
    }
    expect(await lock.count()).toBe(0);
    await page.clock.runFor(55_000);
    expect(await lock.count()).toBe(0);
    await page.clock.runFor(10_000);
    await expect.poll(() => lock.isVisible()).toBe(true);
    expect(await lock.getAttribute('aria-label')).toBe('Session verrouillée');
    expect(await lock.innerText()).toContain('Fatou Keita');
    expect(await rootInert(page)).toBe(true);
    expect(await stored(page, 'zelko.autoLock.lockedUser')).toBe(cashier.id);
    // The lock sits outside the inert root.
    expect(await page.evaluate(() => document.getElementById('root')!.contains(document.querySelector('[data-testid="lock-screen"]')))).toBe(false);

    const pin = page.getByTestId('lock-pin');
    await expect.poll(() => pin.evaluate((el) => el === document.activeElement)).toBe(true);
    // No caret in the middle of the centred placeholder; it shows with the first digit.
    const caret = () => pin.evaluate((el) => getComputedStyle(el).caretColor);
    expect(await caret()).toBe('rgba(0, 0, 0, 0)');
    await pin.pressSequentially('9a9x99');
    expect(await caret()).not.toBe('rgba(0, 0, 0, 0)');
    expect(await pin.inputValue()).toBe('9999');
    await page.getByRole('button', { name: 'Déverrouiller' }).click();
    await expect.poll(() => lock.getByRole('alert').innerText()).toBe('Code PIN incorrect.');
    expect(await pin.inputValue()).toBe('');
    expect(await page.getByRole('button', { name: 'Déverrouiller' }).isDisabled()).toBe(true);

    await pin.fill('1357');
    await page.getByRole('button', { name: 'Déverrouiller' }).click();
    await expect.poll(() => lock.count()).toBe(0);
    expect(await rootInert(page)).toBe(false);
    expect(await stored(page, 'zelko.autoLock.lockedUser')).toBeNull();
    await page.context().close();
  });

  it('survives a reload, and "Changer d\'utilisateur" signs out', async () => {
    const cashier = await createUser(srv, adminToken, { role: 'cashier', pin: '2468' });
    const page = await signedIn(cashier);
    await lockNow(page);
    await expect.poll(() => page.getByTestId('lock-screen').isVisible()).toBe(true);
    await page.reload();
    await expect.poll(() => page.getByTestId('lock-screen').isVisible()).toBe(true);
    expect(await rootInert(page)).toBe(true);

    await page.getByRole('button', { name: "Changer d'utilisateur" }).click();
    await expect.poll(() => new URL(page.url()).pathname).toBe('/login');
    expect(await page.getByTestId('lock-screen').count()).toBe(0);
    expect(await rootInert(page)).toBe(false);
    expect(await stored(page, 'durnam_access')).toBeNull();
    expect(await stored(page, 'durnam_refresh')).toBeNull();
    expect(await stored(page, 'zelko.autoLock.lockedUser')).toBeNull();
    await page.context().close();
  });

  it('opens by password without taking the tokens of that sign-in', async () => {
    const manager = await createUser(srv, adminToken, { role: 'manager', signInPin: '8642' });
    const page = await signedIn(manager);
    const access = await stored(page, 'durnam_access');
    const refresh = await stored(page, 'durnam_refresh');
    // A dialog open in the page body, outside the root, is out of reach under the lock too.
    await page.getByTestId('user-menu-button').click();
    await page.getByRole('button', { name: 'Mon profil' }).click();
    const inDialog = page.getByPlaceholder('Mot de passe actuel');
    const dialogInert = () => inDialog.evaluate((el) => el.closest('[inert]') !== null);
    expect(await dialogInert()).toBe(false);
    await lockNow(page);
    await expect.poll(dialogInert).toBe(true);
    const lock = page.getByTestId('lock-screen');
    await lock.getByRole('button', { name: 'Utiliser le mot de passe' }).click();
    const field = lock.getByPlaceholder('Mot de passe');
    await expect.poll(() => field.evaluate((el) => el === document.activeElement)).toBe(true);
    await field.fill('pas-le-bon');
    await lock.getByRole('button', { name: 'Déverrouiller' }).click();
    await expect.poll(() => lock.getByRole('alert').innerText()).toBe('Mot de passe incorrect.');
    expect(await field.inputValue()).toBe('');
    await field.fill(manager.password);
    const login = page.waitForResponse((r) => r.url().endsWith('/auth/login') && r.status() === 200);
    await lock.getByRole('button', { name: 'Déverrouiller' }).click();
    const opened = (await (await login).json()) as { access_token: string; refresh_token: string };
    await expect.poll(() => lock.count()).toBe(0);
    expect(await dialogInert()).toBe(false);
    expect(await stored(page, 'durnam_access')).toBe(access);
    expect(await stored(page, 'durnam_refresh')).toBe(refresh);
    // The session that check opened is over on the server, its 30-day refresh token with it;
    // the page's own session goes on.
    expect((await apiCall(srv, 'POST', '/auth/refresh', {}, opened.refresh_token)).status).toBe(401);
    expect((await apiCall(srv, 'GET', '/auth/me', undefined, opened.access_token)).status).toBe(401);
    expect((await apiCall(srv, 'GET', '/auth/me', undefined, access!)).status).toBe(200);
    await page.context().close();
  });

  it('moves to the password when the server throttles PINs, and a blocked PIN is never offered', async () => {
    const cashier = await createUser(srv, adminToken, { role: 'cashier', pin: '1122' });
    const page = await signedIn(cashier);
    await lockNow(page);
    const lock = page.getByTestId('lock-screen');
    const pin = page.getByTestId('lock-pin');
    for (let i = 0; i < 4; i++) {
      await pin.fill('0000');
      await lock.getByRole('button', { name: 'Déverrouiller' }).click();
      await expect.poll(() => pin.inputValue()).toBe('');
      expect(await lock.getByRole('alert').innerText()).toBe('Code PIN incorrect.');
    }
    await pin.fill('0000');
    await lock.getByRole('button', { name: 'Déverrouiller' }).click();
    await expect.poll(() => lock.getByPlaceholder('Mot de passe').isVisible()).toBe(true);
    expect(await lock.getByRole('alert').innerText()).toBe(
      'Code bloqué : connectez-vous avec votre mot de passe pour le réactiver.',
    );
    await page.reload();
    await expect.poll(() => lock.getByPlaceholder('Mot de passe').isVisible()).toBe(true);
    expect(await page.getByTestId('lock-pin').count()).toBe(0);
    await page.context().close();
  });

  it('does nothing in a plain browser', async () => {
    const manager = await createUser(srv, adminToken, { role: 'manager' });
    const page = await signedIn(manager, { shell: false, minutes: 1 });
    await lockNow(page);
    await page.clock.runFor(120_000);
    expect(await page.getByTestId('lock-screen').count()).toBe(0);
    expect(await rootInert(page)).toBe(false);
    expect(await stored(page, 'zelko.autoLock.lockedUser')).toBeNull();
    await page.context().close();
  });
});
