// The top bar's search and alerts against the real server, with the page's clock under control.
import type { BrowserContext } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { staffOfEveryRole, type Role, type Session } from '../support/fixtures';
import { frameSuite, poll, sessionOf } from './helpers';

describe('search and alerts of the top bar', () => {
  const frame = frameSuite();
  const sessions = {} as Record<Role, Session>;

  beforeAll(async () => {
    const crew = await staffOfEveryRole(frame.server);
    for (const role of ['manager', 'cashier'] as const) sessions[role] = await sessionOf(frame.server, crew[role]);
  });

  // The page with its clock stopped once the frame is up, and the API requests it sends from then on.
  async function open(role: Role, path = '/') {
    const sent: URL[] = [];
    // Listening from before the page loads: on a busy machine the calls made at mount can go out
    // before the load is reported here.
    const listen = async (context: BrowserContext) =>
      context.on('request', (r) => {
        const url = new URL(r.url());
        if (url.pathname.startsWith('/api/v1/')) sent.push(url);
      });
    const { page } = await frame.open(sessions[role], path, { clock: true, prepare: listen });
    await page.getByTestId('side-menu').waitFor();
    await page.clock.pauseAt(Date.now() + 1000);
    const asked = (path: string) => sent.filter((u) => u.pathname === '/api/v1' + path);
    return { page, sent, asked };
  }

  describe('global search', () => {
    it('asks both lists once, 300 ms after the last key, and says when nothing is found', async () => {
      const { page, asked } = await open('manager');
      const box = page.getByPlaceholder('Rechercher un produit, un client...');
      const results = page.getByTestId('global-search-results');
      await box.click();
      await box.pressSequentially('r');
      await page.clock.runFor(1000);
      expect(asked('/search/products')).toHaveLength(0);
      expect(await results.count()).toBe(0);

      await box.pressSequentially('i');
      expect(await results.textContent()).toBe('Recherche...');
      await page.clock.runFor(150);
      await box.pressSequentially('z');
      await page.clock.runFor(299);
      expect(asked('/search/products')).toHaveLength(0);
      expect(asked('/customers/')).toHaveLength(0);
      await page.clock.runFor(1);
      await poll(() => asked('/customers/').length).toBe(1);
      await poll(() => asked('/search/products').length).toBe(1);
      expect(asked('/search/products')[0].searchParams.get('q')).toBe('riz');
      expect(asked('/search/products')[0].searchParams.get('limit')).toBe('6');
      expect(asked('/customers/')[0].searchParams.get('search')).toBe('riz');
      await poll(() => results.textContent()).toBe('Aucun résultat pour « riz ».');

      await page.keyboard.press('Escape');
      await results.waitFor({ state: 'detached' });
      await box.pressSequentially('e');
      await page.clock.runFor(300);
      await poll(() => asked('/customers/').length).toBe(2);
      expect(await results.count()).toBe(0);
      await page.mouse.click(700, 500);
      await box.click();
      await poll(() => results.textContent()).toBe('Aucun résultat pour « rize ».');
    });

    it('never asks the products for a cashier', async () => {
      const { page, asked } = await open('cashier', '/pos');
      const box = page.getByPlaceholder('Rechercher un produit, un client...');
      await box.click();
      await box.pressSequentially('  ab ');
      await page.clock.runFor(300);
      await poll(() => asked('/customers/').length).toBe(1);
      expect(asked('/customers/')[0].searchParams.get('search')).toBe('ab');
      await poll(() => page.getByTestId('global-search-results').textContent()).toBe('Aucun résultat pour « ab ».');
      await page.clock.runFor(5000);
      expect(asked('/search/products')).toHaveLength(0);
    });
  });

  describe('alerts bell', () => {
    it('asks the server at mount, then every 60 seconds', async () => {
      const { page, asked } = await open('manager');
      await poll(() => asked('/notifications/').length).toBeGreaterThanOrEqual(1);
      // Where the minute falls against the paused clock depends on how long the page took to come
      // up, so the polls' times are read on the page's own clock, not counted from an arbitrary start.
      await page.evaluate(() => {
        const w = window as unknown as { __polls: number[] };
        w.__polls = [];
        const open = XMLHttpRequest.prototype.open;
        XMLHttpRequest.prototype.open = function (this: XMLHttpRequest, method: string, url: string | URL, ...rest: unknown[]) {
          if (String(url).includes('/notifications/')) w.__polls.push(Date.now());
          return (open as (...a: unknown[]) => void).call(this, method, url, ...rest);
        } as typeof XMLHttpRequest.prototype.open;
      });
      const polls = () => page.evaluate(() => (window as unknown as { __polls: number[] }).__polls);
      const start = await page.evaluate(() => Date.now());
      await page.clock.runFor(180_000);
      await poll(async () => (await polls()).length).toBe(3);
      const [a, b, c] = await polls();
      expect(a - start).toBeLessThanOrEqual(60_000);
      expect([b - a, c - b]).toEqual([60_000, 60_000]);
    });

    it('keeps the panel inside a phone-sized window', async () => {
      const { page } = await open('manager');
      await page.setViewportSize({ width: 375, height: 812 });
      await page.getByRole('button', { name: 'Alertes' }).click();
      const box = await page.getByTestId('notifications-dropdown').boundingBox();
      expect(box && box.x >= 0 && box.x + box.width <= 375).toBe(true);
    });

    it('shows an empty list and the dialog with its filters', async () => {
      const { page, asked } = await open('manager');
      const bell = page.getByRole('button', { name: 'Alertes' });
      expect(await page.getByTestId('notifications-badge').count()).toBe(0);
      await bell.click();
      const dropdown = page.getByTestId('notifications-dropdown');
      expect(await dropdown.textContent()).toContain('Alertes (0)');
      expect(await dropdown.textContent()).toContain('Aucune alerte.');
      await page.getByTestId('notifications-see-all').click();
      await dropdown.waitFor({ state: 'detached' });
      const dialog = page.getByTestId('notifications-dialog');
      await dialog.waitFor();
      expect(await page.locator('.modal-header h5').textContent()).toBe('Notifications (0)');
      expect(await dialog.getByRole('group', { name: 'Urgence' }).getByRole('button').allTextContents()).toEqual([
        'Toutes (0)',
        'Urgent (0)',
        'À surveiller (0)',
        'Information (0)',
      ]);
      expect(await dialog.getByLabel("Type d'alerte").count()).toBe(0);
      expect(await dialog.textContent()).toContain('Aucune notification.');
      const before = asked('/notifications/').length;
      await dialog.getByRole('button', { name: 'Actualiser' }).click();
      await poll(() => asked('/notifications/').length).toBe(before + 1);
    });

    it('is not there for a cashier, who never asks for alerts', async () => {
      const { page, asked } = await open('cashier', '/pos');
      await page.clock.runFor(61_000);
      expect(await page.getByRole('button', { name: 'Alertes' }).count()).toBe(0);
      expect(asked('/notifications/')).toHaveLength(0);
    });
  });
});
