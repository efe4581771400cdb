// The product sheet against the real server with the test shop: the edit (an emptied field sent as
// null, "Vendu au poids"), the photos, the variants' add, inline edit and delete-or-deactivate, the
// reactivation around the product's "Actif", and a deletion the server refuses.
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { launchBrowser, newContext } from '../support/browser';
import { choosePhoto } from '../support/photos';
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

interface Variant {
  id: string;
  name: string;
  display_price: string;
  floor_price: string;
  is_active: boolean;
  image_url: string | null;
}
interface Product {
  id: string;
  name: string;
  category: string | null;
  quantity_precision: number;
  sold_by_weight: boolean;
  is_active: boolean;
  image_url: string | null;
  variants: Variant[];
}

// 1×1 transparent PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);
const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ').trim();

describe('product sheet', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  let manager: Session;
  let seed: CatalogueSeed;
  const pages: Page[] = [];

  beforeAll(async () => {
    srv = await startProvisionedServer();
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    seed = await seedShop(srv, admin.accessToken);
    const m = await createUser(srv, admin.accessToken, { role: 'manager' });
    manager = await signIn(srv, m.phone, m.password);
    browser = await launchBrowser();
  }, 180_000);
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((p) => p.context().close()));
  });
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  const record = async (id: string) => (await apiCall<Product>(srv, 'GET', `/catalogue/products/${id}`, undefined, admin.accessToken)).body;
  const allVariants = async (id: string) =>
    (await apiCall<Variant[]>(srv, 'GET', `/catalogue/products/${id}/variants?include_inactive=true`, undefined, admin.accessToken)).body;

  async function make(name: string, variants: string[]): Promise<Product> {
    const made = await apiCall<Product>(srv, 'POST', '/catalogue/products', {
      name,
      category: 'Boissons',
      variants: [{ name: variants[0], display_price: '3000', floor_price: '2500' }],
    }, admin.accessToken);
    expect(made.status).toBe(201);
    for (const v of variants.slice(1)) {
      const a = await apiCall(srv, 'POST', `/catalogue/products/${made.body.id}/variants`, { name: v, display_price: '3000', floor_price: '2500' }, admin.accessToken);
      expect(a.status).toBe(201);
    }
    return record(made.body.id);
  }

  async function openSheet(id: string, session: Session = admin): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, session);
    const page = await context.newPage();
    pages.push(page);
    await page.goto(srv.origin + '/products/' + id);
    await page.getByRole('heading', { name: 'Fiche produit' }).waitFor();
    return page;
  }

  const sheet = (page: Page) => page.locator('.card', { has: page.getByRole('heading', { name: 'Fiche produit' }) });
  const variantsCard = (page: Page) => page.locator('.card', { has: page.getByRole('heading', { name: /^Variantes \(/ }) });
  async function readView(page: Page): Promise<Record<string, string>> {
    const out: Record<string, string> = {};
    for (const row of await sheet(page).locator('tbody tr').all()) out[nbsp(await row.locator('th').textContent())] = nbsp(await row.locator('td').textContent());
    return out;
  }
  function patches(page: Page, path: RegExp) {
    const bodies: Record<string, unknown>[] = [];
    page.on('request', (r) => {
      if (r.method() === 'PATCH' && path.test(new URL(r.url()).pathname)) bodies.push(JSON.parse(r.postData() ?? '{}'));
    });
    return bodies;
  }

  it('edits the product: an emptied category goes as null, "Vendu au poids" gives 3 decimals', async () => {
    const p = await make('Limonade', ['Standard']);
    const page = await openSheet(p.id, manager);
    expect(await readView(page)).toMatchObject({ Statut: 'Actif', Catégorie: 'Boissons', 'Unité de stock': 'piece', 'Vendu au poids': 'Non' });
    expect(await blockingViolations(page)).toEqual([]);
    const sent = patches(page, /\/catalogue\/products\/\d+$/);

    await sheet(page).getByRole('button', { name: 'Modifier' }).click();
    expect(await blockingViolations(page)).toEqual([]);
    await sheet(page).getByLabel('Catégorie').selectOption('');
    await sheet(page).getByLabel('Vendu au poids').check();
    expect(await sheet(page).getByLabel('Décimales').inputValue()).toBe('3');
    await sheet(page).getByLabel('Nom').fill('');
    expect(await sheet(page).getByRole('button', { name: 'Enregistrer' }).isDisabled()).toBe(true);
    await sheet(page).getByLabel('Nom').fill('Limonade citron');
    await sheet(page).getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => readView(page)).toMatchObject({
      Catégorie: '-',
      'Unité de stock': 'piece (3 déc.)',
      'Vendu au poids': 'Oui',
    });
    expect(sent).toEqual([
      expect.objectContaining({ name: 'Limonade citron', category: null, brand: null, quantity_precision: 3, sold_by_weight: true, is_active: true }),
    ]);
    expect(await page.getByRole('heading', { level: 4, name: /^Limonade citron/ }).count()).toBe(1);
    expect(await record(p.id)).toMatchObject({ category: null, quantity_precision: 3, sold_by_weight: true });

    // A refused save stays in the form with its text.
    await sheet(page).getByRole('button', { name: 'Modifier' }).click();
    await sheet(page).getByLabel('Nom').fill(' ');
    await sheet(page).getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => sheet(page).locator('.alert-danger').count()).toBe(1);
    expect(await sheet(page).getByLabel('Nom').inputValue()).toBe(' ');
  });

  it('uploads the product and variant photos, a refused file said under its photo', async () => {
    const p = await make('Soda', ['Standard']);
    const page = await openSheet(p.id);
    await choosePhoto(page, sheet(page), { name: 'soda.png', mimeType: 'image/png', buffer: PNG });
    await expect.poll(async () => (await record(p.id)).image_url).toMatch(/.+/);
    await expect.poll(() => sheet(page).locator('img').count()).toBe(1);

    await choosePhoto(page, variantsCard(page), { name: 'faux.png', mimeType: 'image/png', buffer: Buffer.from('pas une image') });
    await expect.poll(() => variantsCard(page).locator('.text-danger').count()).toBe(1);
    await choosePhoto(page, variantsCard(page), { name: 'vrai.png', mimeType: 'image/png', buffer: PNG });
    await expect.poll(async () => (await record(p.id)).variants[0].image_url).toMatch(/.+/);
    await expect.poll(() => variantsCard(page).locator('img').count()).toBe(1);
  });

  it('adds, edits inline and deletes-or-deactivates variants, then reactivates around the product\'s "Actif"', async () => {
    const p = await make('Jus de bissap', ['Standard']);
    const page = await openSheet(p.id, manager);
    const dialogs: string[] = [];
    page.on('dialog', (d) => {
      dialogs.push(d.type() + ': ' + d.message());
      void d.accept();
    });
    const card = variantsCard(page);
    const rows = card.getByTestId('variant-row');
    // Alone, the variant cannot go.
    expect(await rows.first().getByTitle('Supprimer cette variante').isDisabled()).toBe(true);

    // A second "standard" is refused in the form; another name is added to the table.
    await card.getByRole('button', { name: 'Ajouter une variante' }).click();
    const form = card.getByTestId('variant-add-form');
    expect(await form.getByLabel('Négociable').isChecked()).toBe(true);
    await form.getByLabel('Nom variante').fill(' STANDARD ');
    expect(await form.getByRole('button', { name: 'Ajouter' }).isDisabled()).toBe(true);
    await form.getByLabel('Prix affiché (GNF)').fill('4000');
    await form.getByLabel('Prix plancher (GNF)').fill('3500');
    await form.getByRole('button', { name: 'Ajouter' }).click();
    await expect.poll(() => form.locator('.alert-danger').textContent()).toContain('Ce produit a déjà une variante « Standard ».');
    await form.getByLabel('Nom variante').fill('Litre');
    await form.getByRole('button', { name: 'Ajouter' }).click();
    await expect.poll(() => rows.count()).toBe(2);
    expect(await card.getByRole('heading', { name: 'Variantes (2)' }).count()).toBe(1);
    expect(nbsp(await rows.nth(1).textContent())).toContain('4 000 GNF');
    expect(await blockingViolations(page)).toEqual([]);

    // Inline edit of the new one.
    const sent = patches(page, /\/catalogue\/variants\/\d+$/);
    await rows.nth(1).getByTitle('Modifier cette variante').click();
    const editRow = card.getByTestId('variant-edit-row');
    expect(await editRow.getByLabel('Nom variante').inputValue()).toBe('Litre');
    await editRow.getByLabel('Prix affiché (GNF)').fill('4500');
    await editRow.getByLabel('Prix gros fixe (GNF)').fill('4200');
    await editRow.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => editRow.count()).toBe(0);
    expect(sent).toEqual([expect.objectContaining({ name: 'Litre', display_price: '4500', floor_price: '3500', wholesale_price: '4200', sku: null })]);
    expect(nbsp(await rows.nth(1).textContent())).toContain('4 500 GNF');

    // With stock, the deletion only deactivates, and says so.
    const litre = (await record(p.id)).variants[1];
    const stocked = await apiCall(srv, 'POST', '/stock/restock', { store_id: srv.stores[0].id, variant_id: litre.id, quantity: 3 }, admin.accessToken);
    expect(stocked.status).toBe(201);
    await rows.nth(1).getByTitle('Supprimer cette variante').click();
    await expect.poll(() => rows.count()).toBe(1);
    expect(dialogs).toEqual([
      'confirm: Supprimer la variante « Litre » ?',
      'alert: Variante désactivée : elle a déjà servi ou a du stock, son historique est conservé.',
    ]);
    const inactive = page.getByTestId('inactive-variants');
    await inactive.getByLabel('Afficher les variantes désactivées (1)').check();
    expect(await inactive.getByText('Désactivée', { exact: true }).count()).toBe(1);

    // The product turned inactive blocks the reactivation until "Actif" is ticked again.
    const setActive = async (on: boolean) => {
      await sheet(page).getByRole('button', { name: 'Modifier' }).click();
      await sheet(page).getByLabel('Actif').setChecked(on);
      await sheet(page).getByRole('button', { name: 'Enregistrer' }).click();
      await expect.poll(() => readView(page).then((v) => v.Statut)).toBe(on ? 'Actif' : 'Inactif');
    };
    const reactivate = async () => {
      await inactive.getByTestId('row-actions').click();
      return page.getByRole('menuitem', { name: 'Réactiver' });
    };
    await setActive(false);
    expect(await inactive.getByText('Ce produit est désactivé : réactivez-le (bouton modifier) avant de réactiver une variante.').count()).toBe(1);
    expect(await (await reactivate()).isDisabled()).toBe(true);
    await page.keyboard.press('Escape');
    await setActive(true);
    expect(await inactive.getByText('Ce produit est désactivé').count()).toBe(0);
    await (await reactivate()).click();
    await expect.poll(() => rows.count()).toBe(2);
    expect(await page.getByTestId('inactive-variants').count()).toBe(0);
    expect((await allVariants(p.id)).every((v) => v.is_active)).toBe(true);
  });

  it('shows a refused deletion in the red alert and keeps the sheet; an unknown product shows only its text', async () => {
    const p = await make('Thé glacé', ['Standard', 'Grand']);
    // An open sale holds the first variant.
    const sale = await apiCall<{ id: string }>(srv, 'POST', '/pos/sales', { store_id: srv.stores[0].id, channel: 'pos_cashier' }, admin.accessToken);
    expect(sale.status).toBe(201);
    const line = await apiCall(srv, 'POST', `/pos/sales/${sale.body.id}/items`, { variant_id: p.variants[0].id, quantity: 1 }, admin.accessToken);
    expect(line.status).toBe(200);

    const page = await openSheet(p.id);
    page.on('dialog', (d) => void d.accept());
    await variantsCard(page).getByTestId('variant-row').first().getByTitle('Supprimer cette variante').click();
    await expect.poll(() => page.locator('.alert-danger').textContent()).toContain('Cet article est dans une vente en cours');
    expect(await sheet(page).count()).toBe(1);
    expect(await variantsCard(page).getByTestId('variant-row').count()).toBe(2);

    await sheet(page).getByRole('button', { name: 'Supprimer le produit' }).click();
    await expect.poll(() => page.locator('.alert-danger').textContent()).toContain('Cet article est dans une vente en cours');
    expect(await sheet(page).count()).toBe(1);
    expect(page.url()).toBe(srv.origin + '/products/' + p.id);

    await page.goto(srv.origin + '/products/999999');
    await expect.poll(() => page.locator('.alert-danger').textContent()).toContain('Produit introuvable.');
    expect(await page.getByRole('heading', { name: 'Fiche produit' }).count()).toBe(0);
  });

  it('deletes a product with history by deactivating it, and says so before leaving', async () => {
    const page = await openSheet(seed.products.oil);
    const dialogs: string[] = [];
    page.on('dialog', (d) => {
      dialogs.push(d.message());
      void d.accept();
    });
    const name = (await record(seed.products.oil)).name;
    await sheet(page).getByRole('button', { name: 'Supprimer le produit' }).click();
    await page.waitForURL(srv.origin + '/products');
    expect(dialogs).toEqual([
      `Supprimer le produit "${name}" ?`,
      `Produit "${name}" désactivé : il a déjà servi ou a du stock, son historique est conservé.`,
    ]);
    expect((await record(seed.products.oil)).is_active).toBe(false);
  });
});
