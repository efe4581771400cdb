// The till's negotiated prices, free lines, discount and customer against the real server: a price
// under the floor approved by a manager's PIN leaves one line, a removal that fails after it is retried
// alone, a cashier without the right gets neither pencil nor discount, free lines with and without
// their expense, and a customer's credit note paying part of a sale.
import type { Browser, Page, Request, Route } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import {
  apiCall,
  createUser,
  seedCreditNote,
  seedCustomer,
  signIn,
  type CatalogueSeed,
  type CreditNoteRecord,
  type CustomerRecord,
  type ProvisionedServer,
  type Session,
} from '../support/fixtures';
import { heldSaleId, openTill, tile, tillShop } from './till';

interface SaleBody {
  id: string;
  customer_id: string | null;
  discount_amount: string;
  total_amount: string;
  paid_amount: string;
  balance_due: string;
  items: { id: string; label: string; unit_price: string; is_misc: boolean }[];
  payments: { method: string; amount: string; external_reference: string | null }[];
}

const OIL = 'Huile végétale 5 L';
// Each test is a whole flow at the till; on a loaded machine one took close to the default minute.
const FLOW_TIMEOUT = 150_000;
const PIN = '4321';
const spaced = (text: string) => text.replace(/\s/g, ' ');
const gnf = (text: string) => Number(text.replace(/[^\d,]/g, '').replace(',', '.'));

describe('negotiation, free lines, discount and customer at the till', () => {
  const shop = tillShop({ tenant: 'Boutique Diallo', args: ['--test-controls'] });
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  let manager: Session;
  let cashier: Session;
  let trustedCashier: Session;
  let seed: CatalogueSeed;
  let customer: CustomerRecord;
  let notes: CreditNoteRecord[];

  beforeAll(async () => {
    ({ srv, browser, admin, seed } = shop);
    const store = seed.stores[0];
    const boss = await createUser(srv, admin.accessToken, { role: 'manager', pin: PIN, storeId: store });
    const plain = await createUser(srv, admin.accessToken, { role: 'cashier', storeId: store });
    const trusted = await createUser(srv, admin.accessToken, { role: 'cashier', storeId: store });
    const grant = await apiCall(srv, 'PUT', `/auth/users/${trusted.id}/permissions`, { overrides: { 'pos.discount': true } }, admin.accessToken);
    expect(grant.status).toBe(200);
    manager = await signIn(srv, boss.phone, boss.password);
    cashier = await signIn(srv, plain.phone, plain.password);
    trustedCashier = await signIn(srv, trusted.phone, trusted.password);
    customer = await seedCustomer(srv, admin.accessToken, { fullName: 'Mariama Bah', phone: '620 40 50 60', loyaltyPoints: 12 });
    const filter = { variantId: seed.variants.filter, quantity: 1 };
    notes = [
      await seedCreditNote(srv, admin.accessToken, { customerId: customer.id, lines: [filter], storeId: store }),
      await seedCreditNote(srv, admin.accessToken, { customerId: customer.id, lines: [filter], storeId: store }),
    ];
  }, 180_000);

  const lines = (page: Page) => page.getByTestId('cart-line');
  const block = (page: Page) => page.getByTestId('payment-block');
  const dialog = (page: Page, title: string) =>
    page.getByRole('dialog').filter({ has: page.locator('.modal-title', { hasText: title }) });

  async function saleOf(page: Page): Promise<SaleBody> {
    let id: string | null = null;
    await expect.poll(async () => (id = await heldSaleId(page, seed.stores[0]))).not.toBeNull();
    return (await apiCall<SaleBody>(srv, 'GET', `/pos/sales/${id}`, undefined, admin.accessToken)).body;
  }

  async function sellOil(page: Page): Promise<SaleBody> {
    await tile(page, OIL).click();
    await expect.poll(() => lines(page).count()).toBe(1);
    return saleOf(page);
  }

  // The cart calls of the page, method and path with their bodies.
  function recordCartCalls(page: Page): { method: string; path: string; body: Record<string, unknown> | null }[] {
    const calls: { method: string; path: string; body: Record<string, unknown> | null }[] = [];
    page.on('request', (r: Request) => {
      const path = new URL(r.url()).pathname.replace('/api/v1', '');
      if (/^\/pos\/sales\/[^/]+\/(items|misc-items)/.test(path) && ['POST', 'DELETE'].includes(r.method()))
        calls.push({ method: r.method(), path, body: r.postData() ? r.postDataJSON() : null });
    });
    return calls;
  }

  async function negotiate(page: Page, price: string, reason = ''): Promise<void> {
    await lines(page).first().getByRole('button', { name: 'Modifier le prix : ' + OIL }).click();
    const editor = page.getByTestId('price-editor');
    await editor.getByPlaceholder('Prix unitaire').fill(price);
    if (reason) await editor.getByPlaceholder('Motif (optionnel)').fill(reason);
    await editor.getByRole('button', { name: 'Valider' }).click();
  }

  it("takes a manager's PIN for a cashier's price under the floor and leaves one line at that price", async () => {
    const page = await openTill(browser, srv, trustedCashier, seed.stores[0]);
    const start = await sellOil(page);
    const calls = recordCartCalls(page);

    await lines(page).first().getByRole('button', { name: 'Modifier le prix : ' + OIL }).click();
    expect(spaced(await page.getByTestId('price-editor').innerText())).toContain('Plancher : 76 000 GNF');
    await page.getByTestId('price-editor').getByRole('button', { name: 'Annuler' }).click();
    await negotiate(page, '70000', 'client fidèle');

    const approval = dialog(page, 'Approbation gérant requise');
    await approval.waitFor();
    expect(spaced(await approval.innerText())).toContain(
      "Le prix proposé (70 000 GNF) est sous le prix plancher. PIN d'un gérant ou d'un admin requis.",
    );
    const pin = approval.getByPlaceholder('PIN gérant');
    await expect.poll(() => pin.evaluate((el) => el === document.activeElement)).toBe(true);
    const validate = approval.getByRole('button', { name: 'Valider le PIN' });
    await pin.fill('432');
    expect(await validate.isDisabled()).toBe(true);
    await pin.fill('9999');
    await validate.click();
    await expect.poll(() => approval.getByTestId('approval-error').innerText()).toContain('PIN gérant invalide.');
    expect((await saleOf(page)).items.map((i) => i.id)).toEqual(start.items.map((i) => i.id));

    await pin.fill(PIN);
    await validate.click();
    await expect.poll(() => approval.count()).toBe(0);
    const done = await saleOf(page);
    expect(done.items.map((i) => i.unit_price)).toEqual(['70000.00']);
    expect(done.items[0].id).not.toBe(start.items[0].id);
    await expect.poll(() => lines(page).count()).toBe(1);
    expect(spaced(await lines(page).first().innerText())).toContain('70 000 GNF / bidon');
    // Three tries at the new line (no PIN, a wrong one, the right one), one removal of the old line.
    expect(calls.map((c) => [c.method, c.body?.manager_pin ?? null])).toEqual([
      ['POST', null],
      ['POST', '9999'],
      ['POST', PIN],
      ['DELETE', null],
    ]);
    expect(calls[0].body).toMatchObject({ variant_id: seed.variants.oil, quantity: 1, negotiated_price: '70000', reason: 'client fidèle' });
    expect(calls[3].path).toBe(`/pos/sales/${start.id}/items/${start.items[0].id}`);
    await page.context().close();
  }, FLOW_TIMEOUT);

  it('shows the real sale when the old line could not be removed, then removes only it', async () => {
    const page = await openTill(browser, srv, manager, seed.stores[0]);
    await sellOil(page);
    // Above the floor no PIN is asked.
    await negotiate(page, '80000');
    await expect.poll(async () => (await saleOf(page)).items.map((i) => i.unit_price)).toEqual(['80000.00']);
    await expect.poll(() => page.getByTestId('price-editor').count()).toBe(0);
    const before = await saleOf(page);

    const calls = recordCartCalls(page);
    let refusals = 0;
    const refuseOnce = (route: Route) => {
      if (route.request().method() !== 'DELETE' || refusals > 0) return route.fallback();
      refusals += 1;
      return route.fulfill({ status: 500, json: { message: 'Suppression impossible pour le moment.' } });
    };
    await page.route('**/api/v1/pos/sales/*/items/*', refuseOnce);
    await negotiate(page, '70000');
    const approval = dialog(page, 'Approbation gérant requise');
    await approval.getByPlaceholder('PIN gérant').fill(PIN);
    await approval.getByRole('button', { name: 'Valider le PIN' }).click();
    await expect.poll(() => approval.getByTestId('approval-error').innerText()).toContain('Suppression impossible pour le moment.');
    // The cart shows what the server holds: the new line is in, the old one still there.
    await expect.poll(() => lines(page).count()).toBe(2);
    expect((await saleOf(page)).items.map((i) => i.unit_price)).toEqual(['80000.00', '70000.00']);

    await approval.getByRole('button', { name: 'Valider le PIN' }).click();
    await expect.poll(() => approval.count()).toBe(0);
    await expect.poll(() => lines(page).count()).toBe(1);
    expect((await saleOf(page)).items.map((i) => i.unit_price)).toEqual(['70000.00']);
    expect(calls.map((c) => c.method + ' ' + c.path)).toEqual([
      `POST /pos/sales/${before.id}/items`,
      `POST /pos/sales/${before.id}/items`,
      `DELETE /pos/sales/${before.id}/items/${before.items[0].id}`,
      `DELETE /pos/sales/${before.id}/items/${before.items[0].id}`,
    ]);
    await page.unroute('**/api/v1/pos/sales/*/items/*', refuseOnce);
    page.once('dialog', (d) => void d.accept());
    await page.getByRole('button', { name: 'Annuler la vente' }).click();
    await page.getByText('Panier vide').waitFor();
    await page.context().close();
  }, FLOW_TIMEOUT);

  it('offers a cashier without the right neither pencil nor discount, nor the home-delivery form', async () => {
    const page = await openTill(browser, srv, cashier, seed.stores[0]);
    await sellOil(page);
    expect(await page.getByRole('button', { name: /^Modifier le prix/ }).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Appliquer une remise' }).count()).toBe(0);
    expect(await page.getByTitle(/^Service ou produit hors catalogue/).count()).toBe(1);

    await block(page).getByRole('button', { name: 'Espèces' }).click();
    await block(page).getByRole('button', { name: 'Montant exact' }).click();
    await block(page).getByRole('button', { name: 'Enregistrer le paiement' }).click();
    await block(page).getByRole('button', { name: 'À retirer / livrer plus tard' }).click();
    const checkout = block(page).getByTitle('Raccourci : F2');
    await expect.poll(() => checkout.innerText()).toBe('Encaisser (F2)');
    await checkout.click();
    const after = page.getByTestId('after-payment');
    await after.getByRole('button', { name: 'Remise au comptoir' }).waitFor();
    expect(await after.getByRole('link', { name: 'Livrer' }).count()).toBe(0);
    await page.context().close();
  }, FLOW_TIMEOUT);

  it('bills free lines with their expense only when asked, and takes a discount off the sale', async () => {
    const page = await openTill(browser, srv, admin, seed.stores[0]);
    const calls = recordCartCalls(page);
    await page.getByTitle('Service ou produit hors catalogue (transport, achat pour le client...)').click();
    const free = dialog(page, 'Ligne libre (service ou produit hors catalogue)');
    await free.waitFor();
    const add = free.getByRole('button', { name: 'Ajouter au panier' });
    await free.getByLabel('Libellé').fill('Transport');
    await free.getByLabel('Qté').fill('2');
    expect(await add.isDisabled()).toBe(true);
    await free.getByLabel('Prix facturé au client').fill('5000');
    // Expense details typed, then the box unticked: none of them goes.
    await free.getByLabel("J'ai payé ceci moi-même (enregistrer une dépense)").check();
    await free.getByLabel('Catégorie de dépense').selectOption(seed.categories.Transport);
    await free.getByLabel('Compte débité').selectOption(seed.accounts.cash);
    const paid = free.getByLabel('Montant réellement payé (si différent du prix facturé)');
    expect(spaced((await paid.getAttribute('placeholder')) ?? '')).toBe('10 000 GNF');
    await paid.fill('8000');
    await free.getByLabel("J'ai payé ceci moi-même (enregistrer une dépense)").uncheck();
    await add.click();
    await expect.poll(() => free.count()).toBe(0);
    await expect.poll(() => lines(page).count()).toBe(1);

    await page.getByTitle('Service ou produit hors catalogue (transport, achat pour le client...)').click();
    await free.getByLabel('Libellé').fill('  Sac acheté pour le client ');
    expect(await free.getByLabel('Qté').inputValue()).toBe('1');
    await free.getByLabel('Prix facturé au client').fill('3500');
    await free.getByLabel("J'ai payé ceci moi-même (enregistrer une dépense)").check();
    await free.getByLabel('Catégorie de dépense').selectOption(seed.categories.Fournitures);
    await free.getByLabel('Montant réellement payé (si différent du prix facturé)').fill('3000');
    await add.click();
    await expect.poll(() => lines(page).count()).toBe(2);

    const nothing = { expense_category_id: null, expense_amount: null, expense_account_id: null, expense_note: null };
    expect(calls.map((c) => c.body)).toEqual([
      { label: 'Transport', quantity: '2', unit_price: '5000', ...nothing },
      {
        label: 'Sac acheté pour le client',
        quantity: '1',
        unit_price: '3500',
        ...nothing,
        expense_category_id: seed.categories.Fournitures,
        expense_amount: '3000',
      },
    ]);
    const sale = await saleOf(page);
    expect(sale.items.map((i) => [i.label, i.is_misc])).toEqual([
      ['Transport', true],
      ['Sac acheté pour le client', true],
    ]);
    expect(await lines(page).getByText('libre').count()).toBe(2);
    expect(await page.getByRole('button', { name: /^Modifier le prix/ }).count()).toBe(0);

    await page.getByRole('button', { name: 'Appliquer une remise' }).click();
    const editor = page.getByTestId('discount-editor');
    const amount = editor.getByPlaceholder('0');
    await expect.poll(() => amount.evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await editor.getByRole('button', { name: 'Appliquer la remise' }).isDisabled()).toBe(true);
    // More than the lines come to: the server's refusal shows, the amount stays typed.
    await amount.fill('20000');
    await editor.getByRole('button', { name: 'Appliquer la remise' }).click();
    const tooMuch = page.getByRole('alert').filter({ hasText: 'La remise ne peut pas dépasser le montant des articles.' });
    await expect.poll(() => tooMuch.count()).toBe(1);
    expect(gnf(await amount.inputValue())).toBe(20000);
    await amount.fill('1500');
    await editor.getByRole('button', { name: 'Appliquer la remise' }).click();
    await expect.poll(() => editor.count()).toBe(0);
    const discounted = await saleOf(page);
    expect([discounted.discount_amount, discounted.total_amount]).toEqual(['1500.00', '12000.00']);
    expect(gnf(await page.getByTestId('sale-total').innerText())).toBe(12000);
    page.once('dialog', (d) => void d.accept());
    await page.getByRole('button', { name: 'Annuler la vente' }).click();
    await page.getByText('Panier vide').waitFor();
    await page.context().close();
  }, FLOW_TIMEOUT);

  it("pays part of a sale with the customer's credit note, and goes back to cash when the customer leaves", async () => {
    const page = await openTill(browser, srv, admin, seed.stores[0]);
    const start = await sellOil(page);
    const searches: string[] = [];
    page.on('request', (r) => {
      const url = new URL(r.url());
      if (url.pathname === '/api/v1/customers/') searches.push(url.searchParams.get('search') ?? '');
    });
    expect(await block(page).getByRole('button', { name: 'Avoir' }).count()).toBe(0);

    await page.getByRole('button', { name: 'Client fidélisé' }).click();
    const search = page.getByPlaceholder('Nom ou téléphone…');
    await expect.poll(() => search.evaluate((el) => el === document.activeElement)).toBe(true);
    await search.pressSequentially('Mar');
    const results = page.getByTestId('customer-results');
    await expect.poll(() => results.innerText()).toContain('Mariama Bah');
    // The 12 points given: the whole returns behind the credit notes took back what their sales earned.
    const found = await apiCall<CustomerRecord[]>(srv, 'GET', '/customers/?search=Mariama', undefined, admin.accessToken);
    const points = found.body[0].loyalty_points;
    expect(points).toBe(12);
    expect(spaced(await results.innerText())).toContain(points + ' pts');
    // No request for one character, one per pause.
    expect(searches.every((s) => s.length >= 2)).toBe(true);
    expect(searches.length).toBeLessThanOrEqual(2);
    await results.getByRole('button', { name: /Mariama Bah/ }).click();

    const chip = page.getByTestId('sale-customer');
    await expect.poll(() => chip.innerText()).toContain('Mariama Bah');
    expect(spaced(await chip.innerText())).toContain(points + ' pts');
    const avoir = block(page).getByRole('button', { name: 'Avoir' });
    await avoir.waitFor();
    await avoir.click();
    const due = Number(start.balance_due);
    const balance = Number(notes[0].balance);
    expect(balance).toBeLessThan(due);
    expect(gnf(await page.getByPlaceholder('Montant reçu').inputValue())).toBe(balance);
    await block(page).getByRole('button', { name: 'Enregistrer le paiement' }).click();
    await expect.poll(async () => (await saleOf(page)).payments.length).toBe(1);
    const partly = await saleOf(page);
    expect(partly.payments[0]).toMatchObject({ method: 'credit_note', external_reference: notes[0].id });
    expect(Number(partly.balance_due)).toBe(due - balance);
    // The note spent leaves the list; the customer's other one is still offered.
    const choice = block(page).getByLabel('Avoir');
    await expect.poll(() => choice.locator('option').count()).toBe(1);
    expect(await choice.locator('option').innerText()).toContain(notes[1].credit_note_number);

    await chip.getByRole('button', { name: 'Retirer le client' }).click();
    await expect.poll(() => page.getByTestId('sale-customer').count()).toBe(0);
    await expect.poll(() => avoir.count()).toBe(0);
    expect(await block(page).getByRole('button', { name: 'Espèces' }).getAttribute('aria-pressed')).toBe('true');
    expect((await saleOf(page)).customer_id).toBeNull();
    await page.context().close();
  }, FLOW_TIMEOUT);
});
