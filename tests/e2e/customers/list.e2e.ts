// The customers list against the real server: a customer made from the dialog (the browser's
// checks first), the segment filter and the search, the debtors, the codes, and a failed reload
// that keeps the rows.
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { launchBrowser, newContext } from '../support/browser';
import {
  apiCall,
  createUser,
  signIn,
  startProvisionedServer,
  useSession,
  type ProvisionedServer,
  type Session,
} from '../support/fixtures';

interface Customer {
  id: string;
  code: string | null;
  full_name: string;
  contact_name: string | null;
  phone: string;
  email: string | null;
  customer_type: string;
  discount_rate: string;
  credit_limit: string;
  payment_terms_days: number;
}

const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ');

describe('customers list', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  const pages: Page[] = [];

  beforeAll(async () => {
    srv = await startProvisionedServer();
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    browser = await launchBrowser();
  }, 120_000);
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((p) => p.context().close()));
  });
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  const customers = async () => (await apiCall<Customer[]>(srv, 'GET', '/customers/', undefined, admin.accessToken)).body;

  async function create(body: Record<string, unknown>): Promise<Customer> {
    const reply = await apiCall<Customer>(srv, 'POST', '/customers/', body, admin.accessToken);
    expect(reply.status).toBe(201);
    return reply.body;
  }

  async function openList(session: Session = admin): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, session);
    const page = await context.newPage();
    pages.push(page);
    await page.goto(srv.origin + '/customers');
    await page.getByRole('heading', { level: 4, name: /^Clients/ }).waitFor();
    return page;
  }

  const title = (page: Page) => page.locator('.data-table .card-title').textContent();
  const rowTexts = (page: Page) => page.locator('.data-table tbody tr').allTextContents();
  const alert = (page: Page, tone: 'success' | 'danger') => page.locator('.alert-' + tone);

  it('creates a customer from the dialog once the browser lets the form through', async () => {
    const page = await openList();
    await expect.poll(() => page.getByText('Aucun client.').count()).toBe(1);
    const posts: string[] = [];
    page.on('request', (r) => {
      if (r.method() === 'POST' && r.url().endsWith('/api/v1/customers/')) posts.push(r.url());
    });

    await page.getByRole('button', { name: 'Nouveau client' }).click();
    const dialog = page.getByRole('dialog', { name: 'Nouveau client' });
    await dialog.waitFor();
    // The page's button now reads "Fermer".
    expect(await page.locator('.data-table .card-header button', { hasText: 'Fermer' }).count()).toBe(1);
    expect(await blockingViolations(page)).toEqual([]);

    // Each of these stops the form in the browser: nothing reaches the server.
    const submit = dialog.getByRole('button', { name: 'Créer le client' });
    const invalid = (id: string) => page.locator('#' + id).evaluate((el) => (el as HTMLInputElement).matches(':invalid'));
    await submit.click();
    expect(await invalid('fn')).toBe(true);
    await dialog.getByLabel('Nom complet').fill('Quincaillerie Sow');
    await dialog.getByLabel('Téléphone').fill('+224622334455');
    await dialog.getByLabel('Email').fill('pas-une-adresse');
    await submit.click();
    expect(await invalid('em')).toBe(true);
    await dialog.getByLabel('Email').fill('sow@quinca.gn');
    await dialog.getByLabel('Délai de paiement (jours)').fill('400');
    await submit.click();
    expect(await invalid('pt')).toBe(true);
    await dialog.getByLabel('Délai de paiement (jours)').fill('30');
    await dialog.getByLabel('Type de client').selectOption('b2b');
    await dialog.getByLabel('Remise automatique (%)').fill('10.25');
    await submit.click();
    expect(await invalid('dr')).toBe(true);
    expect(posts).toEqual([]);

    await dialog.getByLabel('Remise automatique (%)').fill('10');
    await dialog.getByLabel('Interlocuteur').fill('Moussa Sow');
    await dialog.getByLabel('Plafond de crédit (GNF)').fill('500000');
    await submit.click();
    await expect.poll(() => alert(page, 'success').textContent()).toContain('Client "Quincaillerie Sow" créé.');
    expect(await dialog.count()).toBe(0);
    expect(posts).toHaveLength(1);
    expect(await customers()).toEqual([
      expect.objectContaining({
        full_name: 'Quincaillerie Sow',
        contact_name: 'Moussa Sow',
        email: 'sow@quinca.gn',
        customer_type: 'b2b',
        discount_rate: '10',
        payment_terms_days: 30,
      }),
    ]);
    // The success shows as soon as the creation answers; the list's reload follows it.
    await expect.poll(async () => nbsp((await rowTexts(page))[0] ?? '')).toContain('Grossiste \u221210%');
    const [row] = await rowTexts(page);
    expect(nbsp(row)).toContain('Contact : Moussa Sow');
    expect(nbsp(row)).toContain('30 j');
    expect(nbsp(row)).toContain('500 000 GNF');
    expect(await title(page)).toBe('Clients (1)');

    // The dialog opens empty again, on a retail customer.
    await page.getByRole('button', { name: 'Nouveau client' }).click();
    expect(await dialog.getByLabel('Nom complet').inputValue()).toBe('');
    expect(await dialog.getByLabel('Type de client').inputValue()).toBe('retail');
    expect(await dialog.getByLabel('Interlocuteur').count()).toBe(0);
    // "Annuler" keeps what was typed for the next opening.
    await dialog.getByLabel('Nom complet').fill('Mariama');
    await dialog.getByRole('button', { name: 'Annuler' }).click();
    await page.getByRole('button', { name: 'Nouveau client' }).click();
    expect(await dialog.getByLabel('Nom complet').inputValue()).toBe('Mariama');
  });

  it('filters by segment and debt, hands out codes, and keeps its rows when a reload fails', async () => {
    const already = (await customers()).length;
    const retail = await create({ full_name: 'Mariama Bah', phone: '+224620101010' });
    const wholesale = await create({ full_name: 'Dépôt Camara', phone: '+224620202020', customer_type: 'b2b', contact_name: 'Ibrahima' });
    await create({ full_name: 'Grossiste Touré', phone: '+224620303030', customer_type: 'b2b', discount_rate: '0' });
    for (const [c, amount] of [
      [retail, '1500'],
      [wholesale, '250000'],
    ] as const) {
      const owed = await apiCall(srv, 'POST', `/customers/${c.id}/opening-balance`, { amount }, admin.accessToken);
      expect(owed.status).toBeLessThan(300);
    }
    const total = already + 3;

    const page = await openList();
    await expect.poll(() => title(page)).toBe(`Clients (${total})`);
    expect(await blockingViolations(page)).toEqual([]);

    await page.getByLabel('Segment').selectOption('b2b');
    await expect.poll(() => title(page)).toBe(`Clients (${total - 1})`);
    expect((await rowTexts(page)).some((t) => t.includes('Mariama Bah'))).toBe(false);
    // "Grossiste" alone for a customer without discount.
    const toure = page.locator('.data-table tbody tr', { hasText: 'Grossiste Touré' });
    expect(await toure.locator('.badge.bg-info-subtle').textContent()).toBe('Grossiste');

    // The search reaches the contact; the count stays that of the segment.
    await page.getByPlaceholder('Rechercher un client...').fill('ibrahima');
    await expect.poll(() => rowTexts(page)).toEqual([expect.stringContaining('Dépôt Camara')]);
    expect(await title(page)).toBe(`Clients (${total - 1})`);

    await page.getByLabel('Débiteurs seulement').check();
    await expect.poll(() => title(page)).toBe('Débiteurs (1)');
    await page.getByPlaceholder('Rechercher un client...').fill('');
    await page.getByLabel('Segment').selectOption('all');
    await expect.poll(() => title(page)).toBe('Débiteurs (2)');
    // Largest debt first; what is owed in red.
    const rows = await rowTexts(page);
    expect(rows[0]).toContain('Dépôt Camara');
    expect(rows[1]).toContain('Mariama Bah');
    expect(await page.locator('.data-table tbody tr').first().locator('.text-danger').count()).toBe(1);

    // A failed reload says so and keeps the debtors it had.
    // The list, whatever its query (the screen asks for its short form).
    const list = /\/api\/v1\/customers\/(\?.*)?$/;
    await page.route(list, (route) => route.abort());
    await page.getByLabel('Débiteurs seulement').uncheck();
    await expect.poll(() => alert(page, 'danger').textContent()).toContain('Serveur inaccessible');
    expect(await title(page)).toBe('Clients (2)');
    await page.unroute(list);

    await page.getByRole('button', { name: 'Codes' }).click();
    await expect.poll(async () => (await customers()).every((c) => /^CL-\d{5}$/.test(c.code ?? ''))).toBe(true);
    // The list is read again with the switch as it stands.
    await expect.poll(() => title(page)).toBe(`Clients (${total})`);
    const codes = await page.locator('.data-table tbody tr td:first-child').allTextContents();
    expect(codes.every((c) => /^CL-\d{5}$/.test(c))).toBe(true);

    await page.locator('.data-table tbody tr', { hasText: 'Dépôt Camara' }).click();
    await page.waitForURL(`**/customers/${wholesale.id}`);
    await page.getByRole('heading', { level: 4, name: 'Dépôt Camara' }).waitFor();
  });

  it('shows a cashier the refusal of the codes, and hands out none', async () => {
    const account = await createUser(srv, admin.accessToken, { role: 'cashier', storeId: srv.stores[0].id });
    const cashier = await signIn(srv, account.phone, account.password);
    await create({ full_name: 'Sans Code', phone: '+224620404040' });
    const page = await openList(cashier);
    await expect.poll(() => rowTexts(page)).toContainEqual(expect.stringContaining('Sans Code'));
    await page.getByRole('button', { name: 'Codes' }).click();
    await expect.poll(() => alert(page, 'danger').textContent()).toContain('Action réservée aux responsables.');
    expect((await customers()).find((c) => c.full_name === 'Sans Code')?.code).toBeNull();
    expect(await page.getByRole('button', { name: 'Codes' }).isDisabled()).toBe(false);
  });

  // The server keeps the packed replies it sent: asked again, each must show the last write.
  it('sends the list, the debtors and a ledger packed as a browser asks, none older than the last write', async () => {
    const packed = async <T>(path: string): Promise<T> => {
      const reply = await fetch(`${srv.origin}/api/v1${path}`, {
        headers: { Authorization: 'Bearer ' + admin.accessToken, 'Accept-Encoding': 'br', Connection: 'close' },
      });
      expect([path, reply.status, reply.headers.get('content-encoding')]).toEqual([path, 200, 'br']);
      return (await reply.json()) as T;
    };
    const adjust = async (id: string, delta: string, note: string) =>
      expect((await apiCall(srv, 'POST', `/customers/${id}/adjustments`, { delta, note }, admin.accessToken)).status).toBe(201);
    // Enough of them for replies that are packed, and so kept.
    const made: Customer[] = [];
    for (let i = 0; i < 30; i++) made.push(await create({ full_name: `Gardé ${String(i).padStart(2, '0')}`, phone: '+22465' + String(i).padStart(7, '0') }));
    for (const c of made.slice(0, 16)) await adjust(c.id, '500', 'Reprise');
    const one = made[3];
    const row = async (path: string) => (await packed<(Customer & { credit_balance: string })[]>(path)).find((c) => c.id === one.id);
    const notes = async () => (await packed<{ note: string | null }[]>(`/customers/${one.id}/entries`)).map((e) => e.note);
    for (let i = 0; i < 40; i++) await adjust(one.id, '1', 'Ligne ' + i);

    for (let round = 0; round < 2; round++) {
      expect((await row('/customers/'))?.full_name).toBe('Gardé 03');
      expect((await row('/customers/debtors'))?.credit_balance).toBe('540.00');
      expect((await notes()).slice(0, 2)).toEqual(['Ligne 39', 'Ligne 38']);
    }
    expect((await apiCall(srv, 'PATCH', `/customers/${one.id}`, { full_name: 'Gardé renommé' }, admin.accessToken)).status).toBe(200);
    expect((await row('/customers/'))?.full_name).toBe('Gardé renommé');
    await adjust(one.id, '-540', 'Soldé');
    expect(await row('/customers/debtors')).toBeUndefined();
    expect((await row('/customers/'))?.credit_balance).toBe('0.00');
    expect((await notes()).slice(0, 2)).toEqual(['Soldé', 'Ligne 39']);
  });
});
