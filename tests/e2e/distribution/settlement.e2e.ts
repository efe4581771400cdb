// What an order owes and the money recorded on its page, in the browser against the real server: a
// cash payment whose reply is lost and whose retry is the same payment; a repayment of an order on
// credit, prefilled with what it owes; refunds of an overpayment left by an adjustment (in cash, from
// an account) and by a cancellation (carried to the customer's balance).
import type { Page, Request } from 'playwright-core';
import { describe, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { answerNextDialog, depot, expect, plain, type Order } from './depot';

interface Settlement {
  amount_due: string;
  cash_paid: string;
  credit_outstanding: string;
  refund_due: string;
}

interface Account {
  id: string;
  current_balance: string;
}

const figures = async (page: Page) => plain(await page.getByTestId('settlement-figures').textContent());
const success = (page: Page, text: string) => page.locator('.alert-success').getByText(text, { exact: true }).waitFor();

describe('the settlement of an order', () => {
  const d = depot();
  const settlement = (o: Order) => d.get<Settlement>(`/distribution/orders/${o.id}/settlement`);
  const cash = async () => (await d.get<Account[]>('/treasury/accounts')).find((a) => a.id === d.seed.accounts.cash)!.current_balance;

  async function delivered(customer: string, soaps: number, onCredit = false): Promise<Order> {
    const o = await d.order(customer, [{ variant_id: d.seed.variants.soap, quantity: soaps }], { on_credit: onCredit });
    await d.post(`/distribution/orders/${o.id}/confirm`, {});
    await d.post(`/distribution/orders/${o.id}/deliver`, { lines: [{ item_id: o.items[0].id, qty: soaps }] });
    return d.get<Order>('/distribution/orders/' + o.id);
  }

  it('records a cash payment once when its reply is lost and the payment is sent again', async () => {
    const o = await delivered(await d.customer('Boutique Kaba'), 4);
    const page = await d.open('/distribution/orders/' + o.id);
    await page.getByRole('heading', { name: 'Règlement de la commande' }).waitFor();
    expect(await figures(page)).toBe('Dû (facturé et livré)' + plain(await formatted(page, o.total_amount)) + 'Payé comptant0 GNF');
    await page.getByText('Aucun règlement enregistré.').waitFor();
    expect(await blockingViolations(page)).toEqual([]);

    // The first reply never reaches the page: the server has the payment, the page does not know.
    const sent: string[] = [];
    let lose = true;
    await page.route(/\/distribution\/orders\/\d+\/payments$/, async (route) => {
      if (route.request().method() !== 'POST') return route.fallback();
      sent.push(keyOf(route.request()));
      if (!lose) return route.fallback();
      lose = false;
      await route.fetch({ url: route.request().url().replace('http://127.0.0.1:8765', d.srv.origin) });
      await route.abort('connectionreset');
    });
    await page.getByLabel('Montant reçu').fill('5000');
    await page.locator('#pay-account').selectOption({ label: 'Caisse principale' });
    await page.locator('#pay-note').fill('Acompte');
    await page.getByRole('button', { name: 'Enregistrer le règlement' }).click();
    await page.getByRole('alert').first().waitFor();
    expect(plain(await page.getByLabel('Montant reçu').inputValue())).toBe('5 000');
    await page.getByRole('button', { name: 'Enregistrer le règlement' }).click();
    await success(page, 'Règlement enregistré.');
    expect(sent).toHaveLength(2);
    expect(sent[1]).toBe(sent[0]);
    // The form empties, the account stays; one payment, once in the till.
    expect(await page.getByLabel('Montant reçu').inputValue()).toBe('');
    expect(await page.locator('#pay-account').inputValue()).toBe(d.seed.accounts.cash);
    await expect.poll(async () => (await page.getByTestId('order-payments').locator('tbody tr').allTextContents()).map(plain)).toEqual([
      expect.stringMatching(/Acompte5 000 GNF$/),
    ]);
    expect((await d.get<unknown[]>(`/distribution/orders/${o.id}/payments`)).length).toBe(1);
    expect((await settlement(o)).cash_paid).toBe('5000.00');
    expect(await cash()).toBe('5000.00');

    // A new payment is a new key.
    await page.getByLabel('Montant reçu').fill('1000');
    await page.getByRole('button', { name: 'Enregistrer le règlement' }).click();
    await expect.poll(() => page.getByTestId('order-payments').locator('tbody tr').count()).toBe(2);
    expect(new Set(sent).size).toBe(2);
  });

  it('takes a repayment of an order on credit, prefilled with what it still owes', async () => {
    const barry = await d.customer('Quincaillerie Barry', { credit_limit: '1000000' });
    const o = await delivered(barry, 8, true);
    const owed = (await settlement(o)).credit_outstanding;
    expect(owed).not.toBe('0.00');
    // The wholesale credit list has the customer, not late, with the way to settle.
    const credit = await d.open('/distribution/credit');
    const line = credit.locator('tbody tr', { hasText: 'Quincaillerie Barry' });
    await line.waitFor();
    expect(plain(await line.textContent())).toContain(plain(await formatted(credit, owed)) + '—À jour');
    expect(await blockingViolations(credit)).toEqual([]);
    await line.getByTestId('row-actions').click();
    expect(await credit.getByRole('menuitem', { name: 'Régler' }).getAttribute('href')).toBe('/customers/' + barry);
    const page = await d.open('/distribution/orders/' + o.id);
    await page.getByText('Reste dû (ardoise)').waitFor();
    const amount = page.getByLabel('Montant remboursé');
    await expect.poll(async () => plain(await amount.inputValue()) + ' GNF').toBe(plain(await formatted(page, owed)));
    await page.getByText(/^Imputé d'abord au reste dû de cette commande \(/).waitFor();
    expect(await page.getByLabel('Montant reçu').count()).toBe(0);
    expect(await page.getByText('Aucun règlement enregistré.').count()).toBe(0);
    expect(await blockingViolations(page)).toEqual([]);

    await page.locator('#repay-account').selectOption({ label: 'Caisse principale' });
    await page.getByRole('button', { name: 'Enregistrer le remboursement' }).click();
    await success(page, 'Remboursement enregistré.');
    await expect.poll(async () => (await settlement(o)).credit_outstanding).toBe('0.00');
    await expect.poll(() => figures(page)).toContain('Reste dû (ardoise)0 GNF');
    await expect.poll(() => amount.inputValue()).toBe('0');
    expect((await d.get<{ credit_balance: string }>('/customers/' + barry)).credit_balance).toBe('0.00');
  });

  it('refunds in cash what an adjustment left overpaid, and carries a cancelled order’s payment to the customer’s balance', async () => {
    const c = await d.customer('Alimentation Touré');
    const o = await d.order(c, [{ variant_id: d.seed.variants.soap, quantity: 10 }]);
    await d.post(`/distribution/orders/${o.id}/confirm`, {});
    await d.post(`/distribution/orders/${o.id}/payments`, { amount: o.total_amount, account_id: d.seed.accounts.cash, idempotency_key: 'adj-1' });
    await d.post(`/distribution/orders/${o.id}/deliver`, { lines: [{ item_id: o.items[0].id, qty: 4 }] });
    const page = await d.open('/distribution/orders/' + o.id);
    await page.getByRole('heading', { name: 'Règlement de la commande' }).waitFor();

    answerNextDialog(page);
    await page.getByRole('button', { name: 'Réajuster et clôturer' }).click();
    const dialog = page.getByRole('dialog', { name: 'Remboursement au client' });
    await dialog.waitFor();
    const due = (await d.get<Order>('/distribution/orders/' + o.id)).refund_due;
    const shownDue = plain(await formatted(page, due));
    await page.locator('.alert-success').getByText('Commande réajustée. Remboursement à traiter : ' + shownDue).waitFor();
    expect(plain(await dialog.textContent())).toContain('Montant suggéré : ' + shownDue);
    expect(await blockingViolations(page)).toEqual([]);
    // Put off, then reopened from the banner: the mode chosen is kept.
    await dialog.getByLabel('Remboursement espèces').check();
    await dialog.getByRole('button', { name: 'Reporter plus tard' }).click();
    await page.getByText(/^Trop-perçu à rembourser au client/).waitFor();
    await page.getByRole('button', { name: 'Rembourser' }).click();
    expect(await dialog.getByLabel('Remboursement espèces').isChecked()).toBe(true);
    await dialog.getByLabel("Compte de trésorerie (sortie d'argent)").selectOption({ label: 'Caisse principale' });
    const before = Number(await cash());
    await dialog.getByRole('button', { name: 'Confirmer le remboursement' }).click();
    await success(page, 'Remboursement de ' + shownDue + ' enregistré (espèces).');
    expect(await dialog.count()).toBe(0);
    await expect.poll(async () => (await d.get<Order>('/distribution/orders/' + o.id)).refund_due).toBe('0.00');
    expect(before - Number(await cash())).toBe(Number(due));
    await expect.poll(() => page.getByText(/^Trop-perçu/).count()).toBe(0);

    // A paid order cancelled: the payment comes back as the customer's credit, no account named.
    const paid = await d.order(c, [{ variant_id: d.seed.variants.soap, quantity: 2 }]);
    await d.post(`/distribution/orders/${paid.id}/confirm`, {});
    await d.post(`/distribution/orders/${paid.id}/payments`, { amount: paid.total_amount, account_id: null, idempotency_key: 'cx-1' });
    await page.goto(d.srv.origin + '/distribution/orders/' + paid.id);
    await page.getByRole('heading', { name: 'Règlement de la commande' }).waitFor();
    const refunds: unknown[] = [];
    page.on('request', (r) => {
      if (r.method() === 'POST' && r.url().endsWith('/refund')) refunds.push(r.postDataJSON());
    });
    answerNextDialog(page);
    await page.getByRole('button', { name: 'Annuler', exact: true }).click();
    await dialog.waitFor();
    const paidShown = plain(await formatted(page, paid.total_amount));
    await page.locator('.alert-success').getByText('Commande annulée. Avoir émis ; ' + paidShown + ' à rembourser au client.').waitFor();
    await page.getByText('Commande annulée.', { exact: true }).waitFor();
    expect(await page.getByLabel('Montant reçu').count()).toBe(0);
    // An account chosen in cash mode does not go with a credit refund.
    expect(await dialog.getByLabel('Avoir crédit (reporté au solde B2B)').isChecked()).toBe(true);
    await dialog.getByLabel('Remboursement espèces').check();
    await dialog.getByLabel("Compte de trésorerie (sortie d'argent)").selectOption({ label: 'Caisse principale' });
    await dialog.getByLabel('Avoir crédit (reporté au solde B2B)').check();
    await dialog.getByRole('button', { name: 'Confirmer le remboursement' }).click();
    await success(page, 'Remboursement de ' + paidShown + ' enregistré (avoir crédit).');
    expect(refunds).toEqual([{ amount: amountText(paid.total_amount), mode: 'credit', note: null, account_id: null, idempotency_key: expect.any(String) }]);
  });
});

function keyOf(request: Request): string {
  return (request.postDataJSON() as { idempotency_key: string }).idempotency_key;
}

// An amount of a reply as the page writes it, by the page's own French format.
function formatted(page: Page, amount: string): Promise<string> {
  return page.evaluate((a) => new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 0 }).format(Number(a)) + ' GNF', amount);
}

// An amount of a reply as the refund dialog sends it back: as the input holds it.
function amountText(amount: string): string {
  return amount.replace(/\.00$/, '').replace(/(\.\d)0$/, '$1');
}
