// One customer order's page in the browser against the real server: its life from quote to
// delivered (confirmation, two partial deliveries, one credited to an employee whose bonus is then
// withdrawn, the adjustment), a cancellation, and the two ways of invoicing with their PDFs.
import type { Page } from 'playwright-core';
import { describe, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { answerNextDialog, depot, expect, plain, rowActions, type Order } from './depot';

interface Bonus {
  id: string;
  employee_id: string;
  source: string;
}

const summary = async (page: Page) => plain(await page.getByTestId('order-summary').textContent());
const success = (page: Page, text: string) => page.locator('.alert-success').getByText(text, { exact: true }).waitFor();

describe('an order page', () => {
  const d = depot();

  it('confirms a quote, delivers it in two notes, withdraws a bonus and closes it at the delivered quantities', async () => {
    await d.settings({ distribution_bonus_rate: '50' });
    const moussa = await d.employee('Moussa Camara');
    const kaba = await d.customer('Boutique Kaba');
    const { water, oil, soap } = d.seed.variants;
    // The depot holds 120 bottles, 40 cans of oil and 120 soaps.
    const o = await d.order(kaba, [
      { variant_id: water, quantity: 30, packaging_id: d.seed.packagings.waterCarton },
      { variant_id: oil, quantity: 50 },
      { variant_id: soap, quantity: 10 },
    ]);
    const page = await d.open('/distribution/orders/' + o.id);
    await page.getByRole('heading', { name: 'Réf. ' + o.reference }).waitFor();
    expect(await summary(page)).toContain('ClientBoutique Kaba');
    expect(await summary(page)).toContain('DépôtMagasin Centre');
    expect(await page.getByRole('button', { name: 'Devis PDF' }).count()).toBe(1);
    const lines = page.getByTestId('order-lines');
    expect((await lines.locator('thead th').allTextContents()).map(plain)).toEqual(['Produit', 'Commandé', 'Disponible', 'Prix unitaire', 'Total ligne']);
    // The carton line in base units with its equivalent; the oil's stock covers 80 % of it.
    const waterRow = (await lines.locator('tbody tr').nth(0).locator('td').allTextContents()).map(plain);
    expect(waterRow.slice(0, 3)).toEqual([expect.stringContaining('Carton de 12 (12 bouteille)'), '30= 2.5 carton de 12s', '120 / 30']);
    expect(plain(await lines.locator('tbody tr').nth(1).getByTestId('availability').textContent())).toBe('40 / 50 (80%)');
    expect(await blockingViolations(page)).toEqual([]);

    let question = answerNextDialog(page);
    await page.getByRole('button', { name: 'Confirmer', exact: true }).click();
    await success(page, `Commande ${o.reference} confirmé.`);
    expect(question.text()).toBe('Confirmer cette commande ?');
    await page.getByRole('button', { name: 'Bon de commande PDF' }).waitFor();
    // Confirmed and not delivered: the whole-order invoice is offered.
    await page.getByRole('heading', { name: 'Factures (0)' }).waitFor();

    // First note: prefilled from the stock, typed quantities kept within the remainder.
    await page.getByRole('button', { name: 'Livrer', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Livraison partielle — ' + o.reference });
    await dialog.waitFor();
    const qty = (label: RegExp) => dialog.getByLabel(label);
    expect(await qty(/^Quantité à livrer — Eau minérale.*\(Carton de 12\)$/).inputValue()).toBe('30');
    expect(await qty(/^Quantité à livrer — Huile/).inputValue()).toBe('40');
    expect(await dialog.getByTestId('delivery-packaging').textContent()).toBe('Carton de 12 (12 bouteille)');
    await qty(/^Quantité à livrer — Huile/).fill('60');
    await expect.poll(() => qty(/^Quantité à livrer — Huile/).inputValue()).toBe('50');
    await qty(/^Quantité à livrer — Huile/).fill('0');
    await qty(/^Quantité à livrer — Eau/).fill('12.0004');
    await expect.poll(() => qty(/^Quantité à livrer — Eau/).inputValue()).toBe('12');
    await dialog.getByText('= 1 carton de 12', { exact: true }).waitFor();
    await qty(/^Quantité à livrer — Savon/).fill('4');
    expect(await blockingViolations(page)).toEqual([]);
    await dialog.getByRole('button', { name: 'Valider la livraison partielle' }).click();
    await success(page, 'Livraison partielle enregistrée.');
    expect(await dialog.count()).toBe(0);
    await page.getByRole('heading', { name: 'Livraisons (1)' }).waitFor();

    // Second note, credited to Moussa: the bonus comes with it.
    await page.getByRole('button', { name: 'Livrer', exact: true }).click();
    await dialog.waitFor();
    expect(await qty(/^Quantité à livrer — Eau/).inputValue()).toBe('18');
    await dialog.getByLabel('Livrée par (prime de distribution)').selectOption({ label: 'Moussa Camara' });
    await qty(/^Quantité à livrer — Huile/).fill('10');
    await qty(/^Quantité à livrer — Savon/).fill('0');
    await dialog.getByRole('button', { name: 'Valider la livraison partielle' }).click();
    await page.getByRole('heading', { name: 'Livraisons (2)' }).waitFor();
    const afterTwo = await d.get<Order>('/distribution/orders/' + o.id);
    expect(afterTwo.status).toBe('partially_delivered');
    expect(afterTwo.items.map((i) => i.delivered_qty)).toEqual([30, 10, 4]);
    const [first, second] = afterTwo.deliveries;
    expect([first.employee_id, second.employee_id]).toEqual([null, moussa]);
    const bonuses = async () => (await d.get<Bonus[]>('/payroll/bonuses')).filter((b) => b.employee_id === moussa);
    expect(await bonuses()).toHaveLength(1);

    // Only the credited note offers to withdraw its bonus.
    const deliveries = page.getByTestId('order-deliveries');
    await deliveries.locator('tbody tr').nth(0).getByTestId('row-actions').click();
    expect(await page.getByTestId('row-actions-menu').getByRole('menuitem').allTextContents()).toEqual(['Bon de livraison (PDF)']);
    await page.keyboard.press('Escape');
    await deliveries.locator('tbody tr').nth(1).getByTestId('row-actions').click();
    question = answerNextDialog(page);
    await page.getByTestId('row-actions-menu').getByRole('menuitem', { name: 'Annuler la prime' }).click();
    await success(page, 'Prime de distribution annulée.');
    expect(question.text()).toBe('Annuler la prime de distribution générée pour ce BL ?');
    await expect.poll(async () => (await bonuses()).length).toBe(0);

    // The rest is not delivered: the order closes at what left.
    question = answerNextDialog(page);
    await page.getByRole('button', { name: 'Réajuster et clôturer' }).click();
    await success(page, 'Commande réajustée et clôturée.');
    expect(question.text()).toBe('Réajuster la commande aux quantités livrées et la clôturer ?');
    await page.locator('.badge', { hasText: 'Livré' }).first().waitFor();
    expect(await page.getByRole('button', { name: 'Livrer', exact: true }).count()).toBe(0);
    expect((await lines.locator('tbody tr').nth(1).locator('td').allTextContents()).map(plain).slice(1, 4)).toEqual(['10', '10', '✓']);
    const closed = await d.get<Order>('/distribution/orders/' + o.id);
    expect([closed.status, closed.items.map((i) => i.quantity)]).toEqual(['delivered', [30, 10, 4]]);
  });

  it('opens no delivery dialog on a quote asked from the list, and cancels after the question', async () => {
    const o = await d.order(await d.customer('Épicerie Sow'), [{ variant_id: d.seed.variants.filter, quantity: 2 }]);
    const page = await d.open('/distribution/orders');
    await (await rowActions(page, o.reference)).getByRole('menuitem', { name: 'Annuler' }).waitFor();
    // The list's own navigation with the delivery request, on a quote.
    await page.evaluate((id) => {
      window.history.pushState({ usr: { openDelivery: true }, key: 'x', idx: 1 }, '', '/distribution/orders/' + id);
      window.dispatchEvent(new PopStateEvent('popstate', { state: window.history.state }));
    }, o.id);
    await page.getByRole('heading', { name: 'Réf. ' + o.reference }).waitFor();
    await page.getByRole('button', { name: 'Confirmer', exact: true }).waitFor();
    expect(await page.getByRole('dialog').count()).toBe(0);

    answerNextDialog(page, false);
    await page.getByRole('button', { name: 'Annuler', exact: true }).click();
    expect((await d.get<Order>('/distribution/orders/' + o.id)).status).toBe('quote');
    answerNextDialog(page);
    await page.getByRole('button', { name: 'Annuler', exact: true }).click();
    await success(page, `Commande ${o.reference} annulé.`);
    await page.locator('.badge', { hasText: 'Annulé' }).first().waitFor();
    // Nothing was paid: no refund to make.
    expect(await page.getByRole('dialog').count()).toBe(0);
    await page.getByText('Commande annulée.', { exact: true }).waitFor();
  });

  it('invoices the delivery notes on demand, and a whole order before anything left, each opening its PDF', async () => {
    await d.settings({ order_invoicing: 'grouped' });
    const c = await d.customer('Alimentation Touré');
    const grouped = await d.order(c, [{ variant_id: d.seed.variants.soap, quantity: 6 }]);
    await d.post(`/distribution/orders/${grouped.id}/confirm`, {});
    await d.post(`/distribution/orders/${grouped.id}/deliver`, { lines: [{ item_id: grouped.items[0].id, qty: 2 }] });
    const page = await d.open('/distribution/orders/' + grouped.id);
    const card = page.locator('.card', { has: page.getByRole('heading', { name: /^Factures/ }) });
    await card.getByText('Des bons de livraison ne sont pas encore facturés.').waitFor();
    expect(await card.getByText('Facture de la totalité').count()).toBe(0);
    expect(await page.getByTestId('order-deliveries').getByText('À facturer').count()).toBe(1);
    const popup = page.context().waitForEvent('page');
    await card.getByRole('button', { name: 'Facturer les livraisons' }).click();
    await popup;
    await page.getByRole('heading', { name: 'Factures (1)' }).waitFor();
    await expect.poll(() => card.getByText('Des bons de livraison ne sont pas encore facturés.').count()).toBe(0);
    expect(await page.getByTestId('order-deliveries').getByText('Facturé', { exact: true }).count()).toBe(1);
    const row = (await card.locator('tbody tr').first().locator('td').allTextContents()).map(plain);
    expect(row[3]).toBe(row[4]);
    expect(row[5]).toBe('À régler');

    const whole = await d.order(c, [{ variant_id: d.seed.variants.soap, quantity: 3 }]);
    await d.post(`/distribution/orders/${whole.id}/confirm`, {});
    await page.goto(d.srv.origin + '/distribution/orders/' + whole.id);
    await card.getByText('Facture de la totalité de la commande : prix et créance figés, stock sorti aux livraisons.').waitFor();
    // Refused: nothing is sent.
    answerNextDialog(page, false);
    await card.getByRole('button', { name: 'Facturer la totalité' }).click();
    expect(await d.get<unknown[]>(`/distribution/orders/${whole.id}/invoices`)).toEqual([]);
    const question = answerNextDialog(page);
    const wholePdf = page.context().waitForEvent('page');
    await card.getByRole('button', { name: 'Facturer la totalité' }).click();
    await wholePdf;
    expect(question.text()).toContain('Facturer la totalité de la commande maintenant ?');
    await card.getByText('Totalité', { exact: true }).waitFor();
    expect(await card.getByText('Facture de la totalité').count()).toBe(0);
    expect(await blockingViolations(page)).toEqual([]);
    await d.settings({ order_invoicing: 'per_delivery' });
  });
});
