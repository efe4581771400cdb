// Customer orders in the browser against the real server: a quote made on the creation page with a
// packaging, a negotiated price and a discount; the list's filters, columns and quick actions; and
// the roles kept out of these pages.
import type { Page } from 'playwright-core';
import { describe, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { createUser, signIn } from '../support/fixtures';
import { answerNextDialog, depot, expect, plain, rowActions, type Order } from './depot';

async function choose(page: Page, input: string, search: string, option: RegExp | string) {
  await page.locator(input).click();
  await page.locator(input).fill(search);
  await page.getByRole('option', { name: option }).click();
}

describe('customer orders', () => {
  const d = depot();

  it('makes a quote with a packaging, a negotiated price and a discount, priced by the server as it is typed', async () => {
    const kaba = await d.customer('Boutique Kaba');
    await d.customer('Épicerie Diallo', { customer_type: 'retail' });
    const page = await d.open('/distribution/orders/new?customer=' + kaba);
    // The customer named by the link is chosen; "Grossiste" is its hint.
    await expect.poll(() => page.locator('#order-customer').inputValue()).toBe('Boutique Kaba');
    await page.locator('#order-store').selectOption({ label: 'Magasin Centre' });

    await choose(page, '#order-line-variant-1', 'eau', /Eau minérale/);
    const line1 = page.getByTestId('order-line').nth(0);
    await line1.getByLabel('Conditionnement, ligne 1').selectOption({ label: 'Carton de 12' });
    await line1.getByLabel('Quantité, ligne 1').fill('30');
    expect(await line1.getByLabel('Prix unitaire, ligne 1').getAttribute('placeholder')).toBe('11000.00');
    await line1.getByText('Prix retenu par défaut (Carton de 12) : 11000.00 GNF.').waitFor();

    await page.getByRole('button', { name: '+ Ajouter une ligne' }).click();
    await choose(page, '#order-line-variant-2', 'filtre', /Filtre à huile/);
    const line2 = page.getByTestId('order-line').nth(1);
    await line2.getByLabel('Prix unitaire, ligne 2').fill('50000');
    await line2.getByText('Prix personnalisé.').waitFor();
    // Another variant drops the typed price and the packaging.
    await choose(page, '#order-line-variant-2', 'huile', /HUI-5L/);
    await expect.poll(() => line2.getByLabel('Prix unitaire, ligne 2').inputValue()).toBe('');
    expect(await line2.getByLabel('Prix unitaire, ligne 2').getAttribute('placeholder')).toBe('80000.00');
    await line2.getByLabel('Quantité, ligne 2').fill('10');
    await line2.getByLabel('Prix unitaire, ligne 2').fill('79000');

    // 30 bottles at 11 000 the carton of 12, and 10 cans at 79 000: 817 500; 10 % off spread.
    await page.getByLabel('Valeur de la remise').fill('10');
    await page.getByText('Répartie dans les prix de toutes les lignes').waitFor();
    const total = page.getByTestId('order-total');
    await expect.poll(async () => plain(await page.getByTestId('order-total-amount').textContent())).toBe('735 750 GNF');
    expect(plain(await total.textContent())).toContain('Sous-total817 500 GNF');
    expect(plain(await total.textContent())).toContain('Remise− 81 750 GNF');
    expect((await page.getByTestId('order-line-amount').allTextContents()).map(plain)).toEqual(['Montant : 24 750 GNF', 'Montant : 711 000 GNF']);
    expect(await blockingViolations(page)).toEqual([]);

    await page.getByRole('button', { name: 'Créer le devis' }).click();
    await page.waitForURL(/\/distribution\/orders$/);
    await page.locator('tbody tr', { hasText: 'Boutique Kaba' }).waitFor();

    const orders = await d.get<Order[]>('/distribution/orders');
    const made = await d.get<Order>('/distribution/orders/' + orders[0].id);
    expect([made.status, made.total_amount, made.discount_amount]).toEqual(['quote', '735750.00', '81750.00']);
    expect(made.items.map((i) => [i.quantity, i.packaging_name, i.line_total])).toEqual([
      [30, 'Carton de 12', '24750.00'],
      [10, null, '711000.00'],
    ]);
  });

  it('refuses a quote without a customer and shows a failed preview without blocking', async () => {
    const page = await d.open('/distribution/orders/new?customer=999');
    await choose(page, '#order-line-variant-1', 'filtre', /Filtre à huile/);
    // An unknown customer in the link is not chosen.
    expect(await page.locator('#order-customer').inputValue()).toBe('');
    await page.getByRole('button', { name: 'Créer le devis' }).click();
    await page.getByRole('alert').getByText('Choisissez un client, un magasin et au moins une ligne.').waitFor();
    // A percentage above 100 is the server's refusal, shown in the totals.
    await page.getByLabel('Valeur de la remise').fill('150');
    await page.getByTestId('order-total').getByText('Une remise en pourcentage ne dépasse pas 100 %.').waitFor();
    expect(plain(await page.getByTestId('order-total-amount').textContent())).toBe('—');
  });

  it('counts the filters over the whole list, shows "—" where a figure means nothing, and acts from the rows', async () => {
    const barry = await d.customer('Quincaillerie Barry');
    const water = d.seed.variants.water;
    const quote = await d.order(barry, [{ variant_id: water, quantity: 6 }]);
    const toDeliver = await d.order(barry, [{ variant_id: water, quantity: 12 }]);
    await d.post(`/distribution/orders/${toDeliver.id}/confirm`, {});
    // Paid in full, then half delivered: the goods still to collect.
    const prepaid = await d.order(barry, [{ variant_id: d.seed.variants.soap, quantity: 10 }]);
    await d.post(`/distribution/orders/${prepaid.id}/confirm`, {});
    await d.post(`/distribution/orders/${prepaid.id}/payments`, { amount: prepaid.total_amount, account_id: null, idempotency_key: 'pp-1' });
    await d.post(`/distribution/orders/${prepaid.id}/deliver`, { lines: [{ item_id: prepaid.items[0].id, qty: 5 }] });
    const cancelled = await d.order(barry, [{ variant_id: water, quantity: 1 }]);
    await d.post(`/distribution/orders/${cancelled.id}/cancel`, {});

    const page = await d.open('/distribution/orders');
    const filters = page.getByRole('group', { name: 'État des commandes' });
    const row = (o: Order) => page.locator('tbody tr', { hasText: o.reference });
    await row(cancelled).waitFor();
    const all = (await d.get<Order[]>('/distribution/orders')).length;
    // Quotes and the cancelled order count only under "Toutes".
    expect((await filters.getByRole('button').allTextContents()).map(plain)).toEqual([
      `Toutes (${all})`,
      'À livrer (2)',
      'Payées, à retirer (1)',
      'Reste à payer (1)',
    ]);
    // A quote: no money or delivery figure yet.
    const quoteCells = (await row(quote).locator('td').allTextContents()).map(plain);
    expect(quoteCells.slice(4, 8)).toEqual(['—', '—', '—', '—']);
    const prepaidCells = (await row(prepaid).locator('td').allTextContents()).map(plain);
    expect(prepaidCells[4]).toMatch(/GNFPayée$/);
    expect(prepaidCells[6]).toBe('50%');
    expect(await blockingViolations(page)).toEqual([]);

    // The search does not change the counts; a filter leaves the cancelled order out.
    await page.getByRole('searchbox', { name: 'Rechercher une commande...' }).fill(prepaid.reference);
    await expect.poll(() => page.locator('tbody tr').count()).toBe(1);
    expect(plain(await filters.getByRole('button').first().textContent())).toBe(`Toutes (${all})`);
    await page.getByRole('searchbox', { name: 'Rechercher une commande...' }).fill('');
    await filters.getByRole('button', { name: /^Payées, à retirer/ }).click();
    expect(await filters.getByRole('button', { name: /^Payées, à retirer/ }).getAttribute('aria-pressed')).toBe('true');
    await expect.poll(() => page.locator('tbody tr').count()).toBe(1);
    await row(prepaid).waitFor();
    await filters.getByRole('button', { name: /^Toutes/ }).click();

    // Confirming a quote from its row, after the browser's question.
    const question = answerNextDialog(page);
    await (await rowActions(page, quote.reference)).getByRole('menuitem', { name: 'Confirmer' }).click();
    await page.locator('.alert-success').getByText(`Commande ${quote.reference} confirmé.`).waitFor();
    expect(question.text()).toBe('Confirmer cette commande ?');
    await expect.poll(async () => plain(await row(quote).textContent())).toContain('Bon de commande');

    // "Livrer" opens the order with its delivery dialog.
    await (await rowActions(page, toDeliver.reference)).getByRole('menuitem', { name: 'Livrer' }).click();
    await page.waitForURL(new RegExp('/distribution/orders/' + toDeliver.id + '$'));
    await page.getByRole('dialog', { name: /^Livraison partielle/ }).waitFor();
  });

  it('keeps the cashier and the agent out of the back office pages', async () => {
    const cashier = await createUser(d.srv, d.admin.accessToken, { role: 'cashier', storeId: d.srv.stores[0].id });
    const agent = await createUser(d.srv, d.admin.accessToken, { role: 'agent' });
    for (const [account, home] of [
      [cashier, '/pos'],
      [agent, '/dispatch'],
    ] as const) {
      const session = await signIn(d.srv, account.phone, account.password);
      for (const path of ['/distribution/orders', '/distribution/tournees', '/delivery/new']) {
        const page = await d.open(path, session);
        await page.waitForURL(new RegExp(home + '$'));
        await page.context().close();
      }
    }
  });
});
