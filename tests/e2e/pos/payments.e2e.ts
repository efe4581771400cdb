// Payments and checkout at the register against the real server: split payments with change, a
// payment whose reply is lost kept on the device across a reload and replayed once, a refused
// payment, and goods handed over in two steps after a checkout for later.
import type { Page, Route } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { apiCall } from '../support/fixtures';
import { heldSaleId, openTill, tile, tillShop, toTestServer as testServerUrl } from './till';

interface SaleBody {
  id: string;
  status: string;
  receipt_number: string | null;
  total_amount: string;
  paid_amount: string;
  balance_due: string;
  fully_delivered: boolean;
  payments: { method: string; amount: string }[];
  items: { quantity: number; delivered_qty?: number }[];
}

const gnf = (text: string) => Number(text.replace(/[^\d,]/g, '').replace(',', '.'));

describe('register payments', () => {
  const shop = tillShop({ tenant: 'Boutique Soumah' });

  const toTestServer = (url: string) => testServerUrl(shop.srv, url);
  const block = (page: Page) => page.getByTestId('payment-block');
  const amountField = (page: Page) => page.getByPlaceholder('Montant reçu');

  const openRegister = () => openTill(shop.browser, shop.srv, shop.admin, shop.seed.stores[0]);

  // The register's open sale, read from the server.
  async function saleOf(page: Page): Promise<SaleBody> {
    let id: string | null = null;
    await expect.poll(async () => (id = await heldSaleId(page, shop.seed.stores[0]))).not.toBeNull();
    return (await apiCall<SaleBody>(shop.srv, 'GET', `/pos/sales/${id}`, undefined, shop.admin.accessToken)).body;
  }

  async function sell(page: Page, product: string, times = 1): Promise<SaleBody> {
    for (let i = 1; i <= times; i++) {
      await tile(page, product).click();
      await expect.poll(async () => (await saleOf(page)).items.reduce((a, l) => a + l.quantity, 0)).toBe(i);
    }
    await block(page).waitFor();
    return saleOf(page);
  }

  async function pay(page: Page, method: string, amount: string): Promise<void> {
    await block(page).getByRole('button', { name: method }).click();
    await amountField(page).fill(amount);
    await block(page).getByRole('button', { name: 'Enregistrer le paiement' }).click();
  }

  const fetchSale = async (id: string) =>
    (await apiCall<SaleBody>(shop.srv, 'GET', `/pos/sales/${id}`, undefined, shop.admin.accessToken)).body;

  it('splits a sale between mobile money and cash, gives the change, downloads the invoice and prints the receipt', async () => {
    const page = await openRegister();
    const start = await sell(page, 'Huile végétale 5 L');
    const total = Number(start.total_amount);
    const mobile = Math.floor(total / 2);

    // Choosing mobile money on an empty amount fills the balance due; a typed amount stays.
    await block(page).getByRole('button', { name: 'Orange Money' }).click();
    await expect.poll(() => amountField(page).inputValue().then(gnf)).toBe(total);
    await amountField(page).fill(String(mobile));
    await block(page).getByRole('button', { name: 'Orange Money' }).click();
    expect(gnf(await amountField(page).inputValue())).toBe(mobile);
    await block(page).getByRole('button', { name: 'Enregistrer le paiement' }).click();
    await expect.poll(async () => Number((await fetchSale(start.id)).paid_amount)).toBe(mobile);
    await expect.poll(() => amountField(page).inputValue()).toBe('');
    const checkoutButton = block(page).getByTitle('Raccourci : F2');
    expect(await checkoutButton.isDisabled()).toBe(true);
    expect(gnf(await checkoutButton.innerText())).toBe(total - mobile);

    const cash = total - mobile + 5000;
    await block(page).getByRole('button', { name: 'Espèces' }).click();
    await amountField(page).fill(String(cash));
    expect(gnf(await block(page).getByTestId('change-before').innerText())).toBe(5000);
    await block(page).getByRole('button', { name: 'Enregistrer le paiement' }).click();
    await expect.poll(() => checkoutButton.innerText()).toBe('Encaisser (F2)');
    await page.getByTestId('cart').click();
    await page.keyboard.press('F2');

    const after = page.getByTestId('after-payment');
    await after.getByText('Vente encaissée').waitFor();
    expect(gnf(await after.getByTestId('change-after').innerText())).toBe(5000);
    const paid = await fetchSale(start.id);
    expect(paid.status).toBe('paid');
    expect(paid.payments.map((p) => [p.method, Number(p.amount)])).toEqual([
      ['orange_money', mobile],
      ['cash', cash],
    ]);
    // Goods taken now: nothing left to hand over or deliver.
    expect(await after.getByRole('button', { name: 'Remise au comptoir' }).count()).toBe(0);
    expect(await after.getByRole('link', { name: 'Livrer' }).count()).toBe(0);

    const download = page.waitForEvent('download');
    await after.getByRole('button', { name: 'Facture' }).click();
    const file = await download;
    expect(file.suggestedFilename()).toBe('facture-' + paid.receipt_number + '.pdf');
    expect((await import('node:fs')).readFileSync((await file.path())!).subarray(0, 5).toString()).toBe('%PDF-');

    // The receipt: a refused one says why; a good one goes to the printer without holding the till.
    const refuse = (route: Route) => route.fulfill({ status: 500, json: { message: 'Ticket introuvable.' } });
    await page.route('**/api/v1/pos/sales/*/receipt', refuse);
    await after.getByRole('button', { name: 'Ticket' }).click();
    const refused = page.getByRole('alert').filter({ hasText: 'Ticket introuvable.' });
    await expect.poll(() => refused.count()).toBe(1);
    await page.unroute('**/api/v1/pos/sales/*/receipt', refuse);
    const receipt = page.waitForResponse((r) => r.url().endsWith('/receipt') && r.request().method() === 'GET');
    await after.getByRole('button', { name: 'Ticket' }).click();
    expect((await receipt).status()).toBe(200);
    await expect.poll(() => refused.count()).toBe(0);

    await after.getByRole('button', { name: 'Nouvelle vente' }).click();
    await page.getByText('Panier vide').waitFor();
    await page.context().close();
  });

  it('keeps payments whose replies were lost across a reload and records each once at checkout', async () => {
    const page = await openRegister();
    const start = await sell(page, 'Huile végétale 5 L');
    const total = Number(start.total_amount);
    const part = Math.floor(total / 3);

    // The first payment reaches the server but its reply is lost; the second never gets there.
    const sent: { method: string; idempotency_key: string; amount: string }[] = [];
    const lose = async (route: Route) => {
      if (route.request().method() !== 'POST') return route.fallback();
      sent.push(route.request().postDataJSON());
      if (sent.length === 1) await route.fetch({ url: toTestServer(route.request().url()) });
      return route.abort('failed');
    };
    await page.route('**/api/v1/pos/sales/*/payments', lose);
    await pay(page, 'Espèces', String(part));
    await page.getByTestId('register-info').getByText(/paiement gardé sur ce poste/).waitFor();
    await expect.poll(() => amountField(page).inputValue()).toBe('');
    // The held cash lowers the balance that mobile money fills in.
    await block(page).getByRole('button', { name: 'MTN MoMo' }).click();
    await expect.poll(() => amountField(page).inputValue().then(gnf)).toBe(total - part);
    await block(page).getByRole('button', { name: 'Enregistrer le paiement' }).click();
    const checkoutButton = block(page).getByTitle('Raccourci : F2');
    await expect.poll(() => checkoutButton.innerText()).toBe('Encaisser (F2)');
    expect(sent.map((p) => [p.method, Number(p.amount)])).toEqual([
      ['cash', part],
      ['mtn_momo', total - part],
    ]);
    expect(await page.getByTestId('register').getByRole('alert').count()).toBe(0);
    expect((await fetchSale(start.id)).payments).toHaveLength(1);
    await page.unroute('**/api/v1/pos/sales/*/payments', lose);

    // A reload brings the held payments back with the held draft.
    await page.reload();
    await block(page).waitFor();
    await expect.poll(() => checkoutButton.innerText()).toBe('Encaisser (F2)');
    expect(await page.getByTestId('register-info').innerText()).toMatch(/paiement gardé sur ce poste/);

    const replayed: unknown[] = [];
    page.on('request', (r) => {
      if (r.method() === 'POST' && r.url().endsWith('/payments')) replayed.push(r.postDataJSON());
    });
    await checkoutButton.click();
    await page.getByTestId('after-payment').getByText('Vente encaissée').waitFor();
    // In the order taken, each with its own key.
    expect(replayed).toEqual(sent);
    const paid = await fetchSale(start.id);
    expect(paid.status).toBe('paid');
    expect(paid.payments.map((p) => [p.method, Number(p.amount)])).toEqual([
      ['cash', part],
      ['mtn_momo', total - part],
    ]);
    expect(Number(paid.paid_amount)).toBe(total);
    // Nothing is left on the device to be sent again.
    expect(await page.evaluate(() => Object.keys(window.localStorage).filter((k) => k.includes('heldPayments')))).toEqual([]);
    await page.context().close();
  });

  it('shows the server\'s refusal of a payment, holds nothing', async () => {
    const page = await openRegister();
    const start = await sell(page, 'Filtre à huile');
    await block(page).getByRole('button', { name: 'Crédit' }).click();
    await block(page).getByRole('button', { name: 'Porter au compte crédit' }).click();
    await page.getByRole('alert').filter({ hasText: 'Attachez un client à la vente' }).waitFor();
    expect(await page.getByTestId('register-info').count()).toBe(0);
    const still = await fetchSale(start.id);
    expect(still.payments).toHaveLength(0);
    page.once('dialog', (d) => void d.accept());
    await page.getByRole('button', { name: 'Annuler la vente' }).click();
    await page.getByText('Panier vide').waitFor();
    await page.context().close();
  });

  it('checks out for later and hands the goods over in two steps', async () => {
    const page = await openRegister();
    const start = await sell(page, 'Filtre à huile', 2);
    await block(page).getByRole('button', { name: 'Espèces' }).click();
    await block(page).getByRole('button', { name: 'Montant exact' }).click();
    await block(page).getByRole('button', { name: 'Enregistrer le paiement' }).click();
    await block(page).getByRole('button', { name: 'À retirer / livrer plus tard' }).click();
    await block(page).getByText("Le stock ne sortira qu'à la remise").waitFor();
    const checkoutButton = block(page).getByTitle('Raccourci : F2');
    await expect.poll(() => checkoutButton.innerText()).toBe('Encaisser (F2)');
    await checkoutButton.click();

    const after = page.getByTestId('after-payment');
    const notice = after.getByTestId('to-collect-notice');
    await expect.poll(() => notice.innerText()).toMatch(/\(0 % remis\)/);
    expect(await after.getByRole('link', { name: 'Livrer' }).getAttribute('href')).toBe('/delivery/new?sale=' + start.id);

    await after.getByRole('button', { name: 'Remise au comptoir' }).click();
    const modal = page.getByTestId('handover-modal');
    const qty = modal.getByLabel(/^Quantité remise — Filtre à huile/);
    expect(await qty.inputValue()).toBe('2');
    await qty.fill('7');
    expect(await qty.inputValue()).toBe('2');
    await qty.fill('0');
    const send = page.getByRole('button', { name: 'Remettre ces articles' });
    expect(await send.isDisabled()).toBe(true);
    await qty.fill('1');
    await send.click();
    await expect.poll(() => modal.count()).toBe(0);
    await expect.poll(() => notice.innerText()).toMatch(/\(50 % remis\)/);

    await after.getByRole('button', { name: 'Remise au comptoir' }).click();
    expect(await modal.getByLabel(/^Quantité remise/).inputValue()).toBe('1');
    await page.getByRole('button', { name: 'Remettre ces articles' }).click();
    await expect.poll(() => modal.count()).toBe(0);
    await expect.poll(() => after.getByRole('button', { name: 'Remise au comptoir' }).count()).toBe(0);
    expect(await after.getByTestId('to-collect-notice').count()).toBe(0);
    expect(await after.getByRole('link', { name: 'Livrer' }).count()).toBe(0);
    const done = await fetchSale(start.id);
    expect(done.fully_delivered).toBe(true);
    await page.context().close();
  });
});
