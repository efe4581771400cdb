// Selling without the local server, against the real one: the server stops under an open register,
// the sale is kept with its local invoice number and its ticket prints; the server comes back and
// the sale is uploaded once. Refused uploads stay on the device, to be sent again or deleted. A sale
// the device cannot store is said to be not recorded and never shows as waiting.
import type { Page, Route } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { apiCall } from '../support/fixtures';
import { startServer, type TestServer } from '../support/server';
import { openTill, tile, tillShop } from '../pos/till';

interface SaleBody {
  id: string;
  status: string;
  invoice_number: string | null;
  total_amount: string;
  paid_amount: string;
  payments: { method: string; amount: string }[];
}

interface QueuedBody {
  client_reference: string;
  draft_sale_id: string;
  invoice_number: string | null;
  rejection?: { message: string; status: number | null };
}

const YEAR = new Date().getUTCFullYear();

describe('offline sales at the register', () => {
  const shop = tillShop({ tenant: 'Boutique Bah', args: ['--test-controls'] });
  // The server of the moment: the provisioned one, then the one started again on its home.
  let live: TestServer;

  beforeAll(() => {
    live = { ...shop.srv };
  });
  // Before the shop stops the provisioned server.
  afterAll(async () => {
    await live?.stop();
  });

  const call = <T>(method: string, path: string, body?: unknown) => apiCall<T>(live, method, path, body, shop.admin.accessToken);
  const block = (page: Page) => page.getByTestId('payment-block');
  const queueOf = (page: Page) =>
    page.evaluate(() => JSON.parse(window.localStorage.getItem('durnam_offline_sales') ?? '[]') as unknown[]) as Promise<QueuedBody[]>;

  async function openRegister(): Promise<Page> {
    const page = await openTill(shop.browser, live, shop.admin, shop.seed.stores[0]);
    // The register registers this device as a terminal when it opens.
    await expect.poll(() => page.evaluate(() => window.localStorage.getItem('durnam_terminal'))).not.toBeNull();
    return page;
  }

  async function draftId(page: Page): Promise<string> {
    const key = 'durnam_pos_draft_' + shop.seed.stores[0];
    let id: string | null = null;
    await expect.poll(async () => (id = await page.evaluate((k) => window.localStorage.getItem(k), key))).not.toBeNull();
    return id!;
  }

  // One article paid in cash to the exact amount; the sale is left ready to check out.
  async function sellAndPay(page: Page, product: string): Promise<string> {
    await tile(page, product).click();
    await block(page).waitFor();
    const id = await draftId(page);
    await block(page).getByRole('button', { name: 'Espèces' }).click();
    await block(page).getByRole('button', { name: 'Montant exact' }).click();
    await block(page).getByRole('button', { name: 'Enregistrer le paiement' }).click();
    await expect.poll(() => block(page).getByTitle('Raccourci : F2').innerText()).toBe('Encaisser (F2)');
    return id;
  }

  async function checkout(page: Page): Promise<void> {
    await block(page).getByTitle('Raccourci : F2').click();
    await page.getByTestId('register-info').getByText(/Vente enregistrée hors-ligne/).waitFor();
  }

  it('keeps a sale made while the server is stopped, prints its ticket, and uploads it once when it is back', async () => {
    const page = await openRegister();
    const saleId = await sellAndPay(page, 'Huile végétale 5 L');
    const before = (await call<SaleBody>('GET', `/pos/sales/${saleId}`)).body;

    await live.halt();
    await checkout(page);
    const number = `FCT-${YEAR}-T01-00001`;
    const info = page.getByTestId('register-info');
    expect(await info.innerText()).toContain(`Vente enregistrée hors-ligne — facture ${number} : elle sera synchronisée`);
    await page.getByText('Panier vide').waitFor();
    await expect.poll(() => page.getByTestId('offline-pending').innerText()).toContain('1 vente en attente de synchronisation.');
    const [queued] = await queueOf(page);
    expect(queued).toMatchObject({ draft_sale_id: saleId, invoice_number: number });

    // The ticket comes from the device: the browser prints it from a frame of its own.
    await info.getByRole('button', { name: 'Ticket' }).click();
    const frame = page.locator('iframe[aria-hidden="true"]');
    await frame.waitFor({ state: 'attached' });
    const printed = await frame.evaluate((el: HTMLIFrameElement) => el.contentDocument?.body.innerText ?? '');
    expect(printed).toContain('FACTURE ' + number);
    expect(printed).toContain('Huile végétale 5 L');
    expect(printed).toContain('TOTAL');
    expect(printed).toContain('Espèces');

    // A sync with the server still down changes nothing.
    await page.getByTestId('offline-pending').getByRole('button', { name: 'Synchroniser' }).click();
    await expect.poll(async () => (await queueOf(page)).length).toBe(1);

    // Uploads that reached the server.
    const uploads: unknown[] = [];
    page.on('response', (r) => {
      const q = r.request();
      if (q.method() === 'POST' && q.url().endsWith('/pos/sales/offline')) uploads.push(q.postDataJSON());
    });
    // Back on the same port: the page's origin is the one it allows.
    const back = await startServer({ home: shop.srv.home, port: shop.srv.port, args: ['--test-controls'] });
    Object.assign(live, { halt: back.halt, stop: back.stop, output: back.output });
    // Nobody presses « Synchroniser »: the sale goes up as soon as the server answers again.
    await expect.poll(async () => (await queueOf(page)).length, { timeout: 15_000 }).toBe(0);
    await expect.poll(() => page.getByTestId('register-info').innerText()).toContain('1 vente hors-ligne synchronisée.');
    await expect.poll(() => page.getByTestId('offline-pending').count()).toBe(0);

    const paid = (await call<SaleBody>('GET', `/pos/sales/${saleId}`)).body;
    expect(paid).toMatchObject({ status: 'paid', invoice_number: number, paid_amount: before.paid_amount });
    expect(paid.payments).toHaveLength(1);
    expect(uploads).toHaveLength(1);

    // The same upload again, as a device that lost the reply would send it: nothing changes.
    const replay = await call<SaleBody>('POST', '/pos/sales/offline', uploads[0]);
    expect(replay.status).toBe(200);
    expect((await call<SaleBody>('GET', `/pos/sales/${saleId}`)).body).toEqual(paid);
    // The server now knows number 1: the next registration keeps the counter past it.
    const terminal = await call<{ last_numbers: { sale_invoice: number } }>('POST', '/offline/terminals/register', {
      device_key: await page.evaluate(() => window.localStorage.getItem('durnam_device_key')),
      name: 'Caisse web — test',
      platform: 'web',
      store_id: shop.seed.stores[0],
    });
    expect(terminal.body.last_numbers.sale_invoice).toBe(1);
    await page.context().close();
  });

  it('keeps refused sales with the reason, sends one again once the cause is gone, and deletes the other', async () => {
    const page = await openRegister();
    // The server is up, but neither the payments, the checkout nor the uploads reach it.
    const cut = (route: Route) => route.abort('failed');
    const paths = ['**/api/v1/pos/sales/*/payments', '**/api/v1/pos/sales/*/checkout', '**/api/v1/pos/sales/offline'];
    const cutAll = () => Promise.all(paths.map((p) => page.route(p, cut)));
    const mend = (path: string) => page.unroute(path, cut);
    await cutAll();

    // Sale A, paid on the device only, is cancelled on the server before it arrives.
    const saleA = await sellAndPay(page, 'Filtre à huile');
    await checkout(page);
    expect((await call('POST', `/pos/sales/${saleA}/cancel`, {})).status).toBe(200);
    await Promise.all(paths.map(mend));
    const sync = () => page.getByTestId('offline-pending').getByRole('button', { name: 'Synchroniser' }).click();
    await sync();
    const refused = page.getByTestId('offline-refused');
    await refused.waitFor();
    expect(await refused.innerText()).toContain('1 vente hors-ligne refusée par le serveur — conservée sur ce poste.');
    const [a] = await queueOf(page);
    expect(a.rejection).toMatchObject({ status: 409 });
    expect(await refused.getByTestId('offline-refused-row').innerText()).toMatch(
      new RegExp(`^${a.client_reference} — 1 article — La vente .* a été annulée ou remboursée`),
    );

    // Sale B is refused while its terminal is disabled.
    await cutAll();
    await sellAndPay(page, 'Huile végétale 5 L');
    await checkout(page);
    const terminalId = (await page.evaluate(() => JSON.parse(window.localStorage.getItem('durnam_terminal')!).id)) as string;
    expect((await queueOf(page))[1].invoice_number).toMatch(new RegExp(`^FCT-${YEAR}-T\\d+-00002$`));
    expect((await call('POST', `/test/offline-terminals/${terminalId}/active`, { active: false })).status).toBe(200);
    await Promise.all(paths.map(mend));
    await sync();
    await expect.poll(() => refused.innerText()).toContain('2 ventes hors-ligne refusées par le serveur — conservées sur ce poste.');
    const b = (await queueOf(page))[1];
    expect(b.rejection?.message).toBe('Ce terminal est désactivé : ses ventes hors ligne sont refusées.');

    // Enabled again, B goes on « Renvoyer »; A is deleted after the confirmation.
    expect((await call('POST', `/test/offline-terminals/${terminalId}/active`, { active: true })).status).toBe(200);
    await refused.getByTestId('offline-refused-row').nth(1).getByRole('button', { name: 'Renvoyer' }).click();
    await expect.poll(() => page.getByTestId('register-info').innerText()).toContain('1 vente hors-ligne synchronisée.');
    expect((await call<SaleBody>('GET', `/pos/sales/${b.draft_sale_id}`)).body).toMatchObject({ status: 'paid', invoice_number: b.invoice_number });
    expect((await queueOf(page)).map((s) => s.client_reference)).toEqual([a.client_reference]);

    const dialogs: string[] = [];
    page.once('dialog', (d) => {
      dialogs.push(d.message());
      void d.dismiss();
    });
    await refused.getByRole('button', { name: 'Supprimer' }).click();
    expect(dialogs).toEqual([
      "Supprimer définitivement cette vente ? Elle ne sera jamais envoyée au serveur. Assurez-vous de l'avoir ressaisie ou qu'elle n'est plus valable.",
    ]);
    expect(await queueOf(page)).toHaveLength(1);
    page.once('dialog', (d) => void d.accept());
    await refused.getByRole('button', { name: 'Supprimer' }).click();
    await expect.poll(() => refused.count()).toBe(0);
    expect(await queueOf(page)).toEqual([]);
    expect((await call<SaleBody>('GET', `/pos/sales/${saleA}`)).body.status).toBe('cancelled');

    // Sales C and D are refused while their drafts are still open on the server. Deleting D cancels its
    // draft; C's draft holds a payment taken meanwhile, so the server keeps it and its row says why,
    // until that draft is settled at the register.
    const refuseTwo = async () => {
      await cutAll();
      const c = await sellAndPay(page, 'Filtre à huile');
      await checkout(page);
      const d = await sellAndPay(page, 'Huile végétale 5 L');
      await checkout(page);
      expect((await call('POST', `/test/offline-terminals/${terminalId}/active`, { active: false })).status).toBe(200);
      await Promise.all(paths.map(mend));
      await sync();
      await expect.poll(() => refused.innerText()).toContain('2 ventes hors-ligne refusées par le serveur');
      expect((await call('POST', `/test/offline-terminals/${terminalId}/active`, { active: true })).status).toBe(200);
      return [c, d];
    };
    const [saleC, saleD] = await refuseTwo();
    const due = (await call<SaleBody & { balance_due: string }>('GET', `/pos/sales/${saleC}`)).body.balance_due;
    expect((await call('POST', `/pos/sales/${saleC}/payments`, { method: 'card', amount: due, idempotency_key: 'e2e-c-card' })).status).toBe(200);
    page.on('dialog', (d) => void d.accept());
    const rowOf = (id: string) =>
      refused.getByTestId('offline-refused-row').filter({ hasText: queueReference(id) });
    const references = new Map((await queueOf(page)).map((s) => [s.draft_sale_id, s.client_reference]));
    const queueReference = (id: string) => references.get(id)!;
    await rowOf(saleD).getByRole('button', { name: 'Supprimer' }).click();
    await expect.poll(async () => (await queueOf(page)).map((s) => s.draft_sale_id)).toEqual([saleC]);
    expect((await call<SaleBody>('GET', `/pos/sales/${saleD}`)).body.status).toBe('cancelled');
    await rowOf(saleC).getByRole('button', { name: 'Supprimer' }).click();
    await expect
      .poll(() => rowOf(saleC).getByRole('alert').innerText())
      .toBe("Suppression impossible : Des paiements sont enregistrés sur cette vente : l'annuler perdrait la trace de l'argent encaissé.");
    expect((await queueOf(page)).map((s) => s.draft_sale_id)).toEqual([saleC]);
    expect((await call<SaleBody>('GET', `/pos/sales/${saleC}`)).body.status).toBe('awaiting_payment');
    expect((await call('POST', `/pos/sales/${saleC}/checkout`, { delivery: 'now' })).status).toBe(200);
    await rowOf(saleC).getByRole('button', { name: 'Supprimer' }).click();
    await expect.poll(() => refused.count()).toBe(0);
    expect(await queueOf(page)).toEqual([]);
    await page.context().close();
  });
  it('says plainly that a sale the device cannot store is not recorded, keeps the cart, and leaves no ghost after a reload', async () => {
    const page = await openRegister();
    const cut = (route: Route) => route.abort('failed');
    const paths = ['**/api/v1/pos/sales/*/payments', '**/api/v1/pos/sales/*/checkout', '**/api/v1/pos/sales/offline'];
    await Promise.all(paths.map((p) => page.route(p, cut)));
    // Paid while the server is out of reach: the payment is held on the device.
    const saleId = await sellAndPay(page, 'Filtre à huile');
    await page.getByTestId('register-info').getByText(/paiement gardé sur ce poste/).waitFor();
    const counter = () =>
      page.evaluate(() => JSON.parse(window.localStorage.getItem('durnam_invoice_counter') ?? 'null') as { last: number } | null);
    const before = (await counter())!.last;

    // The device's storage fills up to its quota, as a till's browser does after months of use.
    const filled = await page.evaluate(() => {
      let chunk = 'x'.repeat(1 << 20);
      let n = 0;
      while (chunk.length > 0) {
        try {
          window.localStorage.setItem('filler-' + n, chunk);
          n++;
        } catch {
          chunk = chunk.slice(0, chunk.length >> 1);
        }
      }
      return n;
    });
    expect(filled).toBeGreaterThan(0);
    await block(page).getByTitle('Raccourci : F2').click();
    const alert = page.getByTestId('register').getByRole('alert');
    await expect.poll(() => alert.innerText()).toContain(
      "Vente NON enregistrée : le serveur ne répond pas et ce poste n'a pas pu garder la vente (stockage plein ou refusé). Le panier est conservé : réessayez ou encaissez autrement.",
    );
    // Nothing claims it is kept or will be sent, nothing prints, and the cart is still there.
    expect(await page.getByTestId('register-info').count()).toBe(0);
    expect(await page.getByTestId('offline-pending').count()).toBe(0);
    expect(await page.locator('iframe[aria-hidden="true"]').count()).toBe(0);
    expect(await page.getByText('Panier vide').count()).toBe(0);
    expect(await queueOf(page)).toEqual([]);
    // A number taken for it stays used: the counter never goes back.
    const after = (await counter())!.last;
    expect(after).toBeGreaterThanOrEqual(before);

    await page.evaluate(() => {
      for (const key of Object.keys(window.localStorage)) if (key.startsWith('filler-')) window.localStorage.removeItem(key);
    });
    await page.reload();
    await page.getByTestId('register').waitFor();
    await expect.poll(() => page.evaluate(() => window.localStorage.getItem('durnam_terminal'))).not.toBeNull();
    await expect.poll(() => block(page).getByTitle('Raccourci : F2').innerText()).toBe('Encaisser (F2)');
    expect(await page.getByTestId('offline-pending').count()).toBe(0);
    expect(await queueOf(page)).toEqual([]);

    // Cashed again with room on the device, with the payment still held: kept under the next
    // number, then uploaded once.
    await checkout(page);
    const [queued] = await queueOf(page);
    expect(queued).toMatchObject({ pending_payments: [{ method: 'cash' }] });
    const terminal = (await page.evaluate(() => JSON.parse(window.localStorage.getItem('durnam_terminal')!).code)) as string;
    expect(queued).toMatchObject({
      draft_sale_id: saleId,
      invoice_number: `FCT-${YEAR}-${terminal}-${String(after + 1).padStart(5, '0')}`,
    });
    await Promise.all(paths.map((p) => page.unroute(p, cut)));
    await page.getByTestId('offline-pending').getByRole('button', { name: 'Synchroniser' }).click();
    await expect.poll(async () => (await queueOf(page)).length).toBe(0);
    const paid = (await call<SaleBody>('GET', `/pos/sales/${saleId}`)).body;
    expect(paid).toMatchObject({ status: 'paid', invoice_number: queued.invoice_number });
    expect(paid.payments).toHaveLength(1);
    await page.context().close();
  });
});
