// Loyalty points against the real server: points earned at the register exchanged on the customer's
// tab, the loyal customers listed with their value, and the list page when the point value cannot be
// read.
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { launchBrowser, newContext } from '../support/browser';
import {
  apiCall,
  seedSale,
  seedShop,
  signIn,
  startProvisionedServer,
  useSession,
  type CatalogueSeed,
  type ProvisionedServer,
  type Session,
} from '../support/fixtures';

interface Customer {
  id: string;
  full_name: string;
  phone: string;
  loyalty_points: number;
}

const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ').trim();

describe('loyalty points', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  let seed: CatalogueSeed;
  const pages: Page[] = [];

  beforeAll(async () => {
    srv = await startProvisionedServer();
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    seed = await seedShop(srv, admin.accessToken);
    browser = await launchBrowser();
  }, 180_000);
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((p) => p.context().close()));
  });
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  let phones = 0;
  // A customer who bought `bottles` waters at the register; answers the points that earned.
  async function customerWithPurchases(name: string, bottles: number): Promise<{ customer: Customer; points: number }> {
    const phone = '+2246207' + String(++phones).padStart(5, '0');
    const made = await apiCall<Customer>(srv, 'POST', '/customers/', { full_name: name, phone }, admin.accessToken);
    expect(made.status).toBe(201);
    if (bottles === 0) return { customer: made.body, points: 0 };
    const sale = await seedSale(srv, admin.accessToken, {
      lines: [{ variantId: seed.variants.water, quantity: bottles }],
      customerId: made.body.id,
    });
    const points = sale.loyalty_points_earned as number;
    expect(points).toBeGreaterThan(0);
    return { customer: made.body, points };
  }
  // Points at the default 50 GNF, as the page writes them.
  const gnf = (points: number) => `${(BigInt(points) * 50n).toLocaleString('fr-FR').replace(/[\u202f\u00a0]/g, ' ')} GNF`;

  async function open(path: string): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, admin);
    const page = await context.newPage();
    pages.push(page);
    await page.goto(srv.origin + path);
    return page;
  }

  const card = (page: Page) => page.locator('.card', { hasText: 'Utiliser des points' });

  it('exchanges points earned at the register on the tab: the figure and the first movement change', async () => {
    const { customer: c, points } = await customerWithPurchases('Fatoumata Sylla', 30);
    const page = await open('/customers/' + c.id);
    await page.getByRole('tab', { name: 'Fidélité' }).click();
    await expect.poll(() => page.getByTestId('loyalty-points').textContent()).toBe(String(points));
    expect(nbsp(await page.getByText('de remise disponible').textContent())).toBe(`points · ${gnf(points)} de remise disponible`);
    expect(await card(page).locator('tbody tr').allInnerTexts()).toEqual([`Points gagnés\t+${points}\t${points}`]);
    expect(await blockingViolations(page)).toEqual([]);

    // The browser refuses more than is held before anything is sent.
    const input = page.getByLabel('Utiliser des points');
    await input.fill(String(points + 1));
    await page.getByRole('button', { name: 'Échanger' }).click();
    expect(await input.evaluate((el: HTMLInputElement) => el.validity.rangeOverflow)).toBe(true);
    expect((await apiCall<Customer>(srv, 'GET', `/customers/${c.id}`, undefined, admin.accessToken)).body.loyalty_points).toBe(points);

    await input.fill('12');
    await page.getByRole('button', { name: 'Échanger' }).click();
    await expect.poll(async () => nbsp(await page.locator('.alert-success').textContent())).toBe('600 GNF de remise appliquée.');
    await expect.poll(() => page.getByTestId('loyalty-points').textContent()).toBe(String(points - 12));
    expect(await input.inputValue()).toBe('');
    expect((await card(page).locator('tbody tr').allInnerTexts())[0]).toBe(`Points utilisés\t-12\t${points - 12}`);
    expect(nbsp(await page.getByText('de remise disponible').textContent())).toBe(`points · ${gnf(points - 12)} de remise disponible`);
  });

  it('lists only the customers holding points, with their value', async () => {
    const { customer: holder, points } = await customerWithPurchases('Boutique Kaba', 4);
    await customerWithPurchases('Sans Points Camara', 0);
    const page = await open('/loyalty');
    await page.getByRole('heading', { level: 4, name: 'Programme de fidélité' }).waitFor();
    const table = page.locator('.card', { hasText: 'Clients fidélisés (' });
    const row = table.locator('tbody tr', { hasText: 'Boutique Kaba' });
    await row.waitFor();
    expect((await row.locator('td').allInnerTexts()).slice(1, 5).map(nbsp)).toEqual(['Boutique Kaba', holder.phone, String(points), gnf(points)]);
    expect(await table.getByText('Sans Points Camara').count()).toBe(0);
    const all = (await apiCall<Customer[]>(srv, 'GET', '/customers/', undefined, admin.accessToken)).body;
    const loyal = all.filter((c) => c.loyalty_points > 0);
    expect(await table.locator('tbody tr').count()).toBe(loyal.length);
    expect(await blockingViolations(page)).toEqual([]);

    await row.getByRole('button', { name: 'Actions' }).click();
    await page.getByRole('menuitem', { name: 'Voir la fiche' }).click();
    await page.waitForURL('**/customers/' + holder.id);
  });

  it('shows the error, no rows and tiles at 0 when the point value cannot be read', async () => {
    await customerWithPurchases('Mariama Touré', 6);
    const context = await newContext(browser, srv);
    await useSession(context, admin);
    const page = await context.newPage();
    pages.push(page);
    await page.route('**/api/v1/loyalty/settings', (route) =>
      route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify({ message: 'Réglages indisponibles.' }) }),
    );
    await page.goto(srv.origin + '/loyalty');
    await expect.poll(async () => nbsp(await page.locator('.alert-danger').textContent())).toBe('Réglages indisponibles.');
    const tiles = await page.locator('.card-body .fs-4').allInnerTexts();
    expect(tiles.map(nbsp)).toEqual(['0', '0', '0 GNF']);
    await page.getByText("Aucun client n'a encore de points de fidélité.").waitFor();
  });
});
