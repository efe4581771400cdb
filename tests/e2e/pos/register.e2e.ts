// The cash register at /pos against the real server: a cash session around the register, the sale
// built line by line, the held draft across a reload, and cart calls that never overtake each other;
// at start, the catalogue's products asked for beside the register's code, once, and only by those
// who open the register.
import type { Locator, Page, Route } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { newContext } from '../support/browser';
import { apiCall, createUser, signIn, useSession, type Session } from '../support/fixtures';
import { ensureCashSession, heldSaleId, tile, tillShop, toTestServer as testServerUrl } from './till';

const PRODUCTS = '/api/v1/catalogue/products?product_type=finished_good';

interface SaleBody {
  id: string;
  status: string;
  total_amount: string;
  items: { label: string; quantity: number; packaging_id: string | null; line_total: string }[];
}

describe('cash register', () => {
  const shop = tillShop({ tenant: 'Boutique Camara' });

  async function openRegister(): Promise<Page> {
    const page = await shop.open('/pos');
    await page.getByRole('heading', { level: 4, name: /^Caisse/ }).waitFor();
    return page;
  }
  const ensureSessionOpen = (page: Page) => ensureCashSession(page, shop.seed.stores[0]);
  const toTestServer = (url: string) => testServerUrl(shop.srv, url);
  const search = (page: Page) => page.getByPlaceholder('Rechercher un produit, SKU…');

  // Products with packagings or a decimal quantity go through the variant dialog.
  async function addThroughDialog(page: Page, name: string, fill: (dialog: Locator) => Promise<unknown>): Promise<void> {
    await tile(page, name).click();
    const dialog = page.getByRole('dialog', { name });
    await dialog.waitFor();
    await fill(dialog);
    await dialog.getByRole('button', { name: 'Ajouter au panier' }).click();
  }
  const lines = (page: Page) => page.getByTestId('cart-line');

  async function currentSale(page: Page): Promise<SaleBody | null> {
    const id = await heldSaleId(page, shop.seed.stores[0]);
    if (!id) return null;
    return (await apiCall<SaleBody>(shop.srv, 'GET', `/pos/sales/${id}`, undefined, shop.admin.accessToken)).body;
  }

  async function cancelCurrent(page: Page): Promise<void> {
    page.once('dialog', (d) => void d.accept());
    await page.getByRole('button', { name: 'Annuler la vente' }).click();
    await expect.poll(() => lines(page).count()).toBe(0);
    await expect.poll(() => page.getByText('Panier vide').isVisible()).toBe(true);
    // The register hands the focus back to its search a moment later, scrolling to it: a click
    // elsewhere in between could land where the page has just moved from.
    await expect.poll(() => search(page).evaluate((el) => el === document.activeElement)).toBe(true);
  }

  it('opens a session, sells by search, by packaging and by weight, resumes after a reload, then closes', async () => {
    const page = await openRegister();
    expect(await page.getByText('Rapport Z de clôture').count()).toBe(0);
    await ensureSessionOpen(page);
    await expect.poll(() => page.getByText('Session de caisse ouverte.').isVisible()).toBe(true);
    await expect.poll(() => page.getByText('Chargement du rapport...').count()).toBe(0);
    expect(await page.getByTestId('zreport').getByText('Aucune').count()).toBe(1);

    const field = search(page);
    await field.fill('huile');
    await tile(page, 'Huile végétale 5 L').click();
    await expect.poll(() => lines(page).count()).toBe(1);
    // Focus goes back to the search after an addition; Escape empties it.
    await expect.poll(() => field.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.keyboard.press('Escape');
    expect(await field.inputValue()).toBe('');
    expect(await page.getByTestId('sale-number').innerText()).toBe('brouillon');

    await addThroughDialog(page, 'Eau minérale 1,5 L', (d) => d.getByLabel('Conditionnement').selectOption(shop.seed.packagings.waterCarton));
    await expect.poll(() => lines(page).count()).toBe(2);
    await addThroughDialog(page, 'Riz local étuvé', (d) => d.getByLabel(/^Quantité/).fill('2.5'));
    await expect.poll(() => lines(page).count()).toBe(3);

    // A weighed quantity typed in the cart is sent as the number typed.
    const rice = page.getByLabel('Quantité de Riz local étuvé', { exact: false });
    await expect.poll(() => rice.inputValue()).toBe('2.5');
    await rice.fill('1.75');
    await rice.press('Tab');
    await expect.poll(async () => (await currentSale(page))?.items.find((i) => i.label.startsWith('Riz'))?.quantity).toBe(1.75);
    await expect.poll(() => rice.inputValue()).toBe('1.75');

    const oilLine = lines(page).filter({ hasText: 'Huile' });
    await oilLine.getByRole('button', { name: /Une de plus/ }).click();
    await expect.poll(() => oilLine.getByTestId('line-quantity').innerText()).toBe('2');
    // Two bidons, a carton and a weighed line: the weight counts as one article.
    await expect.poll(() => page.getByTestId('cart-count').innerText()).toBe('4 articles');

    const before = await currentSale(page);
    expect(before?.items.map((i) => [i.quantity, i.packaging_id])).toEqual([
      [2, null],
      [1, shop.seed.packagings.waterCarton],
      [1.75, null],
    ]);
    expect((await page.getByTestId('sale-total').innerText()).replace(/\s/g, ' ')).toContain('GNF');

    // "/" from outside a field takes the cashier to the search.
    await page.getByTestId('cart').click();
    await page.keyboard.press('/');
    await expect.poll(() => field.evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await field.inputValue()).toBe('');

    await page.reload();
    await expect.poll(() => lines(page).count()).toBe(3);
    expect((await currentSale(page))?.id).toBe(before?.id);

    // Zero typed on a weighed line removes it.
    await rice.fill('0');
    await rice.press('Tab');
    await expect.poll(() => lines(page).count()).toBe(2);
    await cancelCurrent(page);
    expect(await currentSale(page)).toBeNull();
    const cancelled = await apiCall<SaleBody>(shop.srv, 'GET', `/pos/sales/${before?.id}`, undefined, shop.admin.accessToken);
    expect(cancelled.body.status).toBe('cancelled');

    await page.getByLabel('Espèces comptées (GNF)').fill('45000');
    await page.getByRole('button', { name: 'Clôturer la session' }).click();
    await page.getByText('Cette action clôture définitivement la session et fige le rapport Z. Confirmez-vous ?').waitFor();
    await page.getByRole('button', { name: 'Clôturer', exact: true }).click();
    await expect.poll(() => page.getByText('Session clôturée.').isVisible()).toBe(true);
    expect(await page.getByTestId('register').count()).toBe(0);
    const report = page.getByTestId('zreport');
    const variance = report.getByTestId('cash-variance');
    expect((await variance.innerText()).replace(/\s/g, ' ')).toMatch(/^-5 000 GNF$/);
    expect(await variance.getAttribute('class')).toContain('text-danger');
    expect(await report.getByText('Espèces comptées').count()).toBe(1);
    expect(await page.getByRole('button', { name: 'Ouvrir la caisse' }).count()).toBe(1);
  });

  it('loads the session, the cash session and each catalogue list once when the register is shown', async () => {
    const page = await openRegister();
    await ensureSessionOpen(page);
    // The first load's calls are out of the way before the counting starts.
    await expect.poll(() => tile(page, 'Huile végétale 5 L').count()).toBe(1);
    await page.waitForLoadState('networkidle');
    const asked = new Map<string, number>();
    page.on('request', (request) => {
      const url = new URL(request.url());
      if (request.method() === 'GET') asked.set(url.pathname + url.search, (asked.get(url.pathname + url.search) ?? 0) + 1);
    });
    await page.reload();
    await expect.poll(() => tile(page, 'Huile végétale 5 L').count()).toBe(1);
    await page.waitForLoadState('networkidle');
    const store = encodeURIComponent(shop.seed.stores[0]);
    const times = [
      '/api/v1/auth/me',
      '/api/v1/pos/cash-sessions/current',
      '/api/v1/catalogue/products?product_type=finished_good',
      '/api/v1/promotions/',
      `/api/v1/catalogue/products/popularity?store_id=${store}`,
      '/api/v1/catalogue/vehicles',
      `/api/v1/stock/?store_id=${store}`,
    ].map((call) => [call, asked.get(call)]);
    expect(times).toEqual(times.map(([call]) => [call, 1]));
    await page.close();
  });

  it('makes one sale of two quick clicks on an empty cart, lines in click order', async () => {
    const page = await openRegister();
    await ensureSessionOpen(page);
    let created = 0;
    let releaseCreate!: () => void;
    const createHeld = new Promise<void>((r) => (releaseCreate = r));
    await page.route('**/api/v1/pos/sales', async (route: Route) => {
      if (route.request().method() !== 'POST') return route.fallback();
      created += 1;
      await createHeld;
      return route.fallback();
    });
    await tile(page, 'Filtre à huile').click();
    await tile(page, 'Huile végétale 5 L').click();
    await expect.poll(() => created).toBe(1);
    releaseCreate();
    await expect.poll(() => lines(page).count()).toBe(2);
    const sale = await currentSale(page);
    expect(created).toBe(1);
    expect(sale?.items.map((i) => i.label.slice(0, 5))).toEqual(['Filtr', 'Huile']);
    await cancelCurrent(page);
  });

  it('a slow reply does not undo the change made after it', async () => {
    const page = await openRegister();
    await ensureSessionOpen(page);
    await tile(page, 'Filtre à huile').click();
    await expect.poll(() => lines(page).count()).toBe(1);

    // The addition's reply is held back while the first line's quantity is raised.
    let releaseAdd!: () => void;
    const addHeld = new Promise<void>((r) => (releaseAdd = r));
    let added = false;
    await page.route('**/api/v1/pos/sales/*/items', async (route: Route) => {
      if (route.request().method() !== 'POST') return route.fallback();
      const reply = await route.fetch({ url: toTestServer(route.request().url()) });
      added = true;
      await addHeld;
      return route.fulfill({ response: reply });
    });
    const patches: string[] = [];
    page.on('request', (r) => {
      if (r.method() === 'PATCH') patches.push(r.url());
    });
    await tile(page, 'Huile végétale 5 L').click();
    await expect.poll(() => added).toBe(true);
    await lines(page).first().getByRole('button', { name: /Une de plus/ }).click();
    // The quantity call waits for the addition; it is not sent over it.
    expect(patches).toEqual([]);
    releaseAdd();
    await expect.poll(() => lines(page).count()).toBe(2);
    await expect.poll(() => lines(page).first().getByTestId('line-quantity').innerText()).toBe('2');
    const sale = await currentSale(page);
    expect(sale?.items.map((i) => [i.label.slice(0, 5), i.quantity])).toEqual([
      ['Filtr', 2],
      ['Huile', 1],
    ]);
    await cancelCurrent(page);
  });

  // A page, signed in with that session or signed out, that counts its calls for the register's products.
  async function signedInPage(session: Session | null): Promise<{ page: Page; asked: () => number }> {
    const context = await newContext(shop.browser, shop.srv);
    if (session) await useSession(context, session);
    const page = await context.newPage();
    let asked = 0;
    page.on('request', (request) => {
      const url = new URL(request.url());
      if (request.method() === 'GET' && url.pathname + url.search === PRODUCTS) asked += 1;
    });
    return { page, asked: () => asked };
  }

  it("asks for the products while the register's code is still loading, and only once", async () => {
    if ((await apiCall(shop.srv, 'GET', '/pos/cash-sessions/current', undefined, shop.admin.accessToken)).status === 404) {
      const opened = await apiCall(shop.srv, 'POST', '/pos/cash-sessions', { store_id: shop.seed.stores[0], opening_float: '50000' }, shop.admin.accessToken);
      expect(opened.status).toBeLessThan(300);
    }
    const { page, asked } = await signedInPage(shop.admin);
    // The register's code is held until the products have been asked for.
    let held = 0;
    await page.route(/\/assets\/CashRegisterPage-[^/]+\.js$/, async (route) => {
      held += 1;
      await expect.poll(asked, { timeout: 30_000 }).toBe(1);
      await route.continue();
    });
    await page.goto(shop.srv.origin + '/pos');
    await expect.poll(() => tile(page, 'Filtre à huile').count(), { timeout: 30_000 }).toBe(1);
    expect(held).toBe(1);
    await page.waitForLoadState('networkidle');
    expect(asked()).toBe(1);
    await page.context().close();
  });

  it('leaves the products alone on the screens that do not show them', async () => {
    const { page, asked } = await signedInPage(shop.admin);
    for (const [path, title] of [
      ['/sales/new', 'Nouvelle vente'],
      ['/pos/history', 'Historique des ventes'],
    ]) {
      await page.goto(shop.srv.origin + path);
      await page.getByRole('heading', { level: 4, name: title }).waitFor();
      await page.waitForLoadState('networkidle');
    }
    expect(asked()).toBe(0);
    await page.context().close();
  });

  it('asks for the products only once the stored session is known to open the register', async () => {
    const field = await createUser(shop.srv, shop.admin.accessToken, { role: 'agent', storeId: shop.seed.stores[0] });
    const agent = await signIn(shop.srv, field.phone, field.password);
    const ended = await signIn(shop.srv, shop.srv.admin.phone, shop.srv.admin.password);
    expect((await apiCall(shop.srv, 'POST', '/auth/logout', {}, ended.accessToken)).status).toBeLessThan(300);
    const renewable = await signIn(shop.srv, shop.srv.admin.phone, shop.srv.admin.password);
    const cases: [string, Session | null, number][] = [
      ['signed out', null, 0],
      ['a role without the register', agent, 0],
      ['a session ended on the server', ended, 0],
      // The access token is refused, the refresh token renews it: one call, with the new token.
      ['an access token to renew', { ...renewable, accessToken: 'jeton-perime' }, 1],
    ];
    for (const [name, session, calls] of cases) {
      const { page, asked } = await signedInPage(session);
      const me = session && page.waitForResponse((r) => new URL(r.url()).pathname === '/api/v1/auth/me');
      await page.goto(shop.srv.origin + '/pos');
      await me;
      if (calls === 0 && session !== agent) await page.getByRole('button', { name: 'Se connecter' }).waitFor();
      if (calls > 0) await page.getByRole('heading', { level: 4, name: /^Caisse/ }).waitFor();
      await page.waitForLoadState('networkidle');
      expect([name, asked()]).toEqual([name, calls]);
      await page.context().close();
    }
  });

  it('shows the catalogue of the moment on a register opened after the page loaded', async () => {
    const account = await createUser(shop.srv, shop.admin.accessToken, { role: 'cashier', storeId: shop.seed.stores[0] });
    const cashier = await signIn(shop.srv, account.phone, account.password);
    const { page, asked } = await signedInPage(cashier);
    await page.goto(shop.srv.origin + '/pos');
    await page.getByRole('button', { name: 'Ouvrir la caisse' }).waitFor();
    await page.waitForLoadState('networkidle');
    expect(asked()).toBe(1);

    const added = await apiCall(
      shop.srv,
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
      shop.admin.accessToken,
    );
    expect(added.status).toBeLessThan(300);
    await ensureCashSession(page, shop.seed.stores[0]);
    await expect.poll(() => tile(page, 'Savon noir artisanal').count()).toBe(1);
    expect(asked()).toBe(2);
    await page.context().close();
  });

  it('reads the whole stock once, then after a line or a checkout only what moved', async () => {
    const page = await openRegister();
    await ensureSessionOpen(page);
    await expect.poll(() => tile(page, 'Huile végétale 5 L').count()).toBe(1);
    await page.waitForLoadState('networkidle');
    const whole: string[] = [];
    const moved: string[] = [];
    const isStock = (url: URL) => url.pathname === '/api/v1/stock/';
    page.on('request', (request) => {
      const url = new URL(request.url());
      if (request.method() === 'GET' && isStock(url) && !url.searchParams.has('since')) whole.push(url.search);
    });
    page.on('response', (response) => {
      const url = new URL(response.url());
      if (!isStock(url) || !url.searchParams.has('since')) return;
      void response.json().then((rows: { product: string }[]) => moved.push(...rows.map((r) => r.product)));
    });
    await tile(page, 'Huile végétale 5 L').click();
    await expect.poll(() => lines(page).count()).toBe(1);
    await tile(page, 'Filtre à huile').click();
    await expect.poll(() => lines(page).count()).toBe(2);
    await page.waitForLoadState('networkidle');
    // Lines move no stock.
    expect(moved).toEqual([]);

    const sale = await currentSale(page);
    const block = page.getByTestId('payment-block');
    await block.getByRole('button', { name: 'Espèces' }).click();
    await page.getByPlaceholder('Montant reçu').fill(String(Number(sale?.total_amount)));
    await block.getByRole('button', { name: 'Enregistrer le paiement' }).click();
    await expect.poll(() => block.getByTitle('Raccourci : F2').innerText()).toBe('Encaisser (F2)');
    await block.getByTitle('Raccourci : F2').click();
    await page.getByTestId('after-payment').getByText('Vente encaissée').waitFor();
    // The rows the checkout moved: the oil and the filter, nothing else.
    await expect.poll(() => [...new Set(moved)].sort()).toEqual(['Filtre à huile', 'Huile végétale 5 L']);
    await page.waitForLoadState('networkidle');
    expect(whole).toEqual([]);
    await page.close();
  });
});
