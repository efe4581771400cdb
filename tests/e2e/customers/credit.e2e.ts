// A customer's credit account in the browser against the real server: a repayment of two ticked
// documents with one amount changed, one opened from a ?pay= link, one with nothing ticked, a
// deposit then a withdrawal, an adjustment, the ledger read after each, and a refused statement.
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { launchBrowser, newContext } from '../support/browser';
import {
  apiCall,
  seedSale,
  seedShop,
  signIn,
  startProvisionedServer,
  useSession,
  type CatalogueSeed,
  type ProvisionedServer,
  type Session,
} from '../support/fixtures';

interface Customer {
  id: string;
  credit_balance: string;
}

interface Document {
  key: string;
  outstanding: string;
}

interface Account {
  id: string;
  current_balance: string;
}

const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ').trim();
const whole = (amount: string) => amount.replace(/\.0+$/, '');

describe('customer credit account', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  let seed: CatalogueSeed;
  const pages: Page[] = [];

  beforeAll(async () => {
    srv = await startProvisionedServer();
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    seed = await seedShop(srv, admin.accessToken);
    browser = await launchBrowser();
  }, 180_000);
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((p) => p.context().close()));
  });
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  let phones = 0;
  async function customer(name: string): Promise<Customer> {
    const phone = '+2246206' + String(++phones).padStart(5, '0');
    const reply = await apiCall<Customer>(srv, 'POST', '/customers/', { full_name: name, phone }, admin.accessToken);
    expect(reply.status).toBe(201);
    return reply.body;
  }
  // A sale of `soaps` soaps (2 375 GNF each, its brand's promotion taken off) on the customer's
  // account; answers its key.
  async function creditSale(c: Customer, soaps: number): Promise<string> {
    const sale = await seedSale(srv, admin.accessToken, {
      lines: [{ variantId: seed.variants.soap, quantity: soaps }],
      method: 'credit',
      customerId: c.id,
    });
    return 'sale:' + sale.id;
  }
  const get = async <T,>(path: string) => (await apiCall<T>(srv, 'GET', path, undefined, admin.accessToken)).body;
  const balance = async (c: Customer) => whole((await get<Customer>(`/customers/${c.id}`)).credit_balance);
  const outstanding = async (c: Customer) =>
    Object.fromEntries((await get<Document[]>(`/customers/${c.id}/settlement`)).map((d) => [d.key, whole(d.outstanding)]));
  const cash = async () => whole((await get<Account[]>('/treasury/accounts')).find((a) => a.id === seed.accounts.cash)!.current_balance);

  async function openFile(c: Customer, query = ''): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, admin);
    const page = await context.newPage();
    pages.push(page);
    await page.goto(srv.origin + '/customers/' + c.id + query);
    await page.getByRole('tab', { name: 'Profil' }).waitFor();
    return page;
  }

  const success = (page: Page) => page.locator('.alert-success');
  const repaymentCard = (page: Page) => page.locator('.card', { hasText: 'Encaisser un remboursement' });
  // The ledger as [type, amount, balance] per row, newest first.
  async function ledger(page: Page): Promise<string[][]> {
    const rows = page.getByTestId('credit-ledger').locator('tbody tr');
    const out: string[][] = [];
    for (const row of await rows.all()) {
      const cells = await row.locator('td').allTextContents();
      out.push([nbsp(cells[1]), nbsp(cells[3]), nbsp(cells[4])]);
    }
    return out;
  }

  it('records a repayment of two ticked documents with one amount changed, through the till', async () => {
    const c = await customer('Quincaillerie Barry');
    const a = await creditSale(c, 4); // 9 500
    const b = await creditSale(c, 2); // 4 750
    const d = await creditSale(c, 8); // 19 000
    const till = await cash();
    const page = await openFile(c);
    const card = repaymentCard(page);
    await card.getByTestId('invoices-to-pay').waitFor();
    expect(await card.getByTestId('invoices-to-pay').getByRole('checkbox').count()).toBe(3);
    expect(await blockingViolations(page)).toEqual([]);

    await page.locator(`[id="pay-${a}"]`).check();
    await page.locator(`[id="pay-${b}"]`).check();
    await expect.poll(async () => nbsp(await page.locator('#ra').inputValue())).toBe('14 250');
    await card.getByLabel(/^Montant pour /).first().fill('6000');
    await expect.poll(async () => nbsp(await page.locator('#ra').inputValue())).toBe('10 750');
    // Below the ticks: the red line and no way to send.
    await page.locator('#ra').fill('9000');
    await expect.poll(async () => nbsp(await card.getByTestId('allocation-line').textContent())).toContain('est inférieur aux factures cochées');
    expect(await card.getByRole('button', { name: 'Enregistrer' }).isDisabled()).toBe(true);
    await page.locator('#ra').fill('12000');
    await expect.poll(async () => nbsp(await card.getByTestId('allocation-line').textContent())).toBe(
      'Affecté : 10 750 GNF · Non affecté (pool général) : 1 250 GNF',
    );
    await page.locator('#racc').selectOption({ label: 'Caisse principale' });
    await page.locator('#rn').fill('Versement Alpha');
    await card.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => success(page).textContent()).toContain('Remboursement enregistré.');

    expect(await outstanding(c)).toEqual({ [a]: '3500', [b]: '0', [d]: '19000' });
    expect(await balance(c)).toBe('21250');
    expect(Number(await cash()) - Number(till)).toBe(12000);
    // The form starts again, the ledger shows the repayment and the documents' remaining amounts.
    await expect.poll(() => page.locator('#ra').inputValue()).toBe('');
    await expect.poll(() => ledger(page)).toEqual([
      ['Remboursement', '12 000 GNF', '21 250 GNF'],
      ['Achat / livraison à crédit', '19 000 GNF', '33 250 GNF'],
      ['Achat / livraison à crédit', '4 750 GNF', '14 250 GNF'],
      ['Achat / livraison à crédit', '9 500 GNF', '9 500 GNF'],
    ]);
    const dueColumn = await page.getByTestId('credit-ledger').locator('tbody tr td:last-child').allTextContents();
    expect(dueColumn.map(nbsp)).toEqual(['—', '19 000 GNF', 'Soldée', '3 500 GNF']);
  });

  it('ticks the document a ?pay= link names, and spreads a repayment with nothing ticked', async () => {
    const c = await customer('Boutique Diallo');
    const a = await creditSale(c, 4); // 9 500
    const b = await creditSale(c, 2); // 4 750
    const page = await openFile(c, '?pay=' + b);
    await expect.poll(() => page.locator(`[id="pay-${b}"]`).isChecked()).toBe(true);
    expect(await page.locator(`[id="pay-${a}"]`).isChecked()).toBe(false);
    expect(nbsp(await page.locator('#ra').inputValue())).toBe('4 750');
    await repaymentCard(page).getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => success(page).textContent()).toContain('Remboursement enregistré.');
    expect(await outstanding(c)).toEqual({ [a]: '9500', [b]: '0' });
    // The parameter stays, the pre-ticking does not come back.
    expect(page.url()).toContain('?pay=');
    await expect.poll(() => page.locator(`[id="pay-${a}"]`).isChecked()).toBe(false);

    // Nothing ticked: the server settles the oldest first; above the debt the customer is in credit.
    await page.locator('#ra').fill('12000');
    await repaymentCard(page).getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(async () => (await ledger(page))[0]).toEqual(['Remboursement', '12 000 GNF', '-2 500 GNF']);
    expect(await outstanding(c)).toEqual({ [a]: '0', [b]: '0' });
    // A customer who owes nothing has no repayment card.
    expect(await repaymentCard(page).count()).toBe(0);
  });

  it('takes a deposit then a withdrawal capped at the credit held, and an adjustment', async () => {
    const c = await customer('Mariama Sow');
    const till = await cash();
    const page = await openFile(c);
    await page.getByRole('tab', { name: 'Crédit & chantiers' }).click();
    const card = page.locator('.card', { hasText: 'Acompte / Avoir' });
    await card.getByLabel('Montant (GNF)').fill('30000');
    await card.getByLabel('Compte de trésorerie').selectOption({ label: 'Caisse principale' });
    await card.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => success(page).textContent()).toContain('Acompte enregistré.');
    await expect.poll(async () => nbsp(await card.textContent())).toContain('Avoir courant : 30 000 GNF');
    expect(await blockingViolations(page)).toEqual([]);

    await card.getByLabel('Opération').selectOption('withdrawal');
    await card.getByLabel('Montant (GNF)').fill('40000');
    await card.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => page.locator('.alert-danger').textContent()).toContain("Le retrait dépasse l'avoir du client.");
    expect(nbsp(await card.getByLabel('Montant (GNF)').inputValue())).toBe('40 000');
    await card.getByLabel('Montant (GNF)').fill('10000');
    await card.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => success(page).textContent()).toContain('Retrait enregistré.');
    await expect.poll(async () => nbsp(await card.textContent())).toContain('Avoir courant : 20 000 GNF');
    expect(Number(await cash()) - Number(till)).toBe(20000);

    const adjust = page.locator('.card', { hasText: 'Ajustement manuel du solde' });
    const send = adjust.getByRole('button', { name: "Enregistrer l'ajustement" });
    await page.locator('#adj-delta').fill('-0');
    await page.locator('#adj-note').fill('Reprise');
    expect(await send.isDisabled()).toBe(true);
    await page.locator('#adj-delta').fill('-15000');
    await page.locator('#adj-note').fill('  Facture oubliée  ');
    expect(await blockingViolations(page)).toEqual([]);
    await send.click();
    await expect.poll(() => success(page).textContent()).toContain('Ajustement enregistré.');
    expect(await balance(c)).toBe('-35000');
    const last = (await get<{ note: string }[]>(`/customers/${c.id}/entries`))[0];
    expect(last.note).toBe('Facture oubliée');

    await page.getByRole('tab', { name: 'Profil' }).click();
    await expect.poll(() => ledger(page)).toEqual([
      ['Ajustement', '-15 000 GNF', '-35 000 GNF'],
      ["Retrait d'avoir", '−10 000 GNF', '-20 000 GNF'],
      ['Acompte versé', '30 000 GNF', '-30 000 GNF'],
    ]);

    // A statement the server refuses is never handed to the viewer.
    await page.route('**/statement.pdf', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: '{}' }));
    await page.getByRole('button', { name: 'Relevé PDF' }).click();
    await expect.poll(() => page.locator('.alert-danger').textContent()).toContain("Impossible d'ouvrir le document.");
  });
});
