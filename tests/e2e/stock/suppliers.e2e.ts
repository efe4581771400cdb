// Suppliers and purchasing against the real server, as a manager: a supplier made and edited from
// the list; its file with an invoice, a payment and their documents; a purchase order through the
// editor and the grid, the usual-price confirmation, sending and two receptions; the payables desk
// in francs and in a currency; the forecast's generation.
import type { Browser, Locator, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { launchBrowser, newContext } from '../support/browser';
import { apiCall, createUser, seedSale, signIn, startProvisionedServer, useSession, type ProvisionedServer, type Session } from '../support/fixtures';

interface Supplier {
  id: string;
  name: string;
  currency_code?: string | null;
  balance: string;
  code?: string | null;
}
interface Order {
  id: string;
  reference: string;
  status: string;
  currency_code: string;
  total_amount: string;
  items: { variant_id: string | null; label: string; quantity: string | number; received_qty: string | number; unit_cost: string }[];
}
interface Invoice {
  amount: string;
  currency_code: string;
  fx_amount: string | null;
  status: string;
}

const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ').trim();

describe('suppliers and purchasing', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  let manager: Session;
  let soap = '';
  const pages: Page[] = [];

  beforeAll(async () => {
    srv = await startProvisionedServer();
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    const store = srv.stores[0].id;
    const made = await apiCall<{ variants: { id: string }[] }>(
      srv,
      'POST',
      '/catalogue/products',
      { name: 'Savon', category: 'Hygiène', variants: [{ name: 'Standard', display_price: '2500' }] },
      admin.accessToken,
    );
    expect(made.status).toBe(201);
    soap = made.body.variants[0].id;
    // A cost price of 2 000 the bar: a cost far from it asks for a confirmation.
    expect((await apiCall(srv, 'POST', '/stock/restock', { store_id: store, variant_id: soap, quantity: 10, unit_cost: '2000' }, admin.accessToken)).status).toBe(201);
    // A model of sizes and colours, made by the catalogue's variant grid beside its first variant.
    const shirt = await apiCall<{ id: string }>(
      srv,
      'POST',
      '/catalogue/products',
      { name: 'T-shirt', category: 'Textile', variants: [{ name: 'Standard', display_price: '5000' }] },
      admin.accessToken,
    );
    expect(shirt.status, JSON.stringify(shirt.body)).toBe(201);
    const grid = await apiCall(
      srv,
      'POST',
      `/catalogue/products/${shirt.body.id}/variant-grid`,
      { sizes: ['S', 'M'], colors: ['Rouge', 'Bleu'], display_price: '5000' },
      admin.accessToken,
    );
    expect(grid.status, JSON.stringify(grid.body)).toBeLessThan(300);
    expect((await apiCall(srv, 'POST', '/currency/rates', { currency_code: 'USD', rate_to_base: '8600' }, admin.accessToken)).status).toBeLessThan(300);
    expect((await apiCall(srv, 'POST', '/treasury/accounts', { name: 'Banque', kind: 'bank', opening_balance: '5000000' }, admin.accessToken)).status).toBe(201);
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

  const get = async <T>(path: string) => (await apiCall<T>(srv, 'GET', path, undefined, admin.accessToken)).body;
  const supplierNamed = async (name: string) => (await get<Supplier[]>('/suppliers')).find((s) => s.name === name)!;

  async function open(path: string): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, manager);
    const page = await context.newPage();
    pages.push(page);
    page.on('dialog', (d) => void d.accept());
    await page.goto(srv.origin + path);
    return page;
  }

  const success = (page: Page, text: string) => page.locator('.alert-success', { hasText: text }).first().waitFor();
  // A PDF opens as a new tab in a browser.
  async function opensDocument(page: Page, action: () => Promise<void>) {
    const tab = page.context().waitForEvent('page');
    await action();
    await tab;
  }
  async function menu(page: Page, row: string, entry: string, within: Page | Locator = page) {
    await within.locator('tbody tr', { hasText: row }).first().getByRole('button').last().click();
    await page.getByRole('menuitem', { name: entry }).click();
  }

  it('creates and edits a supplier, then records an invoice and a payment on its file', async () => {
    const page = await open('/suppliers');
    await page.getByText('Aucun fournisseur.').waitFor();
    await page.getByLabel('Nom du fournisseur').fill('Sodiprix');
    await page.getByLabel('Devise habituelle').fill('gn');
    await page.getByRole('button', { name: 'Ajouter' }).click();
    await success(page, 'Fournisseur « Sodiprix » créé.');
    expect((await supplierNamed('Sodiprix')).currency_code ?? 'GNF').toBe('GNF');
    await page.getByRole('heading', { name: 'Fournisseurs (1)' }).waitFor();

    await menu(page, 'Sodiprix', 'Modifier');
    const dialog = page.getByRole('dialog', { name: 'Modifier — Sodiprix' });
    await dialog.getByLabel('Nom du fournisseur').fill('   ');
    expect(await dialog.getByRole('button', { name: 'Enregistrer' }).isDisabled()).toBe(true);
    await dialog.getByLabel('Nom du fournisseur').fill('Sodiprix SA ');
    await dialog.getByLabel('Téléphone').fill('620111222');
    expect(await blockingViolations(page)).toEqual([]);
    await dialog.getByRole('button', { name: 'Enregistrer' }).click();
    await success(page, 'Fournisseur mis à jour.');
    const supplier = await supplierNamed('Sodiprix SA');
    expect(supplier).toBeDefined();

    await page.locator('tbody tr', { hasText: 'Sodiprix SA' }).locator('td').first().click();
    await page.getByRole('heading', { level: 4, name: 'Sodiprix SA' }).waitFor();
    await page.getByText('À jour').waitFor();
    const invoiceCard = page.locator('.card', { hasText: 'Factures fournisseur' });
    await invoiceCard.getByLabel('N° facture fournisseur').fill('F-881');
    await invoiceCard.getByLabel('Montant').fill('150000');
    await invoiceCard.getByRole('button', { name: 'Enregistrer la facture' }).click();
    await success(page, 'Facture enregistrée.');
    await expect.poll(async () => nbsp(await page.getByTestId('supplier-balance').textContent())).toBe('150 000 GNF');

    const payCard = page.locator('.card', { hasText: 'Nouveau règlement' });
    await payCard.getByLabel('Montant réglé').fill('40000');
    await payCard.getByLabel('Compte de trésorerie').selectOption({ label: 'Banque' });
    await payCard.getByRole('button', { name: 'Enregistrer le règlement' }).click();
    await success(page, 'Règlement enregistré (affecté aux factures les plus anciennes).');
    await expect.poll(async () => nbsp(await page.getByTestId('supplier-balance').textContent())).toBe('110 000 GNF');
    expect(await blockingViolations(page)).toEqual([]);

    // The payment's voucher and the statement open as documents.
    await opensDocument(page, () => menu(page, 'Règlement REG-', 'Bon de règlement (PDF)'));
    await opensDocument(page, () => page.getByRole('button', { name: 'Relevé PDF' }).click());
    // Partly paid, and acknowledgments of debt off (the company's default): the invoice has no action.
    expect(await invoiceCard.locator('tbody tr', { hasText: 'F-881' }).getByRole('button').count()).toBe(0);
  });

  it('orders through the editor and the grid, confirms a far price, sends and receives in two steps', async () => {
    await apiCall(srv, 'POST', '/suppliers', { name: 'Textiles Bah' }, admin.accessToken);
    const page = await open('/suppliers/orders');
    await page.getByText('Aucun bon de commande.').waitFor();
    await page.getByRole('button', { name: 'Nouveau bon de commande' }).click();
    const dialog = page.getByRole('dialog', { name: /Nouveau bon de commande/ });
    await dialog.getByRole('button', { name: 'Créer le bon de commande' }).click();
    await dialog.getByText('Choisissez un fournisseur, un magasin et au moins une ligne.').waitFor();

    const supplier = dialog.getByLabel('Fournisseur', { exact: true });
    await supplier.click();
    await supplier.fill('Bah');
    await page.getByRole('option', { name: 'Textiles Bah' }).click();
    await dialog.getByLabel('Dépôt de livraison').selectOption({ label: srv.stores[0].name });
    const line = dialog.locator('[data-testid=po-line]').first();
    const variant = line.getByLabel('Produit de la ligne 1');
    await variant.click();
    await variant.fill('savon');
    await page.getByRole('option', { name: /Savon — Standard/ }).click();
    await line.getByLabel('Quantité de la ligne 1').fill('10');
    await line.getByLabel('Coût de la ligne 1').fill('9000');
    await line.getByTestId('po-line-amount').waitFor();
    expect(nbsp(await line.getByTestId('po-line-amount').textContent())).toBe('Montant : 90 000 GNF');
    await dialog.getByRole('button', { name: '+ Ligne libre' }).click();
    await dialog.getByLabel('Libellé de la ligne 2').fill('Transport');
    await dialog.getByLabel('Coût de la ligne 2').fill('15000');

    // The grid: 2 S-Rouge and 1 S-Bleu, at 3 000.
    await dialog.getByRole('button', { name: 'Saisir par grille' }).click();
    const grid = page.getByRole('dialog', { name: 'Commande par grille' });
    await grid.getByLabel('Modèle').selectOption({ label: 'T-shirt' });
    await grid.getByLabel('Coût unitaire (GNF)').fill('3000');
    await grid.getByLabel('S · Rouge').fill('2');
    await grid.getByLabel('S · Bleu').fill('1');
    // The first variant has neither: its row and column are headed "—", and M has no such variant.
    expect(await grid.locator('tbody tr', { hasText: 'M' }).locator('td').first().textContent()).toBe('—');
    expect(await blockingViolations(page)).toEqual([]);
    await grid.getByRole('button', { name: 'Ajouter 3 pièce(s)' }).click();
    await expect.poll(() => dialog.locator('[data-testid=po-line]').count()).toBe(4);
    await expect.poll(async () => nbsp(await dialog.getByTestId('po-total').textContent())).toBe('Total : 114 000 GNF');

    // 9 000 the bar against a usual 2 000: confirmed (the page accepts every question).
    await dialog.getByRole('button', { name: 'Créer le bon de commande' }).click();
    await success(page, 'Bon de commande créé.');
    const [order] = await get<Order[]>('/suppliers/orders');
    expect(order.status).toBe('draft');
    expect(order.total_amount).toBe('114000.00');
    expect(order.items.map((i) => i.label).filter((l) => l === 'Transport')).toHaveLength(1);

    await menu(page, order.reference, 'Envoyer');
    const send = page.getByRole('dialog', { name: 'Envoyer — ' + order.reference });
    await send.getByLabel("Note (canal d'envoi, contact…)").fill('Par WhatsApp');
    await send.getByRole('button', { name: 'Marquer comme envoyé' }).click();
    await success(page, 'Bon de commande envoyé.');
    await page.locator('tbody tr', { hasText: order.reference }).getByText('Envoyé').waitFor();

    // First reception: 4 bars; too many is refused before any call.
    await menu(page, order.reference, 'Réceptionner');
    let reception = page.getByRole('dialog', { name: 'Réception — ' + order.reference });
    await reception.getByRole('button', { name: 'Enregistrer la réception' }).click();
    await reception.getByText('Indiquez la quantité reçue sur au moins une ligne.').waitFor();
    const soapInput = reception.getByLabel('Reçu aujourd’hui : Savon', { exact: true });
    await soapInput.fill('11');
    await reception.getByRole('button', { name: 'Enregistrer la réception' }).click();
    await reception.getByText('Savon : la quantité dépasse le reste à recevoir (10).').waitFor();
    await soapInput.fill('4');
    expect(await blockingViolations(page)).toEqual([]);
    await reception.getByRole('button', { name: 'Enregistrer la réception' }).click();
    await success(page, 'Réception enregistrée.');
    await page.locator('tbody tr', { hasText: order.reference }).getByText('Partiellement reçu').waitFor();

    // Second: the rest of everything.
    await menu(page, order.reference, 'Réceptionner');
    reception = page.getByRole('dialog', { name: 'Réception — ' + order.reference });
    for (const button of await reception.getByRole('button', { name: /Recevoir le reste/ }).all()) await button.click();
    expect(await reception.getByLabel('Reçu aujourd’hui : Savon', { exact: true }).inputValue()).toBe('6');
    await reception.getByRole('button', { name: 'Enregistrer la réception' }).click();
    await success(page, 'Réception enregistrée.');
    await page.locator('tbody tr', { hasText: order.reference }).getByText('Reçu', { exact: true }).waitFor();
    const [received] = await get<Order[]>('/suppliers/orders');
    expect(received.items.filter((i) => i.variant_id !== null).map((i) => [String(i.received_qty), String(i.quantity)])).toEqual([
      ['10', '10'],
      ['2', '2'],
      ['1', '1'],
    ]);
    const supplierId = (await supplierNamed('Textiles Bah')).id;
    const invoices = await get<Invoice[]>('/suppliers/invoices?supplier_id=' + supplierId);
    // The first reception bills the free line with its goods.
    expect(invoices.map((i) => i.amount).sort()).toEqual(['51000.00', '63000.00']);

    await opensDocument(page, () => menu(page, order.reference, 'Bon de réception PDF'));
  });

  it('keeps a payables desk in francs and in a currency', async () => {
    const made = await apiCall<{ id: string }>(srv, 'POST', '/suppliers', { name: 'Import Dubaï', currency_code: 'USD' }, admin.accessToken);
    expect(made.status).toBe(201);
    const advance = await apiCall<{ id: string }>(srv, 'POST', '/suppliers', { name: 'Avance Kaba' }, admin.accessToken);
    expect((await apiCall(srv, 'POST', `/suppliers/${advance.body.id}/opening-balance`, { amount: '-100000', note: 'Avance' }, admin.accessToken)).status).toBeLessThan(300);
    const page = await open('/suppliers/accounts');
    await page.getByText('Avance Kaba').waitFor();
    const owed = (await get<Supplier[]>('/suppliers')).reduce((sum, s) => sum + Number(s.balance), 0);
    expect(nbsp(await page.getByTestId('total-owed').textContent())).toBe(new Intl.NumberFormat('fr-FR').format(owed).replace(/\u202f|\u00a0/g, ' ') + ' GNF');
    await page.locator('tbody tr', { hasText: 'Avance Kaba' }).getByText('à jour').waitFor();

    await page.getByRole('button', { name: 'Attribuer les codes' }).click();
    await success(page, 'code(s) attribué(s).');
    await page.getByText('FRS-0001').waitFor();

    await menu(page, 'Import Dubaï', 'Compte du fournisseur');
    const dialog = page.getByRole('dialog', { name: /Compte fournisseur — Import Dubaï/ });
    await dialog.getByRole('tab', { name: 'Nouvelle facture' }).click();
    // The supplier's currency and its rate come first.
    expect(await dialog.getByLabel('Devise de la facture').inputValue()).toBe('USD');
    await dialog.getByLabel('Montant (USD)').fill('100');
    await dialog.getByLabel('Taux du jour (GNF pour 1 unité)').fill('17.5');
    await dialog.getByText('Dette comptabilisée : 1 750 GNF').waitFor();
    expect(await blockingViolations(page)).toEqual([]);
    await dialog.getByRole('button', { name: 'Enregistrer la facture' }).click();
    await dialog.getByText('Facture enregistrée.').waitFor();
    await dialog.getByRole('tab', { name: 'Relevé', selected: true }).waitFor();
    const [invoice] = await get<Invoice[]>('/suppliers/invoices?supplier_id=' + made.body.id);
    expect([invoice.currency_code, invoice.fx_amount, invoice.amount]).toEqual(['USD', '100.00', '1750.00']);
    await expect.poll(async () => nbsp(await dialog.locator('tbody tr', { hasText: '100,00 USD' }).textContent())).toContain('1 750 GNF @ 17,5');
    // Once saved, the form is back in francs.
    await dialog.getByRole('tab', { name: 'Nouvelle facture' }).click();
    expect(await dialog.getByLabel('Devise de la facture').inputValue()).toBe('GNF');

    // Paid in dollars at another rate: 40 × 18.35.
    await dialog.getByRole('tab', { name: 'Nouveau règlement' }).click();
    await dialog.getByLabel('Payé en devise étrangère (hors cambiste ; sinon, Bureau de change)').check();
    await dialog.getByLabel('Devise', { exact: true }).selectOption('USD');
    await dialog.getByLabel('Montant payé (devise)').fill('40');
    await dialog.getByLabel('Taux (→ GNF, pour 1 unité)').fill('18.35');
    expect(nbsp(await dialog.getByTestId('payment-real-gnf').textContent())).toBe('Montant réglé réel (GNF) : 734 GNF');
    await dialog.getByRole('button', { name: 'Enregistrer le règlement' }).click();
    await dialog.getByText('Règlement enregistré (affecté aux factures les plus anciennes).').waitFor();
    const [paid] = await get<(Invoice & { outstanding_fx: string })[]>('/suppliers/invoices?supplier_id=' + made.body.id);
    expect(paid.outstanding_fx).toBe('60.00');
    await dialog.locator('tbody tr', { hasText: 'Règlement REG-' }).waitFor();
    await opensDocument(page, () => menu(page, 'Règlement REG-', 'Bon de règlement (PDF)'));
  });

  it('generates the suggested orders store by store', async () => {
    await seedSale(srv, admin.accessToken, { lines: [{ variantId: soap, quantity: 30 }] });
    const page = await open('/suppliers/forecast');
    await page.getByRole('heading', { name: 'Prévision réappro' }).waitFor();
    const row = page.locator('tbody tr', { hasText: 'Savon' });
    await row.waitFor();
    expect(nbsp(await row.locator('td').nth(5).textContent())).toBe('Textiles Bah');
    expect(await blockingViolations(page)).toEqual([]);
    const before = (await get<Order[]>('/suppliers/orders')).length;
    await page.getByRole('button', { name: 'Générer les bons automatiquement' }).click();
    await success(page, 'bon(s) de commande créé(s).');
    await expect.poll(async () => (await get<Order[]>('/suppliers/orders')).length).toBeGreaterThan(before);
  });
});
