// The stock screens against the real server, as a manager: each of the four operations from its
// dialog and the journal rows it leaves, the threshold edited in place, the store filter and the
// total; a cashier is kept out.
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { launchBrowser, newContext } from '../support/browser';
import { apiCall, createUser, signIn, startProvisionedServer, useSession, type ProvisionedServer, type Session } from '../support/fixtures';

interface Level {
  store_id: string;
  variant_id: string;
  quantity: string;
  threshold: number;
  needs_reorder: boolean;
}
interface Movement {
  movement_type: string;
  quantity: string;
  store_id: string;
  reason: string | null;
  transfer_ref: string | null;
  note: string | null;
}
interface Expense {
  category_name: string;
  amount: string;
  reference: string | null;
}

const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ').trim();

describe('stock levels and the journal', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  let manager: Session;
  let cashier: Session;
  let water = '';
  let centre = '';
  let depot = '';
  let account = '';
  const pages: Page[] = [];

  beforeAll(async () => {
    srv = await startProvisionedServer({ stores: ['Magasin Centre', 'Dépôt Matoto'] });
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    [centre, depot] = srv.stores.map((s) => s.id);
    const product = await apiCall<{ variants: { id: string }[] }>(
      srv,
      'POST',
      '/catalogue/products',
      { name: 'Eau minérale', category: 'Boissons', base_unit: 'bouteille', variants: [{ name: '1,5 L', sku: 'EAU-15', display_price: '1000' }] },
      admin.accessToken,
    );
    expect(product.status).toBe(201);
    water = product.body.variants[0].id;
    const packs = await apiCall(
      srv,
      'PUT',
      `/catalogue/variants/${water}/packagings`,
      { packagings: [{ name: 'Carton', unit_label: 'carton', factor: '12', is_base: false, display_price: '11000' }] },
      admin.accessToken,
    );
    expect(packs.status).toBe(200);
    expect((await apiCall(srv, 'POST', '/stock/restock', { store_id: centre, variant_id: water, quantity: 10 }, admin.accessToken)).status).toBe(201);
    const cash = await apiCall<{ id: string }>(srv, 'POST', '/treasury/accounts', { name: 'Caisse frais', kind: 'cash', opening_balance: '100000' }, admin.accessToken);
    expect(cash.status).toBe(201);
    account = cash.body.id;
    expect((await apiCall(srv, 'POST', '/expenses/categories', { name: 'Manutention' }, admin.accessToken)).status).toBe(201);
    const m = await createUser(srv, admin.accessToken, { role: 'manager' });
    manager = await signIn(srv, m.phone, m.password);
    const c = await createUser(srv, admin.accessToken, { role: 'cashier', storeId: centre });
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

  const get = async <T>(path: string) => (await apiCall<T>(srv, 'GET', path, undefined, admin.accessToken)).body;
  const level = async (store: string) => (await get<Level[]>('/stock/')).find((l) => l.store_id === store && l.variant_id === water);

  async function open(path: string, who: Session = manager): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, who);
    const page = await context.newPage();
    pages.push(page);
    await page.goto(srv.origin + path);
    return page;
  }

  async function choose(page: Page, label: string, search: string, option: RegExp) {
    const picker = page.getByRole('dialog').getByLabel(label);
    await picker.click();
    await picker.fill(search);
    await page.getByRole('option', { name: option }).click();
  }

  const success = (page: Page, text: string) => page.locator('.alert-success', { hasText: text }).waitFor();

  it('records a restock by carton, a count, a transfer with charges and a loss, each in the journal', async () => {
    const page = await open('/stock');
    await page.getByRole('heading', { name: 'Niveaux de stock (1)' }).waitFor();
    expect(nbsp(await page.getByTestId('stock-total').textContent())).toBe('0 GNF');

    // Restock: 2 cartons of 12 at 12 000 the carton.
    await page.getByRole('button', { name: 'Réapprovisionner' }).click();
    let dialog = page.getByRole('dialog', { name: 'Entrée de stock (réapprovisionnement)' });
    await dialog.getByRole('button', { name: "Enregistrer l'entrée" }).click();
    await dialog.getByText('Renseignez le magasin, le produit et la quantité.').waitFor();
    await dialog.getByLabel('Magasin').selectOption({ label: 'Magasin Centre' });
    await choose(page, 'Produit / variante', 'eau', /EAU-15 · Eau minérale — 1,5 L/);
    await dialog.getByLabel('Conditionnement').selectOption({ label: 'Carton (12 bouteille)' });
    await dialog.getByLabel('Quantité reçue').fill('2');
    await dialog.getByLabel("Prix d'achat unitaire").fill('12000');
    expect(await dialog.getByLabel('Coût total').inputValue()).toMatch(/^24\s000 GNF$/);
    expect(await blockingViolations(page)).toEqual([]);
    await dialog.getByRole('button', { name: "Enregistrer l'entrée" }).click();
    await success(page, 'Réappro de 2 unité(s) enregistrée.');
    await expect.poll(async () => (await level(centre))?.quantity).toBe('34');
    await expect.poll(async () => nbsp(await page.getByTestId('stock-total').textContent())).toBe('24 000 GNF');

    // Count: 30 against 34 shows the gap in amber.
    await page.getByRole('button', { name: 'Inventaire' }).click();
    dialog = page.getByRole('dialog', { name: 'Inventaire (ajustement)' });
    await dialog.getByLabel('Magasin').selectOption({ label: 'Magasin Centre' });
    await choose(page, 'Produit / variante', 'EAU', /Eau minérale/);
    await expect.poll(() => dialog.getByLabel('Stock théorique actuel').inputValue()).toBe('34');
    await dialog.getByLabel('Quantité comptée').fill('30');
    expect(await dialog.getByTestId('inventory-gap').textContent()).toBe('Écart : -4 unité(s)');
    await dialog.getByRole('button', { name: "Valider l'inventaire" }).click();
    await success(page, 'Inventaire enregistré.');

    // Transfer: handling takes its default category, transport a new one made from the prompt.
    await page.getByRole('button', { name: 'Transfert' }).click();
    dialog = page.getByRole('dialog', { name: 'Transfert entre magasins' });
    await dialog.getByLabel('Magasin source').selectOption({ label: 'Magasin Centre' });
    await dialog.getByLabel('Magasin destination').selectOption({ label: 'Dépôt Matoto' });
    await choose(page, 'Produit / variante', 'eau', /Eau minérale/);
    await dialog.getByLabel('Quantité à transférer').fill('40');
    await dialog.getByText('Quantité supérieure au stock disponible à la source.').waitFor();
    await dialog.getByLabel('Quantité à transférer').fill('5');
    await dialog.getByLabel('Transport', { exact: true }).fill('5000');
    await dialog.getByLabel('Manutention (départ)', { exact: true }).fill('1500');
    expect(await dialog.getByLabel('Rubrique Manutention (départ)').locator('option:checked').textContent()).toBe('Manutention');
    await dialog.getByRole('button', { name: 'Effectuer le transfert' }).click();
    await dialog.getByText('Sélectionnez le compte de règlement des frais (obligatoire pour impacter le grand livre).').waitFor();
    page.once('dialog', (d) => void d.accept('Transport & carburant'));
    await dialog.getByLabel('Rubrique Transport').selectOption({ label: '+ Nouvelle rubrique…' });
    await expect.poll(() => dialog.getByLabel('Rubrique Transport').locator('option:checked').textContent()).toBe('Transport & carburant');
    await dialog.getByLabel('Compte de règlement des frais').selectOption({ label: 'Caisse frais' });
    expect(await blockingViolations(page)).toEqual([]);
    await dialog.getByRole('button', { name: 'Effectuer le transfert' }).click();
    await success(page, 'Transfert de 5 unité(s) effectué.');
    await expect.poll(async () => (await level(depot))?.quantity).toBe('5');
    const expenses = await get<Expense[]>('/expenses');
    expect(expenses.map((e) => [e.category_name, e.amount])).toEqual([
      ['Manutention', '1500.00'],
      ['Transport & carburant', '5000.00'],
    ]);
    const accounts = await get<{ id: string; current_balance: string }[]>('/treasury/accounts');
    expect(accounts.find((a) => a.id === account)?.current_balance).toBe('93500.00');

    // Loss, with its accented reason.
    await page.getByRole('button', { name: 'Perte / Casse' }).click();
    dialog = page.getByRole('dialog', { name: 'Sortie de stock (perte / casse)' });
    await dialog.getByLabel('Magasin').selectOption({ label: 'Magasin Centre' });
    await choose(page, 'Produit / variante', 'eau', /Eau minérale/);
    await expect.poll(async () => nbsp(await dialog.getByTestId('loss-book').textContent())).toBe('Stock actuel : 25 bouteille');
    await dialog.getByLabel('Quantité perdue').fill('2');
    await dialog.getByLabel('Motif').selectOption({ label: 'Péremption' });
    await dialog.getByRole('button', { name: 'Enregistrer la sortie' }).click();
    await success(page, 'Sortie de 2 unité(s) enregistrée.');
    await expect.poll(async () => (await level(centre))?.quantity).toBe('23');

    // The threshold: Escape leaves it, Enter saves; the row falls to its alert level.
    const row = page.locator('tbody tr', { hasText: 'Magasin Centre' });
    await row.getByTitle('Cliquer pour modifier le seuil').click();
    await row.getByLabel('Seuil alerte').fill('50');
    await row.getByLabel('Seuil alerte').press('Escape');
    await row.getByTitle('Cliquer pour modifier le seuil').click();
    await row.getByLabel('Seuil alerte').fill('30');
    await row.getByLabel('Seuil alerte').press('Enter');
    await success(page, "Seuil d'alerte mis à jour.");
    await row.getByText('Bas', { exact: true }).waitFor();
    expect((await level(centre))?.threshold).toBe(30);

    // The store filter counts its rows; the search leaves the total as it is.
    await page.getByLabel('Magasin', { exact: true }).selectOption({ label: 'Dépôt Matoto' });
    await page.getByRole('heading', { name: 'Niveaux de stock (1)' }).waitFor();
    await page.getByLabel('Rechercher un produit ou un SKU...').fill('introuvable');
    await page.getByText('Aucun stock enregistré.').waitFor();
    expect(nbsp(await page.getByTestId('stock-total').textContent())).not.toBe('0 GNF');

    const journal = await get<Movement[]>('/stock/movements');
    expect(journal.slice(0, 6).map((m) => [m.movement_type, m.quantity])).toEqual([
      ['loss', '-2'],
      ['transfer_in', '5'],
      ['transfer_out', '-5'],
      ['adjustment', '-4'],
      ['restock', '24'],
      ['restock', '10'],
    ]);
    expect(journal[0].reason).toBe('péremption');

    const movements = await open('/stock/movements');
    await movements.getByRole('heading', { name: 'Mouvements récents (6)' }).waitFor();
    const transferRow = movements.locator('tbody tr', { hasText: 'Transfert entrant' });
    expect(nbsp(await transferRow.textContent())).toContain(journal[1].transfer_ref!);
    expect(nbsp(await transferRow.textContent())).toContain('Dépôt Matoto');
    expect(nbsp(await movements.locator('tbody tr', { hasText: 'Perte / Casse' }).locator('td').nth(4).textContent())).toBe('-2');
    expect(nbsp(await movements.locator('tbody tr', { hasText: 'Inventaire' }).locator('td').nth(1).textContent())).toBe('Eau minérale · 1,5 L (EAU-15)');
    expect(await blockingViolations(movements)).toEqual([]);
  });

  it('keeps a cashier out of the stock screens', async () => {
    const page = await open('/stock', cashier);
    await expect.poll(() => new URL(page.url()).pathname).not.toBe('/stock');
    expect(await page.getByRole('heading', { name: /Niveaux de stock/ }).count()).toBe(0);
  });
});
