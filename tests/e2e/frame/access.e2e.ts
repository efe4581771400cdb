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
