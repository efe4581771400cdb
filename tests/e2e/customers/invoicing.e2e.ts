// Proformas and invoices against the real server: a proforma of a catalogue line and a free line,
// edited to wholesale, converted with a deposit (its PDF opens); a direct invoice paid at once; the
// register's deep link.
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { launchBrowser, newContext } from '../support/browser';
import { apiCall, signIn, startProvisionedServer, useSession, type ProvisionedServer, type Session } from '../support/fixtures';

interface Doc {
  id: string;
  proforma_number: string | null;
  invoice_number: string | null;
  total_amount: string;
  settlement: string;
  payment_state: string;
  customer_id: string | null;
  items: { label: string; unit_price: string }[];
}

const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ').trim();

describe('invoicing', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  let customerId = '';
  const pages: Page[] = [];

  beforeAll(async () => {
    srv = await startProvisionedServer();
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    const product = await apiCall<{ variants: { id: string }[] }>(
      srv,
      'POST',
      '/catalogue/products',
      { name: 'Ciment 50 kg', category: 'Matériaux', variants: [{ display_price: '85000', wholesale_price: '80000' }] },
      admin.accessToken,
    );
    expect(product.status).toBe(201);
    const restock = await apiCall(
      srv,
      'POST',
      '/stock/restock',
      { store_id: srv.stores[0].id, variant_id: product.body.variants[0].id, quantity: 100 },
      admin.accessToken,
    );
    expect(restock.status).toBe(201);
    const customer = await apiCall<{ id: string }>(
      srv,
      'POST',
      '/customers/',
      { full_name: 'Bâtiments Camara', phone: '+224620777001', customer_type: 'b2b' },
      admin.accessToken,
    );
    expect(customer.status).toBe(201);
    customerId = customer.body.id;
    browser = await launchBrowser();
  }, 180_000);
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((p) => p.context().close()));
  });
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  const documents = async () => (await apiCall<Doc[]>(srv, 'GET', '/invoicing/documents', undefined, admin.accessToken)).body;

  async function open(path: string): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, admin);
    const page = await context.newPage();
    pages.push(page);
    await page.goto(srv.origin + path);
    return page;
  }

  async function addArticle(page: Page, quantity: string) {
    const picker = page.getByLabel('Ajouter un article');
    await picker.click();
    await picker.fill('ciment');
    await page.getByRole('option', { name: /Ciment 50 kg/ }).click();
    const qty = page.getByLabel('Qté', { exact: true });
    await qty.fill(quantity);
    await qty.press('Enter');
    // The selector takes the focus again for the next article; its list is closed to go on.
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('add-article');
    await page.keyboard.press('Escape');
  }

  it('makes a proforma, edits it to wholesale, converts it with a deposit and opens its PDF', async () => {
    const page = await open('/invoicing');
    await page.getByText('Aucune facturation.').waitFor();
    await page.getByRole('button', { name: 'Nouvelle facturation' }).click();
    await addArticle(page, '2');
    await page.getByRole('button', { name: /Ligne libre/ }).click();
    await page.getByLabel('Libellé (ex. Transport, Veste achetée pour le client)').fill('Transport');
    await page.getByLabel('Prix facturé au client').fill('20000');
    await page.getByRole('button', { name: 'OK' }).click();
    await expect.poll(async () => nbsp(await page.getByTestId('invoice-totals').textContent())).toBe('Total : 190 000 GNF');
    expect(await blockingViolations(page)).toEqual([]);
    await page.getByRole('button', { name: 'Créer la proforma' }).click();
    await page.getByText('Proforma enregistrée.').waitFor();
    const [made] = await documents();
    expect(made.proforma_number).toMatch(/^PF-\d{4}-0001$/);
    expect(made.total_amount).toBe('190000.00');

    // Edited: the professional customer brings the wholesale price.
    const row = page.locator('tbody tr', { hasText: made.proforma_number! });
    await row.getByRole('button').click();
    await page.getByText('Modifier la proforma').click();
    const customer = page.getByLabel('Client', { exact: true });
    await customer.click();
    await customer.fill('Camara');
    await page.getByRole('option', { name: /Bâtiments Camara/ }).click();
    await expect.poll(async () => nbsp(await page.getByTestId('invoice-totals').textContent())).toBe('Total : 180 000 GNF');
    await page.getByRole('button', { name: 'Enregistrer' }).click();
    // The message of the creation may still be in sight: the stored price tells that the save is done.
    await expect.poll(async () => (await documents())[0].items[0].unit_price, { timeout: 30_000 }).toBe('80000.00');

    await row.getByRole('button').click();
    await page.getByText('Convertir en facture (encaissée ou à crédit)').click();
    const dialog = page.getByRole('dialog');
    await dialog.getByLabel('Acompte maintenant, reste à crédit').check();
    await dialog.getByLabel('Acompte encaissé').fill('50000');
    const popup = page.context().waitForEvent('page');
    await dialog.getByRole('button', { name: 'Émettre la facture' }).click();
    await page.getByText(/^Facture FA-\d{4}-0001 émise et livrée \(BL émis\)\.$/).waitFor();
    await popup;
    const [converted] = await documents();
    expect(converted.settlement).toBe('mixed');
    expect(converted.payment_state).toBe('partial');
    expect(converted.customer_id).toBe(customerId);
    await page.locator('tbody tr', { hasText: converted.invoice_number! }).getByText('Partiellement payée · Livrée').waitFor();
    expect(await blockingViolations(page)).toEqual([]);
  });

  it('opens the deep link on the customer and issues a direct invoice paid at once', async () => {
    const page = await open('/invoicing?new=1&customer=' + customerId);
    await page.getByRole('heading', { name: 'Nouvelle facturation' }).waitFor();
    await expect.poll(() => new URL(page.url()).search).toBe('');
    await page.getByRole('button', { name: /Facture directe/ }).click();
    await addArticle(page, '1');
    await expect.poll(async () => nbsp(await page.getByTestId('invoice-totals').textContent())).toBe('Total : 80 000 GNF');
    await page.getByRole('button', { name: 'Émettre la facture…' }).click();
    const dialog = page.getByRole('dialog');
    expect(nbsp(await dialog.getByText(/Montant :/).textContent())).toBe('Montant : 80 000 GNF');
    await dialog.getByLabel('Mode de paiement').selectOption('orange_money');
    expect(await blockingViolations(page)).toEqual([]);
    await dialog.getByRole('button', { name: 'Émettre la facture' }).click();
    await page.getByText('Facture émise et livrée (BL émis).').waitFor();
    const [direct] = await documents();
    expect(direct.proforma_number).toBeNull();
    expect(direct.settlement).toBe('cash');
    expect(direct.payment_state).toBe('paid');
  });
});
