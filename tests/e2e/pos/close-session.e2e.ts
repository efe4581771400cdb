// Closing the cash session on a device whose queue still holds an offline sale: the dialog warns with
// the count and offers to synchronise; once sent, the sale is in the session's Z report with the rest,
// and the report's variance reads without an accessibility fault.
import { describe, expect, it } from 'vitest';
import { apiCall } from '../support/fixtures';
import { blockingViolations } from '../support/axe';
import { ensureCashSession, tillShop } from './till';

describe('closing a session with an offline sale still queued', () => {
  const shop = tillShop({ tenant: 'Boutique Bangoura' });

  it('warns of the queued sale, synchronises it on demand, then closes with it counted', async () => {
    const store = shop.seed.stores[0];
    const token = shop.admin.accessToken;
    const page = await shop.open('/pos');
    await ensureCashSession(page, store);
    const session = (await apiCall<{ id: string }>(shop.srv, 'GET', '/pos/cash-sessions/current', undefined, token)).body.id;
    const sale = (await apiCall<{ id: string }>(shop.srv, 'POST', '/pos/sales', { store_id: store, channel: 'pos_cashier' }, token)).body;
    const added = await apiCall<{ balance_due: string }>(
      shop.srv,
      'POST',
      `/pos/sales/${sale.id}/items`,
      { variant_id: shop.seed.variants.soap, quantity: 1 },
      token,
    );
    expect(added.status).toBe(200);
    const due = added.body.balance_due;

    // The upload cannot get through yet: the sale stays in the device's queue.
    await page.route('**/pos/sales/offline', (route) => route.abort('connectionfailed'));
    await page.evaluate(
      ({ saleId, storeId, sessionId, amount }) => {
        const payment = { method: 'cash', amount, idempotency_key: 'off-close-1-cash' };
        const queued = {
          client_reference: 'off-close-1',
          store_id: storeId,
          channel: 'pos_cashier',
          customer_id: null,
          draft_sale_id: saleId,
          delivery: 'now',
          terminal_id: null,
          invoice_number: null,
          cash_session_id: sessionId,
          sold_at: new Date().toISOString(),
          local: { customer_name: null, total: amount, items: [], payments: [{ method: 'cash', amount }] },
          pending_payments: [payment],
          items: [],
          payments: [payment],
        };
        window.localStorage.setItem('durnam_offline_sales', JSON.stringify([queued]));
      },
      { saleId: sale.id, storeId: store, sessionId: session, amount: due },
    );

    // The float of 50 000 and the queued sale's cash: no variance once it is in.
    await page.getByLabel('Espèces comptées (GNF)').fill(String(50_000 + Number.parseInt(due, 10)));
    await page.getByRole('button', { name: 'Clôturer la session' }).click();
    const warning = page.getByTestId('close-queued-warning');
    await expect.poll(() => warning.innerText(), { timeout: 15_000 }).toContain("1 vente hors ligne n'est pas encore envoyée…");

    await page.unroute('**/pos/sales/offline');
    await warning.getByRole('button', { name: 'Synchroniser maintenant' }).click();
    await expect.poll(() => warning.count(), { timeout: 15_000 }).toBe(0);
    expect(await page.evaluate(() => window.localStorage.getItem('durnam_offline_sales'))).toBe('[]');

    await page.getByRole('button', { name: 'Clôturer', exact: true }).click();
    await page.getByText('Session clôturée.').waitFor();
    const z = (await apiCall<{ sales_count: number; cash_sales: string; cash_variance: string }>(
      shop.srv,
      'GET',
      `/pos/cash-sessions/${session}/zreport`,
      undefined,
      token,
    )).body;
    expect(z).toMatchObject({ sales_count: 1, cash_sales: due, cash_variance: '0.00' });
    await page.getByTestId('cash-variance').waitFor();
    expect(await page.getByTestId('cash-variance').getAttribute('class')).toContain('text-success');
    expect(await blockingViolations(page)).toEqual([]);
    await page.context().close();
  }, 120_000);
});
