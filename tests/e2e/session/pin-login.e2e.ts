// Quick PIN sign-in on an activated terminal, in Chromium given a desktop bridge.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, newContext } from '../support/browser';
import {
  apiCall,
  createUser,
  signIn,
  startProvisionedServer,
  type Account,
  type ProvisionedServer,
} from '../support/fixtures';
import { injectBridge } from './bridge';

describe('quick PIN sign-in', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let cashier: Account;
  let manager: Account;
  let spare: Account;
  beforeAll(async () => {
    srv = await startProvisionedServer();
    const admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    cashier = await createUser(srv, admin.accessToken, { role: 'cashier', fullName: 'Aminata Touré', pin: '4321' });
    manager = await createUser(srv, admin.accessToken, { role: 'manager', fullName: 'Boubacar Sylla', signInPin: '567890' });
    spare = await createUser(srv, admin.accessToken, { role: 'cashier', fullName: 'Cellou Barry', pin: '1111' });
    const activated = await apiCall(srv, 'POST', '/local/sync/activate', {
      central_url: 'https://central.zelko.gn',
      phone: srv.admin.phone,
      password: srv.admin.password,
      name: 'Caisse 1',
    });
    expect(activated.status).toBe(200);
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  async function shellLogin(): Promise<Page> {
    const context = await newContext(browser, srv);
    await injectBridge(context);
    const page = await context.newPage();
    await page.goto(srv.origin + '/login');
    await expect.poll(() => page.getByTestId('quick-pin-login').isVisible()).toBe(true);
    return page;
  }

  const person = (page: Page, name: string) => page.getByTestId('quick-pin-login').getByRole('button', { name });

  it('lists the staff with a PIN and signs a cashier in to /pos', async () => {
    const page = await shellLogin();
    const list = page.getByTestId('quick-pin-login');
    expect((await list.getByRole('button').allInnerTexts()).map((t) => t.replace(/\s+/g, ' '))).toEqual([
      'Aminata Touré Caissier',
      'Boubacar Sylla Gérant',
      'Cellou Barry Caissier',
    ]);
    await person(page, 'Aminata Touré').click();
    const pin = list.getByLabel('Code PIN');
    await expect.poll(() => pin.evaluate((el) => el === document.activeElement)).toBe(true);
    const go = list.getByRole('button', { name: 'Se connecter' });
    await pin.pressSequentially('4a3b2');
    expect(await pin.inputValue()).toBe('432');
    expect(await go.isDisabled()).toBe(true);
    await pin.pressSequentially('0000');
    expect(await pin.inputValue()).toBe('432000');

    await go.click();
    await expect.poll(() => list.getByRole('alert').innerText()).toBe('Code PIN incorrect.');
    expect(await pin.inputValue()).toBe('');

    await list.getByRole('button', { name: 'Autre personne' }).click();
    expect(await list.getByLabel('Code PIN').count()).toBe(0);
    await person(page, 'Aminata Touré').click();
    expect(await list.getByLabel('Code PIN').inputValue()).toBe('');
    expect(await list.getByRole('alert').count()).toBe(0);
    await list.getByLabel('Code PIN').fill('4321');
    await list.getByRole('button', { name: 'Se connecter' }).click();
    await expect.poll(() => new URL(page.url()).pathname).toBe('/pos');
    await expect.poll(() => page.getByText(cashier.fullName).first().isVisible()).toBe(true);
    expect(await page.evaluate(() => window.localStorage.getItem('durnam_refresh'))).toBeTruthy();
    await page.context().close();
  });

  it('a manager with a six-digit PIN lands on "/"', async () => {
    const page = await shellLogin();
    await person(page, 'Boubacar Sylla').click();
    await page.getByTestId('quick-pin-login').getByLabel('Code PIN').fill('567890');
    await page.getByTestId('quick-pin-login').getByRole('button', { name: 'Se connecter' }).click();
    await expect.poll(() => new URL(page.url()).pathname).toBe('/');
    await expect.poll(() => page.getByText(manager.fullName).first().isVisible()).toBe(true);
    await page.context().close();
  });

  it('blocks a PIN after five wrong tries, refuses the right one and no longer lists the person', async () => {
    const page = await shellLogin();
    const list = page.getByTestId('quick-pin-login');
    await person(page, 'Cellou Barry').click();
    for (let i = 1; i <= 5; i++) {
      await list.getByLabel('Code PIN').fill('9999');
      await list.getByRole('button', { name: 'Se connecter' }).click();
      await expect.poll(() => list.getByLabel('Code PIN').inputValue()).toBe('');
      await expect
        .poll(() => list.getByRole('alert').innerText())
        .toBe(i < 5 ? 'Code PIN incorrect.' : 'Code bloqué : connectez-vous avec votre mot de passe pour le réactiver.');
    }
    await list.getByLabel('Code PIN').fill('1111');
    await list.getByRole('button', { name: 'Se connecter' }).click();
    await expect
      .poll(() => list.getByRole('alert').innerText())
      .toBe('Code bloqué : connectez-vous avec votre mot de passe pour le réactiver.');
    expect(new URL(page.url()).pathname).toBe('/login');
    expect(await page.evaluate(() => window.localStorage.getItem('durnam_access'))).toBeNull();

    await page.reload();
    await expect.poll(() => person(page, 'Aminata Touré').isVisible()).toBe(true);
    expect(await person(page, 'Cellou Barry').count()).toBe(0);
    expect(spare.id).toBeTruthy();
    await page.context().close();
  });
});
