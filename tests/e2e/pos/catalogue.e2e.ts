import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, newContext } from '../support/browser';
import { buildTestPages } from '../support/pages';
import {
  apiCall,
  seedShop,
  signIn,
  startProvisionedServer,
  useSession,
  type CatalogueSeed,
  type ProvisionedServer,
  type Session,
} from '../support/fixtures';

// The register's catalogue on the test page, against the real server with the test shop.
describe('register catalogue in Chromium', () => {
  let outDir: string;
  let server: ProvisionedServer;
  let browser: Browser;
  let session: Session;
  let seed: CatalogueSeed;
  const EXTRA = 22;

  beforeAll(async () => {
    outDir = mkdtempSync(join(tmpdir(), 'zelko-e2e-catalogue-'));
    await buildTestPages(outDir);
    server = await startProvisionedServer({ args: ['--web-root', outDir] });
    session = await signIn(server, server.admin.phone, server.admin.password);
    seed = await seedShop(server, session.accessToken);
    // Enough sellable products for a second page of the list.
    for (let i = 1; i <= EXTRA; i++) {
      const reply = await apiCall(
        server,
        'POST',
        '/catalogue/products',
        {
          name: 'Article ' + String(i).padStart(2, '0'),
          category: 'Épicerie',
          base_unit: 'piece',
          quantity_precision: 0,
          dimension_mode: 'none',
          product_type: 'finished_good',
          sold_by_weight: false,
          variants: [{ name: 'Standard', sku: 'ART-' + i, display_price: String(100 * i), floor_price: '0', cost_price: '0', negotiable: true }],
        },
        session.accessToken,
      );
      expect(reply.status).toBeLessThan(300);
    }
    browser = await launchBrowser();
  }, 180_000);
  afterAll(async () => {
    await browser?.close();
    await server?.stop();
    if (outDir) rmSync(outDir, { recursive: true, force: true });
  });

  async function open(): Promise<Page> {
    const context = await newContext(browser, server);
    await useSession(context, session);
    const page = await context.newPage();
    await page.goto(`${server.origin}/e2e.html?view=catalogue&store=${seed.stores[0]}`);
    await expect.poll(() => page.locator('button[data-entry]').count()).toBeGreaterThan(0);
    return page;
  }

  const added = (page: Page) => page.getByTestId('added').locator('li').allTextContents();
  const tile = (page: Page, id: string) => page.locator(`button[data-entry="${id}"]`);
  const search = (page: Page) => page.getByPlaceholder('Rechercher un produit, SKU…');

  it('asks the server for each of its lists once per load', async () => {
    const context = await newContext(browser, server);
    await useSession(context, session);
    const page = await context.newPage();
    const asked = new Map<string, number>();
    page.on('request', (request) => {
      const url = new URL(request.url());
      if (request.method() === 'GET' && url.pathname.startsWith('/api/v1/')) {
        const call = url.pathname + url.search;
        asked.set(call, (asked.get(call) ?? 0) + 1);
      }
    });
    await page.goto(`${server.origin}/e2e.html?view=catalogue&store=${seed.stores[0]}`);
    await expect.poll(() => page.locator('button[data-entry]').count()).toBeGreaterThan(0);
    // A call made again after a reply (a state that changes once the lists arrive) comes later.
    await page.waitForLoadState('networkidle');
    const store = encodeURIComponent(seed.stores[0]);
    for (const call of [
      '/api/v1/catalogue/products?product_type=finished_good',
      '/api/v1/promotions/',
      `/api/v1/catalogue/products/popularity?store_id=${store}`,
      '/api/v1/catalogue/vehicles',
      `/api/v1/stock/?store_id=${store}`,
    ]) {
      expect(asked.get(call), call).toBe(1);
    }
    expect([...asked].filter(([, times]) => times > 1)).toEqual([]);
    await context.close();
  });

  it('narrows to exactly the scanned product, adds nothing until clicked, and previews the price the server charges', async () => {
    const page = await open();
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('placeholder'))).toBe('Rechercher un produit, SKU…');
    // The raw material and the variant at 0 are not offered.
    expect(await tile(page, seed.products.flour).count()).toBe(0);

    await search(page).fill('6111000000011');
    await expect.poll(() => page.locator('button[data-entry]').count()).toBe(1);
    expect(await tile(page, seed.products.soap).count()).toBe(1);
    expect(await added(page)).toEqual([]);
    // The brand's 5 % beats the shop-wide 2 %: 2 375, as the till will charge.
    expect(await tile(page, seed.products.soap).innerText()).toMatch(/2\s375 GNF/);

    await tile(page, seed.products.soap).click();
    await expect.poll(() => added(page)).toEqual([`${seed.variants.soap}|1||${seed.products.soap}`]);

    // Escape empties the search, then "/" brings the focus back to it.
    await page.keyboard.press('Escape');
    await expect.poll(() => search(page).inputValue()).toBe('');
    // Away from every field.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press('/');
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('placeholder'))).toBe('Rechercher un produit, SKU…');

    // The water's 10 % category promotion: 1 000 shown struck, 900 beside it.
    await search(page).fill('eau min');
    await expect.poll(() => tile(page, seed.products.water).innerText()).toMatch(/1\s000 GNF[\s\S]*900 GNF/);
    await page.close();
  });

  it('pages the list by 20 unless told otherwise, and keeps the choice across a reload', async () => {
    const page = await open();
    // Tall enough for every row to be in view: the list renders only the rows in view.
    await page.setViewportSize({ width: 1366, height: 2000 });
    await page.getByTitle('Liste').click();
    const rows = page.locator('tbody tr[data-entry]');
    const total = 6 + EXTRA;
    await expect.poll(() => rows.count()).toBe(20);
    await expect.poll(() => page.getByText(/^Page 1 \/ 2 · \d+ produits$/).textContent()).toBe(`Page 1 / 2 · ${total} produits`);
    await page.getByRole('button', { name: 'Suivant ›' }).click();
    await expect.poll(() => rows.count()).toBe(total - 20);
    expect(await page.getByRole('button', { name: 'Suivant ›' }).isDisabled()).toBe(true);

    await page.getByLabel('Par page').selectOption('0');
    await expect.poll(() => rows.count()).toBe(total);
    await page.reload();
    await expect.poll(() => page.locator('tbody tr[data-entry]').count()).toBe(total);
    expect(await page.getByText(`${total} produits`, { exact: true }).count()).toBe(1);

    // Expanded: one row per shirt variant, no more grid dialog for them.
    await page.getByTitle('Une tuile par variante (ajout direct au panier)').click();
    await search(page).fill('t-shirt');
    await expect.poll(() => page.locator('tbody tr[data-entry]').count()).toBe(4);
    await page.locator('tbody tr[data-entry]').first().click();
    await expect.poll(async () => (await added(page)).length).toBe(1);
    await page.close();
  });

  it('asks variant, packaging and quantity before adding', async () => {
    const page = await open();
    // What the cart learns of a variant: its unit and precision, its packagings; nothing of the flour.
    const variantInfo = (id: string) =>
      page.evaluate((v) => (window as unknown as { zelkoVariantInfo(id: string): unknown }).zelkoVariantInfo(v), id);
    await expect.poll(() => variantInfo(seed.variants.rice)).toMatchObject({ unit: 'kg', precision: 3, packagings: [] });
    expect(await variantInfo(seed.variants.water)).toMatchObject({ packagings: expect.arrayContaining([expect.objectContaining({ id: seed.packagings.waterPack })]) });
    expect(await variantInfo(seed.variants.flour)).toBeNull();

    // Size × colour grid of the shirt, with the stock of the store.
    await tile(page, seed.products.shirt).click();
    const dialog = page.getByRole('dialog');
    await expect.poll(() => dialog.getByText('Sélectionner une variante').count()).toBe(1);
    const grid = dialog.getByTestId('size-color-grid');
    expect(await grid.locator('thead th').allTextContents()).toEqual(['Taille', 'Noir', 'Blanc']);
    expect(await grid.locator('tbody th').allTextContents()).toEqual(['M', 'L']);
    expect(await grid.locator('tbody button').first().innerText()).toMatch(/45\s000 GNF\s+5 en stock/);
    await grid.locator('tbody tr').nth(1).locator('button').nth(1).click();
    await dialog.getByRole('button', { name: 'Ajouter au panier' }).click();
    await expect.poll(() => added(page)).toEqual([`${seed.variants['shirt L / Blanc']}|1||`]);
    expect(await page.getByRole('dialog').count()).toBe(0);

    // Packaging of the water: the quantity counts packs.
    await tile(page, seed.products.water).click();
    await dialog.getByLabel('Conditionnement').selectOption({ label: 'Pack de 6 (6 bouteille)' });
    expect(await dialog.locator('label[for="pos-variant-quantity"]').textContent()).toBe('Quantité  (pack)');
    await dialog.getByRole('button', { name: '+' }).click();
    await dialog.getByRole('button', { name: 'Ajouter au panier' }).click();
    await expect.poll(async () => (await added(page)).at(-1)).toBe(`${seed.variants.water}|2|${seed.packagings.waterPack}|`);

    // Rice by weight: steps of a thousandth, a typed weight, its total; Escape closes.
    await tile(page, seed.products.rice).click();
    const quantity = dialog.locator('#pos-variant-quantity');
    await dialog.getByRole('button', { name: '−' }).click();
    expect(await quantity.inputValue()).toBe('0.999');
    await quantity.fill('2.5');
    await expect.poll(() => dialog.getByTestId('weighed-total').innerText()).toMatch(/^Prix : 12\s500 GNF \/ kg · Total : 31\s250 GNF$/);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    await tile(page, seed.products.rice).click();
    await dialog.locator('#pos-variant-quantity').fill('1.25');
    await dialog.getByRole('button', { name: 'Ajouter au panier' }).click();
    await expect.poll(async () => (await added(page)).at(-1)).toBe(`${seed.variants.rice}|1.25||`);
    await page.close();
  });
});
