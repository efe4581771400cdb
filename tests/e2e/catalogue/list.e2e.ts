// The product list and the creation form against the real server with the test shop: the filters
// kept for the tab, the search that sends nothing, the two kinds of deletion, a creation of each
// kind, a duplication counted call by call, and one whose packagings call fails then resumes.
import type { Browser, Page, Request } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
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

interface Packaging {
  name: string;
  unit_label: string;
  factor: string;
  is_base: boolean;
  barcode: string | null;
  display_price: string | null;
}
interface Variant {
  id: string;
  name: string;
  sku: string | null;
  barcode: string | null;
  display_price: string;
  floor_price: string;
  cost_price: string;
  packagings: Packaging[];
}
interface Product {
  id: string;
  name: string;
  product_type: string;
  base_unit: string;
  is_active: boolean;
  variants: Variant[];
}

const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ').trim();

describe('product list and creation', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  let manager: Session;
  let cashier: Session;
  let seed: CatalogueSeed;
  const pages: Page[] = [];

  beforeAll(async () => {
    srv = await startProvisionedServer();
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    seed = await seedShop(srv, admin.accessToken);
    const m = await createUser(srv, admin.accessToken, { role: 'manager' });
    manager = await signIn(srv, m.phone, m.password);
    const c = await createUser(srv, admin.accessToken, { role: 'cashier', storeId: srv.stores[0].id });
    cashier = await signIn(srv, c.phone, c.password);
    browser = await launchBrowser();
  }, 180_000);
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((p) => p.context().close()));
  });
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  const products = async (active = true) =>
    (await apiCall<Product[]>(srv, 'GET', `/catalogue/products?is_active=${active}`, undefined, admin.accessToken)).body;
  const named = async (name: string) => [...(await products(true)), ...(await products(false))].filter((p) => p.name === name);

  async function open(path: string, session: Session = admin): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, session);
    const page = await context.newPage();
    pages.push(page);
    await page.goto(srv.origin + path);
    return page;
  }

  async function openList(session: Session = admin): Promise<Page> {
    const page = await open('/products', session);
    await page.getByRole('heading', { level: 4, name: /^Liste des produits/ }).waitFor();
    await expect.poll(() => page.locator('.data-table tbody tr').first().textContent()).not.toContain('Chargement');
    return page;
  }

  const title = (page: Page) => page.locator('.data-table .card-title').textContent();
  const rowNames = (page: Page) => page.locator('.data-table tbody tr td:first-child .fw-semibold').allTextContents();
  const strip = (page: Page) => page.getByTestId('filter-strip');
  const search = (page: Page) => page.getByPlaceholder('Rechercher un produit...');
  const listCalls = (page: Page) => {
    const calls: string[] = [];
    page.on('request', (r) => {
      if (r.method() === 'GET' && new URL(r.url()).pathname === '/api/v1/catalogue/products') calls.push(new URL(r.url()).search);
    });
    return calls;
  };

  // The list is read by a worker; a worker that cannot start, or a read it is refused, leaves the
  // list to the page's own HTTP client, with one more call and the same rows.
  it.each([
    ['read by the worker', 'none', 1, true],
    ['without the worker', 'worker', 1, false],
    ['after the worker was refused', 'first read', 2, true],
  ] as const)('shows the whole list %s', async (_case, block, calls, byWorker) => {
    const context = await newContext(browser, srv);
    await useSession(context, admin);
    if (block === 'worker') await context.route(/\/assets\/replyReader[^/]*\.js$/, (route) => route.abort());
    let refused = false;
    if (block === 'first read')
      await context.route(/\/api\/v1\/catalogue\/products\?is_active=true$/, (route) => {
        if (refused) return route.fallback();
        refused = true;
        return route.fulfill({ status: 503, contentType: 'application/json', body: '{"message":"Indisponible."}' });
      });
    const page = await context.newPage();
    pages.push(page);
    const workers: string[] = [];
    page.on('worker', (w) => workers.push(w.url()));
    const asked = listCalls(page);
    await page.goto(srv.origin + '/products');
    const active = await products(true);
    await expect.poll(() => title(page)).toBe(`Catalogue (${active.length})`);
    const shown = await rowNames(page);
    expect(shown.length).toBeGreaterThan(0);
    expect(shown).toEqual(active.slice(0, shown.length).map((p) => p.name));
    expect(asked).toEqual(Array(calls).fill('?is_active=true'));
    expect(workers.some((url) => url.includes('/assets/replyReader'))).toBe(byWorker);
    expect(await page.locator('.alert-danger').count()).toBe(0);
  });

  it('keeps the filters for the tab, searches without a request, and resets to the defaults', async () => {
    const page = await openList(manager);
    expect(await strip(page).count()).toBe(0);
    const active = await products(true);
    expect(await title(page)).toBe(`Catalogue (${active.length})`);
    expect(await blockingViolations(page)).toEqual([]);

    const calls = listCalls(page);
    await page.getByLabel('Type de produit').selectOption('raw_material');
    await expect.poll(() => calls).toEqual(['?is_active=true&product_type=raw_material']);
    await expect.poll(() => rowNames(page)).toEqual(active.filter((p) => p.product_type === 'raw_material').map((p) => p.name));
    // A raw material shows no sale price.
    expect(nbsp(await page.locator('.data-table tbody tr').first().locator('td').nth(7).textContent())).toBe('—');
    await page.getByLabel('Type de produit').selectOption('');

    // The search filters the loaded rows on the variants' codes too, one stored keystroke at a time.
    await search(page).pressSequentially('EAU-1');
    await expect.poll(() => rowNames(page)).toEqual(['Eau minérale 1,5 L']);
    const stored = () => page.evaluate(() => JSON.parse(sessionStorage.getItem('durnam:filters:products') ?? 'null'));
    expect(await stored()).toEqual({ type: '', status: 'active', query: 'EAU-1' });
    expect(calls).toEqual(['?is_active=true&product_type=raw_material', '?is_active=true']);
    expect(await strip(page).textContent()).toContain('Liste filtrée · recherche : « EAU-1 »');

    await page.getByLabel('Statut').selectOption('inactive');
    await expect.poll(() => calls.length).toBe(3);
    expect(calls[2]).toBe('?is_active=false');

    // A reload keeps all three.
    await page.reload();
    await page.getByRole('heading', { level: 4, name: /^Liste des produits/ }).waitFor();
    expect(await search(page).inputValue()).toBe('EAU-1');
    expect(await page.getByLabel('Statut').inputValue()).toBe('inactive');
    expect(await strip(page).textContent()).toContain('Liste filtrée · Inactifs · recherche : « EAU-1 »');

    await strip(page).getByRole('button', { name: 'Réinitialiser' }).click();
    expect(await strip(page).count()).toBe(0);
    expect(await search(page).inputValue()).toBe('');
    expect(await page.getByLabel('Statut').inputValue()).toBe('active');
    expect(await stored()).toEqual({ type: '', status: 'active', query: '' });
    await expect.poll(() => title(page)).toBe(`Catalogue (${active.length})`);
  });

  it('deletes an unused product and only deactivates a used one, saying which', async () => {
    const made = await apiCall(srv, 'POST', '/catalogue/products', {
      name: 'Balai neuf',
      variants: [{ name: 'Standard', display_price: '5000', floor_price: '4000' }],
    }, admin.accessToken);
    expect(made.status).toBe(201);
    const page = await openList();
    const dialogs: string[] = [];
    page.on('dialog', (d) => {
      dialogs.push(d.message());
      void d.accept();
    });
    const row = (name: string) => page.locator('.data-table tbody tr', { hasText: name });
    const remove = async (name: string) => {
      await search(page).fill(name);
      await row(name).getByTestId('row-actions').click();
      await page.getByRole('menuitem', { name: 'Supprimer' }).click();
    };

    await remove('Balai neuf');
    await expect.poll(() => page.locator('.alert-success').textContent()).toContain('Produit "Balai neuf" supprime.');
    expect(dialogs).toEqual(['Supprimer le produit "Balai neuf" ?']);
    expect(page.url()).toBe(srv.origin + '/products');
    expect(await named('Balai neuf')).toEqual([]);

    // The soap has stock: it stays, inactive.
    await remove('Savon de ménage 200 g');
    await expect.poll(() => page.locator('.alert-success').textContent()).toContain(
      'Produit "Savon de ménage 200 g" désactivé : il a déjà servi ou a du stock, son historique est conservé.',
    );
    expect((await named('Savon de ménage 200 g'))[0].is_active).toBe(false);
    await expect.poll(() => row('Savon de ménage 200 g').count()).toBe(0);
    await apiCall(srv, 'PATCH', `/catalogue/products/${seed.products.soap}`, { is_active: true }, admin.accessToken);
  });

  it('creates a sold product and a stock-only one, with the missing-field text first', async () => {
    const page = await open('/products/new', manager);
    await page.getByRole('heading', { level: 4, name: /^Nouveau produit/ }).waitFor();
    expect(await blockingViolations(page)).toEqual([]);
    const posts: string[] = [];
    page.on('request', (r: Request) => {
      if (r.method() === 'POST' && new URL(r.url()).pathname === '/api/v1/catalogue/products') posts.push(r.postData() ?? '');
    });

    await page.getByLabel('Nom *').fill('Pain de mie complet');
    await page.getByLabel('Prix affiche (GNF) *').fill('15000');
    await page.getByRole('button', { name: 'Creer le produit' }).click();
    expect(await page.locator('.alert-danger').textContent()).toContain('Nom, prix affiche et prix plancher sont obligatoires.');
    expect(posts).toEqual([]);

    // "piece" is not in the units list: it stays the choice until another is picked.
    expect(await page.getByLabel('Unite de stock *').inputValue()).toBe('piece');
    await page.getByLabel('Prix plancher (GNF) *').fill('12000');
    await page.getByLabel('Catégorie').selectOption('Épicerie');
    await page.getByLabel('Vendu au poids').check();
    expect(await page.getByLabel('Decimales').inputValue()).toBe('3');
    await page.getByRole('button', { name: 'Creer le produit' }).click();
    await page.waitForURL(/\/products\/\d+$/);
    expect(JSON.parse(posts[0])).toEqual({
      name: 'Pain de mie complet',
      category: 'Épicerie',
      base_unit: 'piece',
      quantity_precision: 3,
      dimension_mode: 'none',
      product_type: 'finished_good',
      sold_by_weight: true,
      variants: [{ name: 'Standard', display_price: '15000', floor_price: '12000', cost_price: '0', negotiable: true }],
    });

    await page.goto(srv.origin + '/products/new');
    await page.getByLabel('Nom *').fill('Gants de manutention');
    await page.getByLabel('Type de produit *').selectOption('consumable');
    expect(await page.getByLabel('Prix affiche (GNF) *').count()).toBe(0);
    await page.getByLabel('Unite de stock *').selectOption('pièce');
    await page.getByLabel('Prix coutant (GNF)').fill('3500');
    await page.getByRole('button', { name: 'Creer le produit' }).click();
    await page.waitForURL(/\/products\/\d+$/);
    const [gloves] = await named('Gants de manutention');
    expect(gloves).toMatchObject({ product_type: 'consumable', base_unit: 'pièce' });
    expect(gloves.variants[0]).toMatchObject({ display_price: '0.00', floor_price: '0.00', cost_price: '3500.00' });
  });

  // A product of three variants, the first and the third with packagings.
  async function threeVariants(name: string): Promise<Product> {
    const made = (
      await apiCall<Product>(srv, 'POST', '/catalogue/products', {
        name,
        category: 'Boissons',
        variants: [{ name: 'Petit', sku: name + '-P', display_price: '1000', floor_price: '900', wholesale_price: '950' }],
      }, admin.accessToken)
    ).body;
    const add = async (v: string) =>
      (await apiCall<Variant>(srv, 'POST', `/catalogue/products/${made.id}/variants`, { name: v, sku: name + '-' + v, display_price: '2000', floor_price: '1500' }, admin.accessToken)).body;
    await add('Moyen');
    const grand = await add('Grand');
    const packs = (list: unknown[]) => ({ packagings: list });
    const carton = { name: 'Carton', unit_label: 'carton', factor: '12', is_base: false, barcode: 'CB-' + name, display_price: '11000' };
    for (const id of [made.variants[0].id, grand.id]) {
      const put = await apiCall(srv, 'PUT', `/catalogue/variants/${id}/packagings`, packs([carton]), admin.accessToken);
      expect(put.status).toBe(200);
    }
    return (await apiCall<Product>(srv, 'GET', `/catalogue/products/${made.id}`, undefined, admin.accessToken)).body;
  }

  function catalogueWrites(page: Page) {
    const writes: string[] = [];
    page.on('request', (r) => {
      const path = new URL(r.url()).pathname;
      if (r.method() !== 'GET' && path.startsWith('/api/v1/catalogue/')) writes.push(r.method() + ' ' + path.replace(/\/\d+/g, '/N'));
    });
    return writes;
  }

  it('duplicates a product of three variants with its packagings, call by call', async () => {
    await threeVariants('Jus');
    const page = await openList();
    await search(page).fill('Jus');
    await page.locator('.data-table tbody tr', { hasText: 'Jus' }).getByTestId('row-actions').click();
    await page.getByRole('menuitem', { name: 'Dupliquer' }).click();
    await page.getByRole('heading', { level: 4, name: /^Dupliquer un produit/ }).waitFor();
    expect(await page.getByTestId('duplication-strip').textContent()).toBe(
      'Duplication de « Jus » : variantes et conditionnements repris, SKU et codes-barres vidés.',
    );
    expect(await page.getByText('Première variante').count()).toBe(1);
    expect(await page.getByText('Les 2 autre(s) variante(s) seront reprises à la création.').count()).toBe(1);
    expect(await page.getByLabel('Nom *').inputValue()).toBe('Jus (copie)');
    expect(await page.getByLabel('SKU').inputValue()).toBe('');
    expect(await blockingViolations(page)).toEqual([]);

    const writes = catalogueWrites(page);
    await page.getByRole('button', { name: 'Creer le produit' }).click();
    await page.waitForURL(/\/products\/\d+$/);
    expect(writes).toEqual([
      'POST /api/v1/catalogue/products',
      'PUT /api/v1/catalogue/variants/N/packagings',
      'POST /api/v1/catalogue/products/N/variants',
      'POST /api/v1/catalogue/products/N/variants',
      'PUT /api/v1/catalogue/variants/N/packagings',
    ]);
    const [copy] = await named('Jus (copie)');
    expect(copy.variants.map((v) => [v.name, v.sku, v.packagings.map((k) => [k.name, k.barcode, k.display_price])])).toEqual([
      ['Petit', null, [['Carton', null, null]]],
      ['Moyen', null, []],
      ['Grand', null, [['Carton', null, null]]],
    ]);
  });

  it('resumes a duplication whose packagings call failed, making one copy', async () => {
    await threeVariants('Sirop');
    const source = (await named('Sirop'))[0];
    const page = await openList();
    // The list's row opens the form with the source as navigation state.
    await search(page).fill('Sirop');
    await page.locator('.data-table tbody tr', { hasText: 'Sirop' }).getByTestId('row-actions').click();
    await page.getByRole('menuitem', { name: 'Dupliquer' }).click();
    await page.getByRole('heading', { level: 4, name: /^Dupliquer un produit/ }).waitFor();

    // The test refuses the second packagings call, once.
    let refused = 0;
    let seenPuts = 0;
    await page.route('**/api/v1/catalogue/variants/*/packagings', async (route) => {
      const writes = route.request().method() === 'PUT';
      if (writes && refused === 0 && seenPuts++ === 1) {
        refused++;
        await route.fulfill({ status: 503, contentType: 'application/json', body: JSON.stringify({ message: 'Service indisponible.' }) });
        return;
      }
      // The context's own route takes the call to the test server.
      await route.fallback();
    });
    const writes = catalogueWrites(page);
    await page.getByRole('button', { name: 'Creer le produit' }).click();
    await expect.poll(() => page.locator('.alert-danger').textContent()).toContain(
      'Copie des conditionnements de « Grand » : Service indisponible.',
    );
    expect(writes).toHaveLength(5);
    const link = page.locator('.alert-danger').getByRole('link', { name: 'Ouvrir la copie déjà créée' });
    expect(await link.getAttribute('href')).toMatch(/^\/products\/\d+$/);
    expect(await page.getByRole('button', { name: 'Creer le produit' }).isEnabled()).toBe(true);

    await page.getByRole('button', { name: 'Creer le produit' }).click();
    await page.waitForURL(/\/products\/\d+$/);
    expect(writes.slice(5)).toEqual(['PUT /api/v1/catalogue/variants/N/packagings']);
    const copies = await named('Sirop (copie)');
    expect(copies).toHaveLength(1);
    expect(copies[0].variants.map((v) => v.packagings.length)).toEqual([1, 0, 1]);
    expect(source.variants).toHaveLength(3);
  });

  it('keeps a cashier out of the product screens', async () => {
    for (const path of ['/products', '/products/new', `/products/${seed.products.water}`]) {
      const page = await open(path, cashier);
      await page.waitForURL(srv.origin + '/pos');
      expect(await page.getByRole('heading', { level: 4, name: /Liste des produits|Nouveau produit/ }).count()).toBe(0);
    }
  });
});
