// How the register starts at /pos: the catalogue's products are asked for beside the loading of the
// register's code, once, and only by those who open the register; a register opened later in the
// page shows the catalogue as it is then.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, newContext } from '../support/browser';
import {
  apiCall,
  createUser,
  seedShop,
  signIn,
  startProvisionedServer,
  useSession,
  type CatalogueSeed,
  type ProvisionedServer,
  type Session,
} from '../support/fixtures';
import { ensureCashSession, tile } from './till';

const PRODUCTS = '/api/v1/catalogue/products?product_type=finished_good';

describe('the register at start', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  let seed: CatalogueSeed;

  beforeAll(async () => {
    srv = await startProvisionedServer({ tenant: 'Boutique Diallo' });
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    seed = await seedShop(srv, admin.accessToken);
    browser = await launchBrowser();
  }, 120_000);
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  // A signed-in page that counts its calls for the register's products.
  async function signedInPage(session: Session): Promise<{ page: Page; asked: () => number }> {
    const context = await newContext(browser, srv);
    await useSession(context, session);
    const page = await context.newPage();
    let asked = 0;
    page.on('request', (request) => {
      const url = new URL(request.url());
      if (request.method() === 'GET' && url.pathname + url.search === PRODUCTS) asked += 1;
    });
    return { page, asked: () => asked };
  }

  it("asks for the products while the register's code is still loading, and only once", async () => {
    const opened = await apiCall(srv, 'POST', '/pos/cash-sessions', { store_id: seed.stores[0], opening_float: '50000' }, admin.accessToken);
    expect(opened.status).toBeLessThan(300);
    const { page, asked } = await signedInPage(admin);
    // The register's code is held until the products have been asked for.
    let held = 0;
    await page.route(/\/assets\/CashRegisterPage-[^/]+\.js$/, async (route) => {
      held += 1;
      await expect.poll(asked, { timeout: 30_000 }).toBe(1);
      await route.continue();
    });
    await page.goto(srv.origin + '/pos');
    await expect.poll(() => tile(page, 'Huile végétale 5 L').count(), { timeout: 30_000 }).toBe(1);
    expect(held).toBe(1);
    await page.waitForLoadState('networkidle');
    expect(asked()).toBe(1);
    await page.context().close();
  });

  it('leaves the products alone on the screens that do not show them', async () => {
    const { page, asked } = await signedInPage(admin);
    for (const [path, title] of [
      ['/sales/new', 'Nouvelle vente'],
      ['/pos/history', 'Historique des ventes'],
    ]) {
      await page.goto(srv.origin + path);
      await page.getByRole('heading', { level: 4, name: title }).waitFor();
      await page.waitForLoadState('networkidle');
    }
    expect(asked()).toBe(0);
    await page.context().close();
  });

  it('shows the catalogue of the moment on a register opened after the page loaded', async () => {
    const account = await createUser(srv, admin.accessToken, { role: 'cashier', storeId: seed.stores[0] });
    const cashier = await signIn(srv, account.phone, account.password);
    const { page, asked } = await signedInPage(cashier);
    await page.goto(srv.origin + '/pos');
    await page.getByRole('button', { name: 'Ouvrir la caisse' }).waitFor();
    await page.waitForLoadState('networkidle');
    expect(asked()).toBe(1);

    const added = await apiCall(
      srv,
      'POST',
      '/catalogue/products',
      {
        name: 'Savon noir artisanal',
        base_unit: 'piece',
        quantity_precision: 0,
        dimension_mode: 'none',
        product_type: 'finished_good',
        sold_by_weight: false,
        variants: [{ name: 'Standard', sku: 'SAV-NOIR', display_price: '3000', floor_price: '0', cost_price: '0', negotiable: true }],
      },
      admin.accessToken,
    );
    expect(added.status).toBeLessThan(300);
    await ensureCashSession(page, seed.stores[0]);
    await expect.poll(() => tile(page, 'Savon noir artisanal').count()).toBe(1);
    expect(asked()).toBe(2);
    await page.context().close();
  });
});
