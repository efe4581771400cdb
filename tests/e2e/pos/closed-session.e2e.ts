// The register whose cash session was closed elsewhere (another tab, a manager): a payment and a
// checkout are refused with the server's reason beside the payment, the cart is kept, and
// « Ouvrir une session » leads to the opening form; once a session is open the same sale goes on.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { apiCall } from '../support/fixtures';
import { heldSaleId, openTill, tile, tillShop } from './till';

interface SaleBody {
  id: string;
  status: string;
  paid_amount: string;
  payments: unknown[];
}

const REFUSAL = 'Aucune session de caisse ouverte : ouvrez une session pour encaisser.';

describe('the register after its cash session was closed elsewhere', () => {
  const shop = tillShop({ tenant: 'Boutique Condé' });
  const block = (page: Page) => page.getByTestId('payment-block');
  const call = <T>(method: string, path: string, body?: unknown) => apiCall<T>(shop.srv, method, path, body, shop.admin.accessToken);

  // As another tab of the same cashier would: the register's own tab is not told.
  async function closeElsewhere(): Promise<string> {
    const current = await call<{ id: string }>('GET', '/pos/cash-sessions/current');
    expect(current.status).toBe(200);
    expect((await call('POST', `/pos/cash-sessions/${current.body.id}/close`, { counted_cash: '50000' })).status).toBe(200);
    return current.body.id;
  }

  // The refusal beside the payment, then a new session through its button; the register comes back.
  async function reopenFromRefusal(page: Page): Promise<void> {
    const needed = page.getByTestId('session-needed');
    await expect.poll(() => needed.innerText()).toContain(REFUSAL);
    // The cart is still there.
    expect(await page.getByTestId('register').getByText('Filtre à huile').count()).toBeGreaterThan(0);
    await needed.getByRole('button', { name: 'Ouvrir une session' }).click();
    await page.getByLabel('Fond de caisse (GNF)').fill('20000');
    expect(await page.getByLabel('Magasin').inputValue()).toBe(shop.seed.stores[0]);
    await page.getByRole('button', { name: 'Ouvrir la caisse' }).click();
    await page.getByTestId('register').waitFor();
    await block(page).waitFor();
  }

  it('refuses the payment and the checkout with the reason, keeps the sale, and goes on in a new session', async () => {
    const page = await openTill(shop.browser, shop.srv, shop.admin, shop.seed.stores[0]);
    await tile(page, 'Filtre à huile').click();
    await block(page).waitFor();
    let saleId: string | null = null;
    await expect.poll(async () => (saleId = await heldSaleId(page, shop.seed.stores[0]))).not.toBeNull();

    // A payment after the close: refused, nothing recorded.
    await closeElsewhere();
    await block(page).getByRole('button', { name: 'Espèces' }).click();
    await block(page).getByRole('button', { name: 'Montant exact' }).click();
    await block(page).getByRole('button', { name: 'Enregistrer le paiement' }).click();
    await reopenFromRefusal(page);
    expect((await call<SaleBody>('GET', `/pos/sales/${saleId}`)).body.payments).toEqual([]);
    expect(await heldSaleId(page, shop.seed.stores[0])).toBe(saleId);

    // Paid in the new session, then that one is closed too before the checkout: refused again.
    await block(page).getByRole('button', { name: 'Espèces' }).click();
    await block(page).getByRole('button', { name: 'Montant exact' }).click();
    await block(page).getByRole('button', { name: 'Enregistrer le paiement' }).click();
    await expect.poll(() => block(page).getByTitle('Raccourci : F2').innerText()).toBe('Encaisser (F2)');
    await closeElsewhere();
    await block(page).getByTitle('Raccourci : F2').click();
    await reopenFromRefusal(page);
    expect((await call<SaleBody>('GET', `/pos/sales/${saleId}`)).body.status).not.toBe('paid');

    // In the session now open, the same sale is checked out and booked into it.
    const open = (await call<{ id: string }>('GET', '/pos/cash-sessions/current')).body.id;
    await expect.poll(() => block(page).getByTitle('Raccourci : F2').innerText()).toBe('Encaisser (F2)');
    await block(page).getByTitle('Raccourci : F2').click();
    await expect.poll(async () => (await call<SaleBody>('GET', `/pos/sales/${saleId}`)).body.status).toBe('paid');
    expect((await call<{ sales_count: number }>('GET', `/pos/cash-sessions/${open}/zreport`)).body.sales_count).toBe(1);
    expect(await page.getByTestId('session-needed').count()).toBe(0);
    await page.context().close();
  });
});
