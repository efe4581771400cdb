// Delivery notes and home deliveries in the browser against the real server: a paid counter sale
// delivered at home from the register's link (an older sale than the latest paid ones, a courier whose
// first assignment fails and is sent again alone), then the courier's workflow on the list, and an
// order's note waiting for its invoice.
import type { Page } from 'playwright-core';
import { describe, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { seedSale } from '../support/fixtures';
import { answerNextDialog, depot, expect, plain, rowActions } from './depot';

interface HomeDelivery {
  id: string;
  status: string;
  employee_id: string | null;
  failure_reason: string | null;
  delivery_fee: string;
  lines: { sale_item_id: string; quantity: number }[];
}

const success = (page: Page, text: string) => page.locator('.alert-success').getByText(text, { exact: true }).waitFor();

describe('home deliveries and delivery notes', () => {
  const d = depot();

  it('delivers part of a paid counter sale at home from its link, and follows the courier', async () => {
    const moussa = await d.employee('Moussa Camara');
    const customer = await d.post<{ id: string }>('/customers/', { full_name: 'Aïssatou Bah', phone: '+224622000111', address: 'Kaloum, rue KA-020' });
    const sale = await seedSale(d.srv, d.admin.accessToken, {
      lines: [
        { variantId: d.seed.variants.soap, quantity: 4 },
        { variantId: d.seed.variants.filter, quantity: 1 },
      ],
      delivery: 'later',
      customerId: customer.id,
    });
    const page = await d.open('/');
    // The sale is older than the latest paid ones the page asks for: it is left out of that list.
    await page.route(/\/pos\/sales\?/, async (route) => {
      const reply = await route.fetch({ url: route.request().url().replace('http://127.0.0.1:8765', d.srv.origin) });
      const list = (await reply.json()) as { id: string }[];
      await route.fulfill({ response: reply, json: list.filter((s) => s.id !== sale.id) });
    });
    // Its first assignment never gets through.
    let assignments = 0;
    await page.route(/\/delivery\/deliveries\/\d+\/assign$/, (route) => (++assignments === 1 ? route.abort('connectionreset') : route.fallback()));
    await page.goto(d.srv.origin + '/delivery/new?sale=' + sale.id);

    const choice = page.locator('#delivery-sale');
    await expect.poll(() => choice.inputValue()).toBe(sale.id);
    expect(plain(await choice.locator('option:checked').textContent())).toMatch(/ · Magasin Centre · encaissée$/);
    await page.getByText('Vente déjà encaissée : les frais de livraison ne peuvent pas être ajoutés.').waitFor();
    expect(await page.locator('#delivery-fee').inputValue()).toBe('0');
    // The recipient is the sale's customer.
    expect(await page.locator('#delivery-recipient').inputValue()).toBe(customer.id);
    expect(await page.locator('#delivery-phone').inputValue()).toBe('+224622000111');
    expect(await page.locator('#delivery-address').inputValue()).toBe('Kaloum, rue KA-020');
    const soap = page.getByLabel(/^Qté livrée — Savon/);
    expect(await soap.inputValue()).toBe('4');
    await soap.fill('9');
    await expect.poll(() => soap.inputValue()).toBe('4');
    await soap.fill('3');
    await page.getByLabel(/^Qté livrée — Filtre/).fill('0');
    await page.locator('#delivery-phone').fill('');
    await page.locator('#delivery-address').fill(' ');
    await page.getByRole('button', { name: 'Créer' }).click();
    await page.getByRole('alert').getByText('Renseignez le téléphone, l’adresse.').waitFor();
    expect(await page.locator('#delivery-phone').getAttribute('class')).toContain('is-invalid');
    expect(await blockingViolations(page)).toEqual([]);
    await page.locator('#delivery-phone').fill('+224622000111');
    await page.locator('#delivery-address').fill('Kaloum, rue KA-020');
    await page.locator('#delivery-city').fill('Conakry');
    await page.locator('#delivery-courier').selectOption({ label: 'Moussa Camara' });

    const creations: unknown[] = [];
    page.on('request', (r) => {
      if (r.method() === 'POST' && /\/delivery\/deliveries$/.test(r.url())) creations.push(r.postDataJSON());
    });
    await page.getByRole('button', { name: 'Créer' }).click();
    await page.getByRole('alert').first().waitFor();
    let made = await d.get<HomeDelivery[]>('/delivery/deliveries');
    expect(made.map((h) => [h.status, h.employee_id])).toEqual([['pending', null]]);
    // Again: the delivery made is kept, only its courier is sent.
    await page.getByRole('button', { name: 'Créer' }).click();
    await page.waitForURL(/\/delivery$/);
    expect(creations).toHaveLength(1);
    expect(creations[0]).toMatchObject({ delivery_fee: '0', city: 'Conakry', lines: [{ quantity: 3 }] });
    made = await d.get<HomeDelivery[]>('/delivery/deliveries');
    expect(made.map((h) => [h.status, h.employee_id, h.lines.map((l) => l.quantity)])).toEqual([['assigned', moussa, [3]]]);

    // On the list: the courier's steps.
    const row = page.locator('tbody tr', { hasText: 'Aïssatou Bah' });
    await row.waitFor();
    expect(plain(await row.textContent())).toContain('+224622000111 · Kaloum, rue KA-020, Conakry');
    expect(plain(await row.textContent())).toContain('Assignée');
    expect(await blockingViolations(page)).toEqual([]);
    await (await rowActions(page, 'Aïssatou Bah')).getByRole('menuitem', { name: 'Réassigner le livreur' }).click();
    const assign = page.getByRole('dialog', { name: 'Assigner un livreur' });
    expect(await assign.getByLabel('Livreur (employé de la paie)').inputValue()).toBe(moussa);
    await assign.getByRole('button', { name: 'Annuler' }).click();
    await (await rowActions(page, 'Aïssatou Bah')).getByRole('menuitem', { name: 'Expédier' }).click();
    await success(page, 'Livraison expédiée.');
    await expect.poll(async () => plain(await row.textContent())).toContain('En cours');

    // A failure: the prompt put away sends nothing; accepted, the reason is kept.
    answerNextDialog(page, false);
    await (await rowActions(page, 'Aïssatou Bah')).getByRole('menuitem', { name: 'Échec de livraison' }).click();
    expect((await d.get<HomeDelivery[]>('/delivery/deliveries'))[0].status).toBe('out_for_delivery');
    const prompt = new Promise<string>((resolve) =>
      page.once('dialog', (dialog) => {
        resolve(dialog.message() + '|' + dialog.defaultValue());
        // Kept as prefilled.
        void dialog.accept(dialog.defaultValue());
      }),
    );
    await (await rowActions(page, 'Aïssatou Bah')).getByRole('menuitem', { name: 'Échec de livraison' }).click();
    expect(await prompt).toBe('Motif de l’échec de livraison :|Client absent');
    await success(page, 'Échec enregistré, stock remis.');
    await expect.poll(async () => plain(await row.textContent())).toContain('Échec');
    expect(plain(await row.textContent())).toContain('Client absent');
    expect((await d.get<HomeDelivery[]>('/delivery/deliveries'))[0].failure_reason).toBe('Client absent');
  });

  it('lists an order’s note to invoice with the way to its order, and filters by kind', async () => {
    await d.settings({ order_invoicing: 'grouped' });
    const o = await d.order(await d.customer('Boutique Kaba'), [{ variant_id: d.seed.variants.soap, quantity: 2 }]);
    await d.post(`/distribution/orders/${o.id}/confirm`, {});
    await d.post(`/distribution/orders/${o.id}/deliver`, { lines: [{ item_id: o.items[0].id, qty: 2 }] });
    const page = await d.open('/delivery');
    const row = page.locator('tbody tr', { hasText: o.reference });
    await row.waitFor();
    expect(plain(await row.textContent())).toContain('Commande');
    expect(plain(await row.textContent())).toContain('À facturer');
    expect(await row.getByRole('link', { name: o.reference }).getAttribute('href')).toBe('/distribution/orders/' + o.id);
    const menu = await rowActions(page, o.reference);
    expect(await menu.getByRole('menuitem', { name: 'Facturer' }).getAttribute('href')).toBe('/distribution/orders/' + o.id);
    await page.keyboard.press('Escape');

    const filter = page.getByLabel('Type de livraison');
    await filter.selectOption({ label: 'BL à facturer' });
    await expect.poll(() => page.locator('tbody tr').count()).toBe(1);
    await page.getByRole('heading', { name: 'Bons de livraison (1)' }).waitFor();
    await filter.selectOption({ label: 'Livraisons à domicile' });
    await expect.poll(() => page.locator('tbody tr', { hasText: o.reference }).count()).toBe(0);
    await d.settings({ order_invoicing: 'per_delivery' });
  });
});
