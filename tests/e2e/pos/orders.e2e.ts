// The web shop's orders and the sale-kind chooser against the real server: an order prepared by a
// double click moves its stock once, one handled meanwhile elsewhere says so, and the chooser's
// kinds follow the customer's type.
import { beforeAll, describe, expect, it } from 'vitest';
import { apiCall, seedCustomer, seedOnlineOrder, type CatalogueSeed, type ProvisionedServer, type Session } from '../support/fixtures';
import { tillShop } from './till';

describe('web-shop orders and the sale-kind chooser', () => {
  const shop = tillShop({ tenant: 'Boutique Bangoura', args: ['--test-controls'] });
  let srv: ProvisionedServer;
  let admin: Session;
  let seed: CatalogueSeed;
  beforeAll(() => {
    ({ srv, admin, seed } = shop);
  });
  const open = (path: string) => shop.open(path);

  const soapStock = async () => {
    const rows = (await apiCall<{ variant_id: string; quantity: string | number }[]>(srv, 'GET', `/stock/?store_id=${seed.stores[0]}`, undefined, admin.accessToken)).body;
    return Number(rows.find((r) => r.variant_id === seed.variants.soap)!.quantity);
  };

  it('prepares an order once on a double click, and shows an order handled elsewhere as it stands', async () => {
    const order = await seedOnlineOrder(srv, admin.accessToken, { lines: [{ variantId: seed.variants.soap, quantity: 3 }] });
    const other = await seedOnlineOrder(srv, admin.accessToken, { lines: [{ variantId: seed.variants.soap, quantity: 1 }] });
    const before = await soapStock();

    const page = await open('/online/orders');
    // The order goes by the receipt number the server gave it when it was placed.
    const reference = order.receipt_number!;
    expect(reference).toMatch(/^\d+-\d{6}$/);
    const orderRow = page.locator('tr', { has: page.locator('td:first-child', { hasText: new RegExp(`^${reference}$`) }) });
    await orderRow.waitFor();
    expect(await orderRow.innerText()).toMatch(/3\s.*En attente/s);
    await page.getByLabel('Statut').selectOption({ label: 'Payée' });
    await page.getByText('Aucune commande en ligne.').waitFor();
    await page.getByLabel('Statut').selectOption({ label: 'Toutes' });
    await orderRow.click();
    await page.waitForURL((url) => url.pathname === '/online/orders/' + order.id);
    const summary = page.getByTestId('order-summary');
    await summary.waitFor();
    expect(await summary.innerText()).toContain(reference);

    const posted: string[] = [];
    page.on('request', (r) => {
      if (r.method() === 'POST' && r.url().includes('/online/orders/')) posted.push(new URL(r.url()).pathname);
    });
    // Declined: nothing is sent.
    page.once('dialog', (d) => void d.dismiss());
    await page.getByRole('button', { name: 'Préparer' }).click();
    expect(posted).toEqual([]);

    const questions: string[] = [];
    page.on('dialog', (d) => {
      questions.push(d.message());
      void d.accept();
    });
    await page.getByRole('button', { name: 'Préparer' }).dblclick();
    await page.getByText('Commande préparée et marquée comme payée.').waitFor();
    expect(posted).toEqual([`/api/v1/online/orders/${order.id}/fulfill`]);
    expect(questions).toEqual(['Préparer la commande et déduire le stock ?']);
    expect(await summary.innerText()).toContain('Payée');
    // Paid by the web shop: the whole total, nothing left due, and the payment listed.
    const figures = /Total\s+(\S.*GNF)\s+Payé\s+(\S.*GNF)\s+Reste dû\s+(\S.*GNF)/.exec(await summary.innerText());
    expect(figures?.slice(2)).toEqual([figures?.[1], '0 GNF']);
    expect(figures?.[1]).not.toBe('0 GNF');
    expect(await page.getByRole('row', { name: /Boutique en ligne/ }).innerText()).toMatch(new RegExp('Boutique en ligne\\s+-\\s+' + figures?.[1]));
    expect(await page.getByRole('button', { name: 'Préparer' }).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Annuler' }).count()).toBe(0);
    expect(await soapStock()).toBe(before - 3);

    // Cancelled meanwhile from another till: the server's refusal shows, the order as it now is.
    await page.goto(srv.origin + '/online/orders/' + other.id);
    await page.getByRole('button', { name: 'Annuler' }).waitFor();
    expect((await apiCall(srv, 'POST', `/online/orders/${other.id}/cancel`, undefined, admin.accessToken)).status).toBe(200);
    await page.getByRole('button', { name: 'Préparer' }).click();
    await page.getByText("Cette commande n'est plus ouverte : elle a déjà été traitée.").waitFor();
    await expect.poll(() => summary.innerText()).toContain('Annulée');
    expect(await page.getByRole('button', { name: 'Préparer' }).count()).toBe(0);
    expect(await soapStock()).toBe(before - 3);
    await page.context().close();
  });

  it('offers the kinds of sale that fit the customer chosen', async () => {
    const retail = await seedCustomer(srv, admin.accessToken, { fullName: 'Aïssatou Bah', phone: '620112233' });
    const pro = await seedCustomer(srv, admin.accessToken, { fullName: 'Quincaillerie Kaloum', code: 'CL-09', customerType: 'b2b' });
    const page = await open('/sales/new');
    const visited: string[] = [];
    page.on('framenavigated', (f) => {
      if (f === page.mainFrame()) visited.push(new URL(f.url()).pathname + new URL(f.url()).search);
    });
    const badge = page.getByTestId('pricing-badge');
    const choose = (kind: string) => page.getByTestId('sale-kind-' + kind).getByRole('button', { name: 'Choisir' });
    const picker = page.locator('#new-sale-customer');
    await badge.getByText('détail').waitFor();
    expect(await picker.getAttribute('placeholder')).toBe('— client de passage —');
    for (const kind of ['pos', 'invoice', 'order']) expect(await choose(kind).isDisabled()).toBe(false);

    async function pick(label: string) {
      await picker.click();
      await page.getByRole('option', { name: label }).click();
    }

    // A retail customer (no code: the name alone) buys at retail and has no order to deliver.
    await picker.click();
    await page.getByRole('option', { name: 'Aïssatou Bah' }).waitFor();
    expect(await page.getByRole('option', { name: /Quincaillerie Kaloum/ }).innerText()).toContain('CL-09 · Quincaillerie Kaloum');
    await page.keyboard.press('Escape');
    await pick('Aïssatou Bah');
    expect(await choose('order').isDisabled()).toBe(true);
    expect(await page.getByTestId('sale-kind-order').innerText()).toContain('Réservé aux clients professionnels.');
    expect(await badge.innerText()).toBe('Tarif détail');

    // A professional one buys wholesale and may order.
    await pick('CL-09 · Quincaillerie Kaloum');
    expect(await badge.innerText()).toBe('Client professionnel : tarif en gros (prix de gros, paliers par quantité)');
    expect(await choose('order').isDisabled()).toBe(false);
    await choose('order').click();
    await expect.poll(() => visited).toContain('/distribution/orders/new?customer=' + pro.id);

    await page.goto(srv.origin + '/sales/new');
    await pick('Aïssatou Bah');
    await choose('invoice').click();
    await expect.poll(() => visited).toContain('/invoicing?new=1&customer=' + retail.id);
    await page.context().close();
  });
});
