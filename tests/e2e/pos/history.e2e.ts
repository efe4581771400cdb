// The sales history against the real server: the day's totals through a refund and a return, a
// return in two steps capped at what is left, and an exchange whose new sale is settled at the
// register with its credit note.
import type { Locator, Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { apiCall, seedCustomer, seedSale, type CatalogueSeed, type ProvisionedServer, type SaleRecord, type Session } from '../support/fixtures';
import { tillShop } from './till';

interface Item {
  id: string;
  label: string;
  quantity: number;
  unit_price: string;
  returned_qty: number;
}

interface Sale extends SaleRecord {
  store_id: string;
  returned_amount: string;
  has_returns: boolean;
  items: Item[];
}

const gnf = (text: string) => Number(text.replace(/[^\d,-]/g, '').replace(',', '.'));
const today = () => new Date().toISOString().slice(0, 10);

describe('sales history', () => {
  const shop = tillShop({ tenant: 'Boutique Diallo', args: ['--test-controls'] });
  let srv: ProvisionedServer;
  let admin: Session;
  let seed: CatalogueSeed;
  beforeAll(() => {
    ({ srv, admin, seed } = shop);
  });

  const get = async <T>(path: string) => (await apiCall<T>(srv, 'GET', path, undefined, admin.accessToken)).body;
  const saleOf = (id: string) => get<Sale>(`/pos/sales/${id}`);
  const cashBalance = async () =>
    Number((await get<{ id: string; current_balance: string }[]>('/treasury/accounts')).find((a) => a.id === seed.accounts.cash)!.current_balance);

  async function openHistory(): Promise<Page> {
    const page = await shop.open('/pos/history');
    await page.getByRole('heading', { name: /^Ventes \(\d+\)$/ }).waitFor();
    return page;
  }

  const row = (page: Page, receipt: string) => page.getByRole('row').filter({ has: page.getByRole('button', { name: receipt, exact: true }) });
  const detail = (page: Page) => page.getByRole('dialog').filter({ has: page.getByTestId('sale-detail') });
  const returnDialog = (page: Page) => page.getByRole('dialog').filter({ has: page.getByTestId('return-modal') });

  async function openDetail(page: Page, receipt: string): Promise<Locator> {
    await row(page, receipt).getByRole('button', { name: receipt, exact: true }).click();
    await detail(page).waitFor();
    return detail(page);
  }

  // The return's credit note opens in a new tab of the plain browser.
  async function returnAndOpenCreditNote(page: Page): Promise<string> {
    const popup = page.context().waitForEvent('page');
    await returnDialog(page).getByRole('button', { name: 'Valider le retour' }).click();
    const tab = await popup;
    expect(tab.url()).toMatch(/^blob:/);
    const head = await tab.evaluate(async () => (await (await fetch(location.href)).text()).slice(0, 5));
    await tab.close();
    return head;
  }

  it('keeps the paid total of the day through a refund and a return', async () => {
    const soap = await seedSale(srv, admin.accessToken, { lines: [{ variantId: seed.variants.soap, quantity: 2 }] });
    const filter = await seedSale(srv, admin.accessToken, { lines: [{ variantId: seed.variants.filter, quantity: 3 }] });
    await seedSale(srv, admin.accessToken, { lines: [{ variantId: seed.variants.oil, quantity: 1 }] });
    const listed = await get<Sale[]>('/pos/sales?limit=200&status=paid');
    const totalOf = (...sales: SaleRecord[]) => sales.reduce((sum, s) => sum + Number(s.total_amount), 0);
    const allPaid = listed.reduce((sum, s) => sum + Number(s.total_amount), 0);

    const page = await openHistory();
    const totals = page.getByTestId('history-totals');
    await expect.poll(() => totals.innerText()).toContain(`${listed.length} vente(s) encaissée(s)`);
    const paidTotal = async () => gnf((await totals.innerText()).split('Total encaissé')[1]);
    expect(await paidTotal()).toBe(allPaid);
    expect(await totals.innerText()).toContain('Total encaissé\u00a0: ');

    // Full refund of the first sale: the detail shows it refunded, the total loses it.
    let dialog = await openDetail(page, soap.receipt_number!);
    await dialog.getByRole('button', { name: 'Rembourser' }).click();
    const confirm = page.getByTestId('refund-confirm');
    expect(await confirm.innerText()).toContain(`Vous êtes sur le point de rembourser la vente ${soap.receipt_number}`);
    expect(await detail(page).count()).toBe(0);
    await page.getByPlaceholder('Ex : produit défectueux, erreur de saisie…').fill('erreur de saisie');
    await page.getByRole('button', { name: 'Confirmer le remboursement' }).click();
    await expect.poll(() => detail(page).getByTestId('sale-detail').innerText()).toContain('Remboursée');
    expect(await detail(page).getByRole('button', { name: 'Rembourser' }).count()).toBe(0);
    await expect.poll(paidTotal).toBe(allPaid - totalOf(soap));
    expect((await saleOf(soap.id)).status).toBe('refunded');
    await page.keyboard.press('Escape');

    // A return of one filter paid back in cash: the sale stays paid, marked « Retour ».
    const cashBefore = await cashBalance();
    dialog = await openDetail(page, filter.receipt_number!);
    await dialog.getByRole('button', { name: 'Retour' }).click();
    const back = returnDialog(page);
    await back.getByLabel(/^Qté retournée — Filtre à huile/).fill('1');
    await back.getByLabel('Traitement').selectOption({ label: 'Remboursement espèces' });
    const validate = back.getByRole('button', { name: 'Valider le retour' });
    expect(await validate.isDisabled()).toBe(true);
    await back.getByLabel('Compte de trésorerie').selectOption({ label: 'Caisse principale' });
    expect(await returnAndOpenCreditNote(page)).toBe('%PDF-');
    await expect.poll(() => returnDialog(page).count()).toBe(0);
    expect(await detail(page).count()).toBe(0);
    await row(page, filter.receipt_number!).getByTitle('Au moins un retour de marchandises').waitFor();
    const returned = await saleOf(filter.id);
    expect(returned.status).toBe('paid');
    expect(returned.items[0].returned_qty).toBe(1);
    expect(await cashBalance()).toBe(cashBefore - Number(returned.returned_amount));
    expect(await paidTotal()).toBe(allPaid - totalOf(soap));

    await page.context().close();
  }, 120_000);

  it('filters only on « Filtrer », one list call per press', async () => {
    const oil = await seedSale(srv, admin.accessToken, { lines: [{ variantId: seed.variants.oil, quantity: 1 }] });
    const listed = await get<Sale[]>('/pos/sales?limit=200&status=paid');
    const page = await openHistory();
    const totals = page.getByTestId('history-totals');
    const asked: URL[] = [];
    page.on('request', (r) => {
      const url = new URL(r.url());
      if (r.method() === 'GET' && url.pathname.endsWith('/api/v1/pos/sales')) asked.push(url);
    });
    await page.getByLabel('Du', { exact: true }).fill(today());
    await page.getByLabel('Au', { exact: true }).fill(today());
    await page.getByLabel('Statut', { exact: true }).selectOption({ label: 'Payée' });
    await page.getByRole('button', { name: 'Filtrer' }).click();
    await expect.poll(() => asked.length).toBe(1);
    expect(Object.fromEntries(asked[0].searchParams)).toEqual({ limit: '200', status: 'paid', date_from: today(), date_to: today() });
    await expect.poll(() => page.getByRole('heading', { name: /^Ventes \(/ }).innerText()).toBe(`Ventes (${listed.length})`);
    expect(await row(page, oil.receipt_number!).count()).toBe(1);

    const tomorrow = new Date(Date.now() + 86_400_000).toISOString().slice(0, 10);
    await page.getByLabel('Du', { exact: true }).fill(tomorrow);
    await page.getByLabel('Au', { exact: true }).fill(tomorrow);
    await page.getByRole('button', { name: 'Filtrer' }).click();
    await page.getByText('Aucune vente trouvée.').waitFor();
    expect(asked).toHaveLength(2);
    expect(await totals.count()).toBe(0);
    await page.context().close();
  }, 120_000);

  it('takes a sale back in two returns, each capped at what is left, then offers neither return nor refund', async () => {
    const customer = await seedCustomer(srv, admin.accessToken, { fullName: 'Mariama Sow' });
    const sale = (await seedSale(srv, admin.accessToken, { customerId: customer.id, lines: [{ variantId: seed.variants.soap, quantity: 4 }] })) as Sale;
    const walkIn = await seedSale(srv, admin.accessToken, { lines: [{ variantId: seed.variants.soap, quantity: 1 }] });
    const page = await openHistory();

    // A walk-in sale has no account to credit and no owner for a credit note: cash only, which needs its
    // account; a click outside closes.
    let dialog = await openDetail(page, walkIn.receipt_number!);
    await dialog.getByRole('button', { name: 'Retour' }).click();
    const back = returnDialog(page);
    const modes = back.getByLabel('Traitement').locator('option');
    expect(await modes.allInnerTexts()).toEqual(['Remboursement espèces']);
    await back.getByTestId('return-walk-in').waitFor();
    expect(await back.getByRole('button', { name: 'Valider le retour' }).isDisabled()).toBe(true);
    await page.mouse.click(5, 5);
    await expect.poll(() => returnDialog(page).count()).toBe(0);
    await page.keyboard.press('Escape');
    await expect.poll(() => detail(page).count()).toBe(0);

    dialog = await openDetail(page, sale.receipt_number!);
    await dialog.getByRole('button', { name: 'Retour' }).click();
    expect(await modes.allInnerTexts()).toEqual(['Avoir seul', 'Remboursement espèces', 'Porter au compte client']);
    // Nothing typed: nothing sent.
    const posted: unknown[] = [];
    page.on('request', (r) => {
      if (r.method() === 'POST' && r.url().endsWith('/returns')) posted.push(r.postDataJSON());
    });
    await back.getByRole('button', { name: 'Valider le retour' }).click();
    // Said inside the dialog, not on the page behind it.
    await expect.poll(() => back.getByRole('alert').filter({ hasText: 'Indiquez au moins une quantité à retourner.' }).count()).toBe(1);
    expect(posted).toHaveLength(0);

    const qty = back.getByLabel(/^Qté retournée — Savon/);
    expect(await qty.getAttribute('max')).toBe('4');
    await qty.fill('3');
    await back.getByLabel('Motif').fill('  abîmé  ');
    expect(await returnAndOpenCreditNote(page)).toBe('%PDF-');
    expect(posted).toEqual([{ lines: [{ sale_item_id: sale.items[0].id, quantity: '3' }], reason: 'abîmé', refund_mode: 'none', account_id: null }]);

    // Only one is left: the input stops there and the refund is still offered for it.
    dialog = await openDetail(page, sale.receipt_number!);
    expect(await dialog.getByRole('button', { name: 'Rembourser' }).count()).toBe(1);
    await dialog.getByRole('button', { name: 'Retour' }).click();
    expect(await qty.getAttribute('max')).toBe('1');
    await qty.fill('5');
    expect(await qty.inputValue()).toBe('1');
    expect(await returnAndOpenCreditNote(page)).toBe('%PDF-');

    const done = await saleOf(sale.id);
    expect(done.items[0].returned_qty).toBe(4);
    expect(done.returned_amount).toBe(done.total_amount);
    const notes = await get<{ balance: string }[]>(`/pos/customers/${customer.id}/credit-notes`);
    expect(notes.reduce((sum, n) => sum + Number(n.balance), 0)).toBe(Number(done.total_amount));

    // Everything came back and was credited: no return, no refund, no exchange left to offer.
    dialog = await openDetail(page, sale.receipt_number!);
    expect(await dialog.getByRole('button', { name: 'Retour' }).count()).toBe(0);
    expect(await dialog.getByRole('button', { name: 'Rembourser' }).count()).toBe(0);
    await page.keyboard.press('Escape');
    await row(page, sale.receipt_number!).getByTestId('row-actions').click();
    expect(await page.getByTestId('row-actions-menu').getByRole('menuitem').allInnerTexts()).toEqual([
      'Imprimer le ticket de caisse (thermique)',
      'Facture PDF (A4, en-tête légal)',
    ]);
    await page.context().close();
  }, 120_000);

  it('exchanges goods and settles the new sale at the register with the credit note', async () => {
    const opened = await apiCall(srv, 'POST', '/pos/cash-sessions', { store_id: seed.stores[0], opening_float: '0' }, admin.accessToken);
    expect(opened.status).toBeLessThan(300);
    const customer = await seedCustomer(srv, admin.accessToken, { fullName: 'Ibrahima Camara' });
    const sale = (await seedSale(srv, admin.accessToken, { customerId: customer.id, lines: [{ variantId: seed.variants.soap, quantity: 4 }] })) as Sale;
    const elsewhere = (await seedSale(srv, admin.accessToken, {
      storeId: seed.stores[1],
      customerId: customer.id,
      lines: [{ variantId: seed.variants.water, quantity: 2 }],
    })) as Sale;
    const page = await openHistory();

    // The article taken is found by typing part of its name in the shared search select.
    async function exchange(of: Sale, returned: string, product: string): Promise<Locator> {
      await row(page, of.receipt_number!).getByTestId('row-actions').click();
      await page.getByRole('menuitem', { name: 'Échanger des articles' }).click();
      const modal = page.getByTestId('exchange-modal');
      await modal.getByLabel(/^Repris — /).fill(returned);
      const chooser = modal.getByRole('combobox', { name: 'Article emporté' });
      await chooser.click();
      const option = modal.getByRole('option', { name: new RegExp(product) });
      await option.waitFor();
      const all = await modal.getByRole('option').count();
      // Typed in lower case, the name narrows the list to it.
      await chooser.fill(product.toLowerCase());
      await expect.poll(() => modal.getByRole('option').count()).toBeLessThan(all);
      await option.click();
      await modal.getByRole('button', { name: 'Ajouter' }).click();
      return modal;
    }

    // Soap worth less than the oil taken: the difference is due.
    const modal = await exchange(sale, '1', 'Huile végétale 5 L');
    const soapPrice = Number(sale.items[0].unit_price);
    expect(await modal.getByTestId('exchange-new-items').innerText()).toBe('1 × Huile végétale 5 L — Bidon 5 L');
    const summary = await modal.getByTestId('exchange-summary').innerText();
    expect(gnf(summary.split('Différence')[1])).toBe(85000 - soapPrice);
    expect(summary).not.toContain("l'avoir excédentaire");
    await page.getByRole('button', { name: "Valider l'échange" }).click();
    const result = modal.getByTestId('exchange-result');
    await result.waitFor();
    expect(await result.innerText()).toMatch(/Avoir AV-\d+ de .+ émis\./);
    expect(await modal.getByTestId('exchange-other-store').count()).toBe(0);
    const link = page.getByRole('link', { name: 'Régler dans la caisse' });
    const newId = new URL((await link.getAttribute('href'))!, srv.origin).searchParams.get('resume')!;
    const fresh = await saleOf(newId);
    const netDue = gnf(await modal.getByTestId('exchange-net-due').innerText());
    const [note] = await get<{ id: string; balance: string }[]>(`/pos/customers/${customer.id}/credit-notes`);
    expect(netDue).toBe(Number(fresh.total_amount) - Number(note.balance));
    expect(netDue).toBeGreaterThan(0);

    // The register takes the new sale up; the credit note and cash pay it.
    await link.click();
    await page.waitForURL((url) => url.pathname === '/pos');
    const block = page.getByTestId('payment-block');
    await page.getByTestId('cart').getByText('Huile végétale 5 L').waitFor();
    await block.getByRole('button', { name: 'Avoir' }).click();
    await expect.poll(() => page.getByPlaceholder('Montant reçu').inputValue().then(gnf)).toBe(Number(note.balance));
    await block.getByRole('button', { name: 'Enregistrer le paiement' }).click();
    await expect.poll(() => block.getByTitle('Raccourci : F2').innerText().then(gnf)).toBe(netDue);
    await block.getByRole('button', { name: 'Espèces' }).click();
    await block.getByRole('button', { name: 'Montant exact' }).click();
    await block.getByRole('button', { name: 'Enregistrer le paiement' }).click();
    await expect.poll(() => block.getByTitle('Raccourci : F2').innerText()).toBe('Encaisser (F2)');
    await block.getByTitle('Raccourci : F2').click();
    await page.getByTestId('after-payment').getByText('Vente encaissée').waitFor();
    const paid = await saleOf(newId);
    expect(paid.status).toBe('paid');
    expect(paid.payments.map((p) => (p as { method: string }).method)).toEqual(['credit_note', 'cash']);
    expect(await get<unknown[]>(`/pos/customers/${customer.id}/credit-notes`)).toEqual([]);

    // A sale of the other store: the register of this session would not take it up, and says so.
    await page.goto(srv.origin + '/pos/history');
    await page.getByRole('heading', { name: /^Ventes \(\d+\)$/ }).waitFor();
    const other = await exchange(elsewhere, '2', 'Savon de ménage 200 g');
    await page.getByRole('button', { name: "Valider l'échange" }).click();
    const warning = other.getByTestId('exchange-other-store');
    await warning.waitFor();
    expect(await warning.innerText()).toContain('« Dépôt Matoto » alors que la caisse ouverte est celle de « Magasin Centre »');
    await page.context().close();
  }, 120_000);
});
