// A till with no network but loopback: Chromium says it is offline, yet the local server on the
// same machine answers, so the till sells as usual and says nothing of a lost connection. When the
// server itself stops, the sale is kept; when it answers again, the kept sale goes up by itself.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loopbackOnly, type LoopbackOnly, type NamespacedServer } from '../support/loopbackOnly';
import { seedShop, signIn, startProvisionedServer, type ProvisionedServer, type Session } from '../support/fixtures';
import type { CatalogueSeed } from '../support/fixtures';
import { openTill, tile } from '../pos/till';

interface SaleBody {
  status: string;
  invoice_number: string | null;
  payments: unknown[];
}

describe('a till whose machine has loopback only', () => {
  let srv: ProvisionedServer;
  let admin: Session;
  let seed: CatalogueSeed;
  let box: LoopbackOnly;
  let inside: NamespacedServer | null = null;
  let browser: Browser;

  beforeAll(async () => {
    // Provisioned and stocked from here, then moved into the namespace on the same home and port.
    srv = await startProvisionedServer({ tenant: 'Boutique Kaba' });
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    seed = await seedShop(srv, admin.accessToken);
    await srv.halt();
    box = loopbackOnly();
    inside = await box.startServer(srv.home, srv.port, ['--test-controls']);
    browser = await box.launchBrowser();
  }, 180_000);

  afterAll(async () => {
    await browser?.close();
    await inside?.halt();
    box?.remove();
    await srv?.stop();
  });

  const block = (page: Page) => page.getByTestId('payment-block');
  const queueLength = (page: Page) =>
    page.evaluate(() => (JSON.parse(window.localStorage.getItem('durnam_offline_sales') ?? '[]') as unknown[]).length);
  // Read from inside the namespace, with the page's own fetch.
  const saleOnServer = (page: Page, id: string) =>
    page.evaluate(
      async ([origin, sale, token]) =>
        (await (await fetch(`${origin}/api/v1/pos/sales/${sale}`, { headers: { Authorization: 'Bearer ' + token } })).json()) as SaleBody,
      [srv.origin, id, admin.accessToken] as const,
    );

  async function sellAndPay(page: Page, product: string): Promise<string> {
    await tile(page, product).click();
    await block(page).waitFor();
    const key = 'durnam_pos_draft_' + seed.stores[0];
    let id: string | null = null;
    await expect.poll(async () => (id = await page.evaluate((k) => window.localStorage.getItem(k), key))).not.toBeNull();
    await block(page).getByRole('button', { name: 'Espèces' }).click();
    await block(page).getByRole('button', { name: 'Montant exact' }).click();
    await block(page).getByRole('button', { name: 'Enregistrer le paiement' }).click();
    await expect.poll(() => block(page).getByTitle('Raccourci : F2').innerText()).toBe('Encaisser (F2)');
    return id!;
  }

  it('sells without claiming a lost connection, keeps a sale while the server is down and uploads it when it answers', async () => {
    const page = await openTill(browser, srv, admin, seed.stores[0]);
    expect(await page.evaluate(() => navigator.onLine)).toBe(false);
    const banner = page.getByTestId('offline-banner');
    const network = page.getByTestId('sync-network').getByRole('button');
    const newSale = page.getByTestId('register').getByRole('button', { name: 'Nouvelle vente' }).first();

    // A sale checked out on the server, as on any till.
    const first = await sellAndPay(page, 'Huile végétale 5 L');
    await block(page).getByTitle('Raccourci : F2').click();
    await newSale.waitFor();
    expect((await saleOnServer(page, first)).status).toBe('paid');
    expect(await banner.count()).toBe(0);
    expect(await network.getAttribute('aria-label')).toBe('Connecté');
    expect(await page.getByText('Hors-ligne', { exact: true }).count()).toBe(0);
    await newSale.click();

    // The server stops under a paid sale: the checkout is kept on the device, and now the till says so.
    const second = await sellAndPay(page, 'Filtre à huile');
    await inside!.halt();
    inside = null;
    await block(page).getByTitle('Raccourci : F2').click();
    await page.getByTestId('register-info').getByText(/Vente enregistrée hors-ligne/).waitFor();
    expect(await queueLength(page)).toBe(1);
    await banner.waitFor();

    // It answers again: the sale goes up without anyone pressing « Synchroniser ».
    inside = await box.startServer(srv.home, srv.port, ['--test-controls']);
    await expect.poll(() => queueLength(page)).toBe(0);
    await expect.poll(() => banner.count()).toBe(0);
    const uploaded = await saleOnServer(page, second);
    expect(uploaded.status).toBe('paid');
    expect(uploaded.invoice_number).toMatch(/^FCT-\d{4}-T\d+-00001$/);
    await expect.poll(() => network.getAttribute('aria-label')).toBe('Connecté');
    await page.context().close();
  });
});
