// The dashboard and the reports screen in Chromium against the real server: the day's figures of
// sales in two cities, the charts drawn in the theme's colours and again after a theme switch, the
// summary's failure alone; a CSV saved under its period's name, and a refused export's message.
import { readFileSync } from 'node:fs';
import type { Browser, Page, Route } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { launchBrowser, newContext } from '../support/browser';
import {
  apiCall,
  createUser,
  seedSale,
  seedShop,
  signIn,
  startProvisionedServer,
  useSession,
  type CatalogueSeed,
  type ProvisionedServer,
  type Session,
} from '../support/fixtures';

const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ').trim();
const gnf = (amount: string) => Math.round(Number(amount)).toLocaleString('fr-FR').replace(/[\u202f\u00a0]/g, ' ') + ' GNF';

describe('dashboard and reports', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  let manager: Session;
  let seed: CatalogueSeed;
  let revenue = 0;
  const pages: Page[] = [];

  beforeAll(async () => {
    srv = await startProvisionedServer({ stores: ['Magasin Centre', 'Dépôt Kindia'] });
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    seed = await seedShop(srv, admin.accessToken);
    for (const [store, city] of [
      [srv.stores[0], 'Conakry'],
      [srv.stores[1], 'Kindia'],
    ] as const) {
      const moved = await apiCall(srv, 'PATCH', `/stores/${store.id}`, { city }, admin.accessToken);
      expect(moved.status).toBe(200);
    }
    const restock = await apiCall(
      srv,
      'POST',
      '/stock/restock',
      { store_id: srv.stores[1].id, variant_id: seed.variants.water, quantity: 20 },
      admin.accessToken,
    );
    expect(restock.status).toBe(201);
    for (const [storeId, quantity] of [
      [srv.stores[0].id, 3],
      [srv.stores[1].id, 2],
    ] as const) {
      const sale = await seedSale(srv, admin.accessToken, { storeId, lines: [{ variantId: seed.variants.water, quantity }] });
      revenue += Number(sale.total_amount);
    }
    const account = await createUser(srv, admin.accessToken, { role: 'manager' });
    manager = await signIn(srv, account.phone, account.password);
    browser = await launchBrowser();
  }, 180_000);
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((p) => p.context().close()));
  });
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  async function open(path: string, who: Session): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, who);
    const page = await context.newPage();
    pages.push(page);
    await page.goto(srv.origin + path);
    return page;
  }

  const tile = (page: Page, label: string) =>
    page.locator('.crm-widget .col', { hasText: label }).locator('h2').innerText().then(nbsp);
  const curveCard = (page: Page) => page.locator('.card', { hasText: "Chiffre d'affaires - 30 jours" });

  it('shows the day of two cities to the manager, its charts drawn in the theme colours, again after a switch', async () => {
    const page = await open('/', manager);
    await page.getByRole('heading', { name: 'Tableau de bord' }).waitFor();
    expect(await tile(page, 'CA du jour')).toBe(gnf(String(revenue)));
    expect(await tile(page, 'Ventes du jour')).toBe('2');
    await expect.poll(() => tile(page, 'CA 30 jours')).toBe(gnf(String(revenue)));
    const cities = page.locator('.card', { hasText: 'Ventes du jour par ville' }).locator('tbody tr');
    expect((await cities.allInnerTexts()).map((r) => nbsp(r).split(/\s+/)[0]).sort()).toEqual(['Conakry', 'Kindia']);
    await page.locator('.card', { hasText: 'Paiements par methode' }).locator('.apexcharts-canvas').waitFor();
    // The legend is a feature of the library the client brings in by itself.
    await page.locator('.card', { hasText: 'Paiements par methode' }).locator('.apexcharts-legend-series').first().waitFor();
    await page.locator('.card', { hasText: 'Top produits (CA)' }).locator('.apexcharts-canvas').waitFor();
    await page.getByText('Aucune alerte de stock.').waitFor();

    // The curve's colour is the theme's primary, read again when the theme changes.
    const stroke = () => curveCard(page).locator('path.apexcharts-area:not([stroke="none"])').first().getAttribute('stroke');
    const primary = () =>
      page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--vz-primary').trim());
    const light = await primary();
    expect(light).toMatch(/^#[0-9a-f]{6}$/i);
    await expect.poll(stroke).toBe(light);
    expect(await blockingViolations(page)).toEqual([]);
    await page.getByRole('button', { name: 'Theme' }).click();
    await expect.poll(() => page.evaluate(() => document.documentElement.getAttribute('data-bs-theme'))).toBe('dark');
    const dark = await primary();
    expect(dark).not.toBe(light);
    await expect.poll(stroke).toBe(dark);
  });

  it('opens for the admin too; a failed summary shows its message alone', async () => {
    const page = await open('/', admin);
    await page.getByRole('heading', { name: 'Tableau de bord' }).waitFor();
    await curveCard(page).locator('.apexcharts-canvas').waitFor();

    const refuse = (route: Route) => route.fulfill({ status: 503, json: { message: 'Base de données indisponible.' } });
    await page.route('**/api/v1/dashboard/summary', refuse);
    await page.reload();
    const alert = page.getByRole('alert').filter({ hasText: 'Base de données indisponible.' });
    await alert.waitFor();
    expect(nbsp(await alert.innerText())).toBe('Base de données indisponible.');
    expect(await page.getByRole('heading', { name: 'Tableau de bord' }).count()).toBe(0);
  });

  it("saves the sales of today's period under its name, and shows the server's refusal of a bad date", async () => {
    const page = await open('/reports', manager);
    await page.getByRole('heading', { name: 'Rapports & exports' }).waitFor();
    await page.locator('.card', { hasText: "Chiffre d'affaires — 30 jours" }).locator('.apexcharts-canvas').waitFor();
    const today = new Date().toISOString().slice(0, 10);
    expect(await page.getByLabel('Du').inputValue()).toBe(today);
    expect(await page.getByLabel('Au').inputValue()).toBe(today);

    const row = (label: string) => page.getByRole('row', { name: new RegExp('^' + label.replace(/[()]/g, '\\$&')) });
    const download = page.waitForEvent('download');
    await row('Ventes (CSV)').getByRole('button', { name: 'Télécharger' }).click();
    const file = await download;
    expect(file.suggestedFilename()).toBe(`ventes_${today}_${today}.csv`);
    const text = readFileSync((await file.path())!, 'utf8');
    expect(text.startsWith('\uFEFFdate;numero;client;magasin;canal;total;remise;tva;paye;reste_du;statut\r\n')).toBe(true);
    expect(text.trimEnd().split('\r\n')).toHaveLength(3);
    expect(await blockingViolations(page)).toEqual([]);

    // A date the field takes but the server does not: its own French text, and nothing saved.
    await page.getByLabel('Du').evaluate((el: HTMLInputElement) => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(el, '10000-01-01');
      el.dispatchEvent(new Event('input', { bubbles: true }));
    });
    let saved = 0;
    page.on('download', () => ++saved);
    await row('Journal comptable (CSV)').getByRole('button', { name: 'Télécharger' }).click();
    const alert = page.getByRole('alert').filter({ hasText: 'Date de début invalide : AAAA-MM-JJ attendu.' });
    await alert.waitFor();
    await expect.poll(() => row('Journal comptable (CSV)').getByRole('button').innerText()).toBe('Télécharger');
    expect(saved).toBe(0);
  });
});
