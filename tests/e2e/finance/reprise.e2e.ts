// The history takeover in Chromium on the real server, as the admin: the go-live date and the lock
// button's rule, an opening balance per tab, an inventory in a second depot after a supplier invoice
// (the depot kept), one document of each kind in "Déjà saisi", the lock and the page after a reload.
import type { Browser, Locator, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { launchBrowser, newContext } from '../support/browser';
import { apiCall, signIn, startProvisionedServer, useSession, type ProvisionedServer, type Session } from '../support/fixtures';

interface Level {
  store_id: string;
  variant_id: string;
  quantity: string;
}

describe('the history takeover', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  let centre = '';
  let depot = '';
  let water = '';
  let customer = '';
  let supplier = '';
  const pages: Page[] = [];

  beforeAll(async () => {
    srv = await startProvisionedServer({ stores: ['Magasin Centre', 'Dépôt Matoto'] });
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    [centre, depot] = srv.stores.map((s) => s.id);
    const product = await apiCall<{ variants: { id: string }[] }>(
      srv,
      'POST',
      '/catalogue/products',
      { name: 'Eau minérale', category: 'Boissons', variants: [{ name: '1,5 L', sku: 'EAU-15', display_price: '1000' }] },
      admin.accessToken,
    );
    expect(product.status).toBe(201);
    water = product.body.variants[0].id;
    expect((await apiCall(srv, 'POST', '/stock/restock', { store_id: centre, variant_id: water, quantity: 10 }, admin.accessToken)).status).toBe(201);
    const c = await apiCall<{ id: string }>(srv, 'POST', '/customers', { full_name: 'Boutique Kaba', phone: '+224620100001', customer_type: 'b2b' }, admin.accessToken);
    expect(c.status).toBe(201);
    customer = c.body.id;
    const s = await apiCall<{ id: string }>(srv, 'POST', '/suppliers', { name: 'Sodiprix' }, admin.accessToken);
    expect(s.status).toBe(201);
    supplier = s.body.id;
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
  const level = async (store: string) =>
    (await get<Level[]>('/stock/')).find((l) => l.store_id === store && l.variant_id === water)?.quantity ?? 'absent';

  async function open(): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, admin);
    const page = await context.newPage();
    pages.push(page);
    await page.goto(srv.origin + '/reprise');
    await page.getByTestId('reprise-counts').waitFor();
    return page;
  }
  const card = (page: Page, title: string) => page.locator('.card', { hasText: title });
  const success = (page: Page, text: string) => page.locator('.alert-success', { hasText: text }).waitFor();
  async function choose(scope: Locator, label: string, search: string, option: RegExp) {
    const picker = scope.getByLabel(label, { exact: true });
    await picker.click();
    await picker.fill(search);
    await scope.page().getByRole('option', { name: option }).click();
  }
  async function addArticle(scope: Locator) {
    await choose(scope, 'Ajouter un article', 'eau', /EAU-15 · Eau minérale — 1,5 L/);
    await scope.getByRole('button', { name: 'Ajouter', exact: true }).click();
  }

  it('saves the go-live date, and only then offers the lock', async () => {
    const page = await open();
    const lock = page.getByRole('button', { name: 'Verrouiller la reprise' });
    expect(await lock.isDisabled()).toBe(true);
    await page.getByLabel('Date à partir de laquelle les opérations sont « réelles »').fill('2026-06-30');
    expect(await lock.isDisabled()).toBe(true);
    await card(page, '1 · Date de bascule').getByRole('button', { name: 'Enregistrer' }).click();
    await success(page, 'Date de bascule enregistrée.');
    await expect.poll(() => lock.isDisabled(), { timeout: 15_000 }).toBe(false);
    expect((await get<{ go_live_date: string }>('/reprise/status')).go_live_date).toBe('2026-06-30');
    expect(await blockingViolations(page)).toEqual([]);
  });

  it('saves an opening balance in each tab', async () => {
    const page = await open();
    const balances = card(page, "2 · Soldes d'ouverture des tiers");
    await balances.getByLabel("Solde d'ouverture — Boutique Kaba").fill('45000');
    await balances.getByRole('button', { name: 'Enregistrer le solde de Boutique Kaba' }).click();
    await success(page, "Solde d'ouverture enregistré pour Boutique Kaba.");
    await expect.poll(async () => (await get<{ credit_balance: string }>('/customers/' + customer)).credit_balance).toBe('45000.00');

    await balances.getByRole('tab', { name: 'Fournisseurs' }).click();
    await balances.getByLabel("Solde d'ouverture — Sodiprix").fill('12000');
    await balances.getByRole('button', { name: 'Enregistrer le solde de Sodiprix' }).click();
    await success(page, "Solde d'ouverture enregistré pour Sodiprix.");
    await expect.poll(async () => (await get<{ balance: string }>('/suppliers/' + supplier)).balance).toBe('12000.00');
  });

  it('applies an inventory to the depot picked before a supplier invoice reloaded the lists', async () => {
    const page = await open();
    const inventory = card(page, "3 · Inventaire d'ouverture");
    await inventory.getByLabel('Dépôt').selectOption({ label: 'Dépôt Matoto' });
    await addArticle(inventory);
    await inventory.getByLabel('Quantité — EAU-15 · Eau minérale — 1,5 L').fill('7');

    const documents = card(page, '4 · Documents en cours au démarrage');
    await choose(documents, 'Fournisseur', 'sodi', /Sodiprix/);
    await documents.getByLabel('Montant restant dû').fill('250000');
    await documents.getByLabel('Date facture').fill('2026-05-02');
    await documents.getByLabel("N° d'origine").fill('F-17');
    await documents.getByRole('button', { name: 'Enregistrer', exact: true }).click();
    await success(page, "Facture fournisseur d'ouverture enregistrée.");
    await documents.getByTestId('reprise-entered').getByText('F-17').waitFor();

    expect(await inventory.getByLabel('Dépôt').inputValue()).toBe(depot);
    await inventory.getByRole('button', { name: "Appliquer l'inventaire" }).click();
    await success(page, "1 quantité(s) d'ouverture appliquée(s).");
    expect(await level(depot)).toBe('7');
    expect(await level(centre)).toBe('10');
    await inventory.getByText('Aucune ligne.').waitFor();
  });

  it('enters a purchase order, a customer order and a counter sale, each listed as entered', async () => {
    const page = await open();
    const documents = card(page, '4 · Documents en cours au démarrage');
    const entered = documents.getByTestId('reprise-entered');

    await documents.getByRole('tab', { name: 'BC fournisseur' }).click();
    await choose(documents, 'Fournisseur', 'sodi', /Sodiprix/);
    expect(await documents.getByRole('button', { name: 'Enregistrer le bon de commande' }).isDisabled()).toBe(true);
    await addArticle(documents);
    // A line left at 0 is dropped, which leaves none.
    await documents.getByRole('button', { name: 'Enregistrer le bon de commande' }).click();
    await page.locator('.alert-danger', { hasText: 'Fournisseur, dépôt et au moins une ligne sont requis.' }).waitFor();
    await documents.getByLabel('Commandée — EAU-15 · Eau minérale — 1,5 L').fill('24');
    await documents.getByLabel('Déjà reçue — EAU-15 · Eau minérale — 1,5 L').fill('10');
    await documents.getByLabel('Coût unitaire — EAU-15 · Eau minérale — 1,5 L').fill('700');
    await documents.getByRole('button', { name: 'Enregistrer le bon de commande' }).click();
    await success(page, 'Bon de commande fournisseur en cours enregistré.');
    await entered.getByText('partially_received').waitFor();

    await documents.getByRole('tab', { name: 'Commande client' }).click();
    await choose(documents, 'Client (grossiste)', 'kaba', /Boutique Kaba/);
    await addArticle(documents);
    await documents.getByLabel('Commandée — EAU-15 · Eau minérale — 1,5 L').fill('12');
    await documents.getByLabel('Déjà livrée — EAU-15 · Eau minérale — 1,5 L').fill('4');
    await documents.getByRole('button', { name: 'Enregistrer la commande' }).click();
    await success(page, 'Commande client en cours enregistrée.');
    await entered.getByText('partially_delivered').waitFor();

    await documents.getByRole('tab', { name: 'Vente comptoir' }).click();
    await documents.getByLabel('Date de la vente').fill('2026-03-14');
    await addArticle(documents);
    await documents.getByLabel('Quantité — EAU-15 · Eau minérale — 1,5 L').fill('3');
    await documents.getByRole('button', { name: 'Enregistrer la vente' }).click();
    await success(page, 'Vente comptoir antérieure enregistrée.');
    await entered.getByText('2026-03-14').waitFor();

    for (const badge of ['Facture fourn.', 'BC fourn.', 'Commande client', 'Vente comptoir'])
      expect(await entered.locator('.badge', { hasText: badge }).count()).toBe(1);
    await expect
      .poll(async () => (await page.getByTestId('reprise-counts').textContent()) ?? '', { timeout: 15_000 })
      .toBe('Ouverture : 1 inventaire(s), 1 facture(s) fournisseur, 1 BC en cours, 1 commande(s) client en cours, 1 vente(s) comptoir antérieure(s).');
    // Nothing left the stock.
    expect(await level(centre)).toBe('10');
    expect(await blockingViolations(page)).toEqual([]);
  });

  it('locks after the confirmation, and the page stays locked after a reload', async () => {
    const page = await open();
    let asked = '';
    page.on('dialog', (d) => {
      asked = d.message();
      void d.accept();
    });
    await page.getByRole('button', { name: 'Verrouiller la reprise' }).click();
    await success(page, 'Reprise verrouillée.');
    expect(asked).toBe("Verrouiller la reprise ? Plus aucune saisie d'ouverture ne sera possible.");
    await page.reload();
    await page.getByTestId('reprise-locked').waitFor();
    expect(await page.getByRole('button', { name: 'Reprise verrouillée' }).isDisabled()).toBe(true);
    expect(await page.getByLabel('Date à partir de laquelle les opérations sont « réelles »').isDisabled()).toBe(true);
    expect(await card(page, "3 · Inventaire d'ouverture").getByLabel('Dépôt').isDisabled()).toBe(true);
    const documents = card(page, '4 · Documents en cours au démarrage');
    expect(await documents.getByRole('button', { name: 'Enregistrer', exact: true }).isDisabled()).toBe(true);
    for (const [tab, button] of [
      ['BC fournisseur', 'Enregistrer le bon de commande'],
      ['Commande client', 'Enregistrer la commande'],
      ['Vente comptoir', 'Enregistrer la vente'],
    ]) {
      await documents.getByRole('tab', { name: tab }).click();
      expect(await documents.getByRole('button', { name: button }).isDisabled()).toBe(true);
      expect(await documents.getByRole('button', { name: 'Ajouter', exact: true }).isDisabled()).toBe(true);
    }
    expect(await card(page, "2 · Soldes d'ouverture des tiers").getByLabel("Solde d'ouverture — Boutique Kaba").isDisabled()).toBe(true);
    expect(await blockingViolations(page)).toEqual([]);
  });
});
