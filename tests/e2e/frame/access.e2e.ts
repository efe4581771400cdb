// The screens as people using a keyboard or a screen reader meet them: no serious or critical
// accessibility violation on the sign-in, users and company pages at both sizes, dialogs that take
// the focus, keep Tab inside, are named by their title and give the focus back, and a user menu
// that is a plain list moved with the arrows and closed with Escape.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { newContext, openPage } from '../support/browser';
import { signIn, startProvisionedServer, useSession } from '../support/fixtures';
import { browserSuite } from '../support/suite';

const SIZES = [
  { width: 1366, height: 768 },
  { width: 375, height: 812 },
];

describe('feedback in sight', () => {
  const suite = browserSuite(() => startProvisionedServer({ tenant: 'Boutique Keita' }), 120_000);

  async function signedIn(path: string, hold?: RegExp): Promise<{ page: Page; release: () => void }> {
    const admin = await signIn(suite.server, suite.server.admin.phone, suite.server.admin.password);
    const context = await newContext(suite.browser, suite.server);
    await useSession(context, admin);
    let release = () => {};
    if (hold) {
      const held = new Promise<void>((done) => (release = done));
      await context.route(hold, async (route) => {
        await held;
        await route.continue();
      });
    }
    const page = await context.newPage();
    await page.goto(suite.server.origin + path);
    return { page, release };
  }

  // [page, the call held back, its empty text]
  it.each([
    ['/online/orders', /\/api\/v1\/online\/orders/, 'Aucune commande en ligne.'],
    ['/pos/history', /\/api\/v1\/pos\/sales(\?|$)/, 'Aucune vente trouvée.'],
  ])('%s says it is loading until its list answers, and only then that it is empty', async (path, call, empty) => {
    const { page, release } = await signedIn(path, call);
    await page.getByTestId('list-loading').waitFor();
    expect(await page.getByText(empty).count()).toBe(0);
    release();
    await page.getByText(empty).waitFor();
    expect(await page.getByTestId('list-loading').count()).toBe(0);
    await page.context().close();
  });

  it('shows the users page as loading, not empty, until the accounts come', async () => {
    const { page, release } = await signedIn('/users', /\/api\/v1\/auth\/users/);
    await page.getByTestId('list-loading').waitFor();
    expect(await page.getByText('Aucun utilisateur.').count()).toBe(0);
    release();
    await expect.poll(() => page.getByTestId('list-loading').count()).toBe(0);
    await page.context().close();
  });

  it("shows the refusal of a new account inside its dialog", async () => {
    const { page } = await signedIn('/users');
    await page.getByRole('button', { name: 'Nouvel utilisateur' }).click();
    const dialog = page.getByTestId('create-user-dialog');
    await dialog.getByLabel('Nom complet *').fill('Doublon');
    await dialog.getByLabel('Téléphone *').fill(suite.server.admin.phone);
    await dialog.locator('input[type="password"]').first().fill('mot-de-passe-long');
    await dialog.locator('button[type="submit"]').click();
    await dialog.getByRole('alert').waitFor();
    expect(await page.locator('[role="alert"]').count()).toBe(1);
    await page.context().close();
  });
});

describe('accessibility of the back office', () => {
  const suite = browserSuite(() => startProvisionedServer({ tenant: 'Boutique Kaba' }), 120_000);

  async function signedIn(path: string, size = SIZES[0]): Promise<Page> {
    const admin = await signIn(suite.server, suite.server.admin.phone, suite.server.admin.password);
    const context = await newContext(suite.browser, suite.server);
    await useSession(context, admin);
    const page = await context.newPage();
    await page.setViewportSize(size);
    await page.goto(suite.server.origin + path);
    return page;
  }

  const focused = (page: Page) => page.evaluate(() => document.activeElement?.closest('[role="dialog"]')?.getAttribute('aria-labelledby') ?? null);

  it.each([
    ['the sign-in page', '/login', 'Se connecter'],
    ['the users page', '/users', 'Nouvel utilisateur'],
    ['the company page', '/company', "Informations de l'entreprise"],
  ])('finds no serious or critical violation on %s at both sizes', async (_what, path, landmark) => {
    for (const size of SIZES) {
      const page = path === '/login' ? await openPage(suite.browser, suite.server, path) : await signedIn(path, size);
      await page.setViewportSize(size);
      await page.getByText(landmark).first().waitFor();
      // Lists have answered: nothing says it is still loading.
      await expect.poll(() => page.locator('[aria-busy="true"]').count()).toBe(0);
      expect(await blockingViolations(page)).toEqual([]);
      if (path !== '/login') expect(await page.locator('main').count()).toBe(1);
      await page.context().close();
    }
  });

  it('takes the focus into a dialog named by its title, keeps Tab inside and gives the focus back', async () => {
    const page = await signedIn('/users');
    const opener = page.getByRole('button', { name: 'Nouvel utilisateur' });
    await opener.focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Nouvel utilisateur' });
    await dialog.waitFor();
    await expect.poll(() => focused(page)).not.toBeNull();
    // Twenty presses of Tab, forwards then back, never leave it.
    for (const key of ['Tab', 'Shift+Tab']) {
      for (let i = 0; i < 20; i++) {
        await page.keyboard.press(key);
        expect(await focused(page)).not.toBeNull();
      }
    }
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => opener.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.context().close();
  });

  it('moves through the user menu with the arrows and closes it with Escape', async () => {
    const page = await signedIn('/users');
    const button = page.getByTestId('user-menu-button');
    await button.focus();
    await page.keyboard.press('ArrowDown');
    const menu = page.getByTestId('user-menu');
    await menu.waitFor();
    const active = () => page.evaluate(() => document.activeElement?.textContent?.trim() ?? '');
    await expect.poll(active).toBe('Mon profil');
    await page.keyboard.press('ArrowDown');
    expect(await active()).toBe('Réglages du poste');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    expect(await active()).toMatch(/^À propos/);
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    expect(await button.evaluate((el) => el === document.activeElement)).toBe(true);
    // The role under the name is its French label.
    expect(await page.locator('.user-name-sub-text').textContent()).toBe('Administrateur');
    await page.context().close();
  });
});
