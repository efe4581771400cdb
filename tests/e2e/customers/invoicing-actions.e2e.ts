// The actions on a saved document against the real server: a counter hand-over in two steps from its
// dialog, an introducer set then removed, a proforma cancelled after the browser's confirmation, the
// WhatsApp sending's message, a professional's proforma turned into a customer order.
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { launchBrowser, newContext } from '../support/browser';
import { apiCall, signIn, startProvisionedServer, useSession, type ProvisionedServer, type Session } from '../support/fixtures';

interface Doc {
  id: string;
  proforma_number: string | null;
  invoice_number: string | null;
  status: string;
  delivery_pct: number;
  fully_delivered: boolean;
  introducer_employee_id: string | null;
  converted_to_order_id: string | null;
  commission_rate_pct: string | null;
  items: { id: string; label: string; remaining_qty: number }[];
}

describe('invoicing actions', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  let customerId = '';
  let cement = '';
  let sand = '';
  const pages: Page[] = [];

  const call = <T,>(method: string, path: string, body?: unknown) => apiCall<T>(srv, method, path, body, admin.accessToken);
  const documents = async () => (await call<Doc[]>('GET', '/invoicing/documents')).body;
  const documentOf = async (id: string) => (await documents()).find((d) => d.id === id)!;
  const stockOf = async (variant: string) =>
    Number((await call<{ variant_id: string; quantity: number }[]>('GET', '/stock/?store_id=' + srv.stores[0].id)).body.find(
      (r) => r.variant_id === variant,
    )?.quantity);

  beforeAll(async () => {
    srv = await startProvisionedServer();
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    const product = async (name: string, price: string) => {
      const made = await call<{ variants: { id: string }[] }>('POST', '/catalogue/products', {
        name,
        category: 'Matériaux',
        variants: [{ display_price: price }],
      });
      expect(made.status).toBe(201);
      const id = made.body.variants[0].id;
      expect((await call('POST', '/stock/restock', { store_id: srv.stores[0].id, variant_id: id, quantity: 100 })).status).toBe(201);
      return id;
    };
    cement = await product('Ciment 50 kg', '85000');
    sand = await product('Sable (m³)', '150000');
    const customer = await call<{ id: string }>('POST', '/customers/', {
      full_name: 'Kadiatou Bah',
      phone: '+224620888001',
      whatsapp_opt_in: true,
    });
    expect(customer.status).toBe(201);
    customerId = customer.body.id;
    browser = await launchBrowser();
  }, 180_000);
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((p) => p.context().close()));
  });
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  async function open(): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, admin);
    const page = await context.newPage();
    pages.push(page);
    await page.goto(srv.origin + '/invoicing');
    return page;
  }

  async function make(body: Record<string, unknown>): Promise<Doc> {
    const made = await call<{ id: string }>('POST', '/invoicing/documents', {
      store_id: srv.stores[0].id,
      pricing_mode: 'retail',
      customer_id: customerId,
      ...body,
    });
    expect(made.status).toBe(201);
    return documentOf(made.body.id);
  }

  async function rowAction(page: Page, number: string, entry: string) {
    await page.locator('tbody tr', { hasText: number }).getByRole('button').click();
    await page.getByText(entry, { exact: true }).click();
  }

  it('hands an invoice over at the counter in two steps, within what is left', async () => {
    const invoice = await make({
      mode: 'invoice',
      lines: [
        { variant_id: cement, quantity: '4' },
        { variant_id: sand, quantity: '2' },
      ],
      payments: [{ method: 'cash', amount: '640000' }],
      delivered: false,
    });
    const cementBefore = await stockOf(cement);
    const page = await open();
    await rowAction(page, invoice.invoice_number!, 'Remise au comptoir (sans livreur)');
    const dialog = page.getByRole('dialog');
    await dialog.getByText('Remise au comptoir — ' + invoice.invoice_number).waitFor();
    const cementField = dialog.getByLabel('Remis — Ciment 50 kg', { exact: false });
    const sandField = dialog.getByLabel('Remis — Sable (m³)', { exact: false });
    expect([await cementField.inputValue(), await sandField.inputValue()]).toEqual(['4', '2']);
    expect(await blockingViolations(page)).toEqual([]);

    // Above what is left: the server refuses, the dialog keeps what was typed.
    await cementField.fill('5');
    await sandField.fill('');
    await dialog.getByRole('button', { name: 'Remettre et sortir du stock' }).click();
    await dialog.getByText('Quantité supérieure au reste à livrer.').waitFor();
    expect(await cementField.inputValue()).toBe('5');

    await cementField.fill('1');
    await dialog.getByRole('button', { name: 'Remettre et sortir du stock' }).click();
    await page.getByText('Remise enregistrée : bon de livraison émis, stock sorti.').waitFor();
    await expect.poll(async () => (await documentOf(invoice.id)).delivery_pct).toBe(16);
    expect(cementBefore - (await stockOf(cement))).toBe(1);

    // The second time, only what is left is offered.
    await rowAction(page, invoice.invoice_number!, 'Remise au comptoir (sans livreur)');
    await dialog.getByText('Remise au comptoir — ' + invoice.invoice_number).waitFor();
    expect([await cementField.inputValue(), await sandField.inputValue()]).toEqual(['3', '2']);
    await dialog.getByRole('button', { name: 'Remettre et sortir du stock' }).click();
    await page.getByText('Remise enregistrée : bon de livraison émis, stock sorti.').waitFor();
    await expect.poll(async () => (await documentOf(invoice.id)).fully_delivered).toBe(true);
    expect(cementBefore - (await stockOf(cement))).toBe(4);
    await page.locator('tbody tr', { hasText: invoice.invoice_number! }).getByText('Payée · Livrée').waitFor();
  });

  it('sets an introducer on a proforma, then removes it', async () => {
    const employee = await call<{ id: string }>('POST', '/payroll/employees', { name: 'Ousmane Diallo' });
    expect(employee.status).toBe(201);
    const proforma = await make({ mode: 'proforma', lines: [{ variant_id: cement, quantity: '1' }] });
    const page = await open();
    await rowAction(page, proforma.proforma_number!, "Apporteur de l'affaire (invisible sur la facture)");
    const dialog = page.getByRole('dialog');
    await dialog.getByText('Apporteur — ' + proforma.proforma_number).waitFor();
    await dialog.getByLabel('Type').selectOption('employee');
    const person = dialog.getByLabel('Employé', { exact: true });
    await person.click();
    await person.fill('Ousmane');
    await page.getByRole('option', { name: /Ousmane Diallo/ }).click();
    await dialog.getByLabel('Taux (%)').fill('7.5');
    expect(await blockingViolations(page)).toEqual([]);
    await dialog.getByRole('button', { name: 'Enregistrer' }).click();
    await page.getByText('Apporteur enregistré.').waitFor();
    const set = await documentOf(proforma.id);
    expect([set.introducer_employee_id, set.commission_rate_pct]).toEqual([employee.body.id, '7.5']);

    await rowAction(page, proforma.proforma_number!, "Apporteur de l'affaire (invisible sur la facture)");
    expect(await dialog.getByLabel('Taux (%)').inputValue()).toBe('7.5');
    await dialog.getByLabel('Type').selectOption('none');
    await dialog.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(async () => (await documentOf(proforma.id)).introducer_employee_id).toBeNull();
  });

  it('cancels a proforma once the browser confirms, and keeps it in the list', async () => {
    const proforma = await make({ mode: 'proforma', lines: [{ variant_id: sand, quantity: '3' }] });
    const page = await open();
    const asked: string[] = [];
    let answer = false;
    page.on('dialog', (d) => {
      asked.push(d.message());
      void (answer ? d.accept() : d.dismiss());
    });
    await rowAction(page, proforma.proforma_number!, 'Annuler la proforma');
    await expect.poll(() => asked.length).toBe(1);
    expect((await documentOf(proforma.id)).status).toBe('draft');
    answer = true;
    await rowAction(page, proforma.proforma_number!, 'Annuler la proforma');
    await expect.poll(() => asked).toEqual(['Annuler cette proforma ?', 'Annuler cette proforma ?']);
    const row = page.locator('tbody tr', { hasText: proforma.proforma_number! });
    await row.getByText('Annulée').waitFor();
    const cancelled = await documentOf(proforma.id);
    expect(cancelled.status).toBe('cancelled');
    expect(cancelled.items).toHaveLength(1);
    // A cancelled proforma keeps only its PDF.
    await row.getByRole('button').click();
    await page.getByText('Proforma (PDF)').waitFor();
    expect(await page.getByText('Annuler la proforma').count()).toBe(0);
  });

  it("says that WhatsApp is simulated while it is not configured", async () => {
    const invoice = await make({
      mode: 'invoice',
      lines: [{ variant_id: cement, quantity: '1' }],
      payments: [{ method: 'cash', amount: '85000' }],
    });
    const page = await open();
    await rowAction(page, invoice.invoice_number!, 'Envoyer par WhatsApp');
    await page.getByText('WhatsApp simulé (configurez le numéro dans Administration › WhatsApp).').waitFor();
    expect(await blockingViolations(page)).toEqual([]);
  });

  it("turns a professional's proforma into a customer order and goes to it", async () => {
    const pro = await call<{ id: string }>('POST', '/customers/', {
      full_name: 'Entreprise Soumah BTP',
      phone: '+224620888002',
      customer_type: 'b2b',
    });
    expect(pro.status).toBe(201);
    const proforma = await make({
      mode: 'proforma',
      customer_id: pro.body.id,
      lines: [
        { variant_id: cement, quantity: '10' },
        { variant_id: sand, quantity: '3' },
      ],
    });
    const page = await open();
    // The order's screen is not built yet and sends back home: the address pushed is what is checked.
    await page.evaluate(() => {
      const w = window as unknown as { pushed: string[] };
      w.pushed = [];
      const push = history.pushState.bind(history);
      history.pushState = (data: unknown, unused: string, url?: string | URL | null) => {
        if (url) w.pushed.push(String(url));
        push(data, unused, url);
      };
    });
    await rowAction(page, proforma.proforma_number!, 'Transformer en commande client (livraisons en plusieurs fois)');
    const dialog = page.getByRole('dialog');
    await dialog.getByText('Transformer en commande — ' + proforma.proforma_number).waitFor();
    expect(await blockingViolations(page)).toEqual([]);
    await dialog.getByLabel('À crédit', { exact: false }).check();
    await dialog.getByRole('button', { name: 'Créer la commande' }).click();

    await expect.poll(async () => (await documentOf(proforma.id)).converted_to_order_id, { timeout: 15_000 }).not.toBeNull();
    const orderId = (await documentOf(proforma.id)).converted_to_order_id!;
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { pushed: string[] }).pushed), { timeout: 15_000 })
      .toContain('/distribution/orders/' + orderId);
    const order = await call<{ customer_id: string; on_credit: boolean; items: { variant_id: string; quantity: number }[] }>(
      'GET',
      '/distribution/orders/' + orderId,
    );
    expect(order.status).toBe(200);
    expect(order.body.customer_id).toBe(pro.body.id);
    expect(order.body.on_credit).toBe(true);
    expect(order.body.items.map((i) => [i.variant_id, Number(i.quantity)])).toEqual([
      [cement, 10],
      [sand, 3],
    ]);
  });
});
