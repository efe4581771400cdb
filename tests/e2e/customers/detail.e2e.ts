// A customer's file against the real server: the profile of a retail and of a professional customer,
// an edit refused then taken, sub-accounts with their opening balances and ceilings, the duplicate
// after a failed opening balance, the refusals a cashier meets, and an unknown customer.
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
  full_name: string;
  phone: string;
  discount_rate: string;
  credit_limit: string;
  credit_balance: string;
  payment_terms_days: number;
}

interface Project {
  id: string;
  name: string;
  credit_balance: string;
  credit_limit: string;
}

interface Entry {
  entry_type: string;
  note: string | null;
  amount: string;
}

const REFUSED = 'Action réservée aux responsables.';
const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ').trim();
// Amounts compared as the server's decimal text says them, whatever its number of decimals.
const whole = (amount: string) => amount.replace(/\.0+$/, '');

describe('customer file', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  let cashier: Session;
  const pages: Page[] = [];

  beforeAll(async () => {
    srv = await startProvisionedServer();
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    const account = await createUser(srv, admin.accessToken, { role: 'cashier', storeId: srv.stores[0].id });
    cashier = await signIn(srv, account.phone, account.password);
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
  async function create(body: Record<string, unknown>): Promise<Customer> {
    const phone = '+2246205' + String(++phones).padStart(5, '0');
    const reply = await apiCall<Customer>(srv, 'POST', '/customers/', { phone, ...body }, admin.accessToken);
    expect(reply.status).toBe(201);
    return reply.body;
  }
  const record = async (id: string) => (await apiCall<Customer>(srv, 'GET', `/customers/${id}`, undefined, admin.accessToken)).body;
  const projects = async (id: string) =>
    (await apiCall<Project[]>(srv, 'GET', `/customers/${id}/projects`, undefined, admin.accessToken)).body;
  const entries = async (id: string) => (await apiCall<Entry[]>(srv, 'GET', `/customers/${id}/entries`, undefined, admin.accessToken)).body;

  async function openFile(id: string, session: Session = admin): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, session);
    const page = await context.newPage();
    pages.push(page);
    await page.goto(srv.origin + '/customers/' + id);
    await page.getByRole('tab', { name: 'Profil' }).waitFor();
    return page;
  }

  // The profile table as label → value.
  async function profile(page: Page): Promise<Record<string, string>> {
    const rows = page.locator('.card', { hasText: 'Fiche client' }).locator('tbody tr');
    const out: Record<string, string> = {};
    for (const row of await rows.all()) out[nbsp(await row.locator('th').textContent())] = nbsp(await row.locator('td').textContent());
    return out;
  }

  const alert = (page: Page, tone: 'success' | 'danger') => page.locator('.alert-' + tone);
  const projectsCard = (page: Page) => page.locator('.card', { hasText: 'Chantiers / sous-comptes' });
  const projectRow = (page: Page, name: string) => projectsCard(page).locator('tbody tr', { hasText: name });

  it('shows a retail customer without the professional rows, and no order-invoices card without invoices', async () => {
    const c = await create({
      full_name: 'Mariama Bah',
      email: 'mariama@exemple.gn',
      address: 'Kipé, Ratoma',
      // Held by the record, never shown for a retail customer.
      contact_name: 'Sa sœur',
      discount_rate: '5',
    });
    const page = await openFile(c.id);
    await page.getByRole('heading', { level: 4, name: 'Mariama Bah' }).waitFor();
    await expect.poll(() => profile(page)).toEqual({
      Téléphone: c.phone,
      Email: 'mariama@exemple.gn',
      Segment: 'Boutique (particulier)',
      Adresse: 'Kipé, Ratoma',
      'Plafond crédit': '0 GNF',
      'Délai de paiement': '—',
      Encours: '0 GNF',
      'Crédit disponible': 'Illimité',
      Statut: 'Actif',
    });
    const loyalty = await apiCall(srv, 'GET', `/loyalty/customers/${c.id}`, undefined, admin.accessToken);
    const tabs = ['Profil', 'Crédit & chantiers', ...(loyalty.status === 200 ? ['Fidélité'] : [])];
    expect(await page.getByRole('tab').allTextContents()).toEqual(tabs);
    expect(await page.getByText('Factures et avoirs de commande').count()).toBe(0);
    expect(await blockingViolations(page)).toEqual([]);

    await page.getByRole('tab', { name: 'Crédit & chantiers' }).click();
    await projectsCard(page).getByRole('heading', { name: 'Chantiers / sous-comptes (0)' }).waitFor();
    expect(await blockingViolations(page)).toEqual([]);
  });

  it('shows a professional customer, refuses a bad edit with the form kept, then saves one', async () => {
    const c = await create({
      full_name: 'Quincaillerie Diallo',
      customer_type: 'b2b',
      contact_name: 'Fanta Diallo',
      discount_rate: '12.5',
      credit_limit: '300000',
      payment_terms_days: 30,
    });
    const page = await openFile(c.id);
    await expect.poll(() => profile(page)).toMatchObject({
      Segment: 'Grossiste / professionnel',
      Interlocuteur: 'Fanta Diallo',
      'Remise auto': '12.5 %',
      'Plafond crédit': '300 000 GNF',
      'Délai de paiement': '30 jours',
      'Crédit disponible': '300 000 GNF',
    });
    expect(Object.keys(await profile(page))).not.toContain('Boutique recrutée par');

    const card = page.locator('.card', { hasText: 'Fiche client' });
    await card.getByRole('button', { name: 'Modifier' }).click();
    // The ceiling comes into its input as typed, not with the reply's decimals.
    expect(nbsp(await card.getByLabel('Plafond de crédit (GNF)').inputValue())).toBe('300 000');
    await card.getByText(/^Double la prime de distribution/).waitFor();
    expect(await blockingViolations(page)).toEqual([]);

    await card.getByLabel('Remise auto (%)').fill('100.5');
    await card.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => alert(page, 'danger').count()).toBe(1);
    expect(nbsp(await alert(page, 'danger').textContent())).not.toBe('');
    expect(await card.getByLabel('Remise auto (%)').inputValue()).toBe('100.5');
    expect((await record(c.id)).discount_rate).toBe('12.5');

    await card.getByLabel('Remise auto (%)').fill('15');
    await card.getByLabel('Téléphone').fill('  +224628887766 ');
    await card.getByLabel('Délai de paiement (jours)').fill('45');
    await card.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => alert(page, 'success').textContent()).toContain('Fiche client mise à jour.');
    expect(await alert(page, 'danger').count()).toBe(0);
    await expect.poll(() => profile(page)).toMatchObject({ Téléphone: '+224628887766', 'Remise auto': '15 %', 'Délai de paiement': '45 jours' });
    expect(await record(c.id)).toMatchObject({ phone: '+224628887766', discount_rate: '15', payment_terms_days: 45 });
    expect(whole((await record(c.id)).credit_limit)).toBe('300000');

    // The help names the company's own factor.
    const set = await apiCall(srv, 'PATCH', '/tenant/profile', { distribution_recruiter_multiplier: '3' }, admin.accessToken);
    expect(set.status).toBeLessThan(300);
    const again = await openFile(c.id);
    const form = again.locator('.card', { hasText: 'Fiche client' });
    await form.getByRole('button', { name: 'Modifier' }).click();
    await form.getByText(/^Multiplie par 3 la prime de distribution/).waitFor();
  });

  it('creates a sub-account with its opening balance, adds another, sets and removes its ceiling', async () => {
    const c = await create({ full_name: 'Entreprise Bâtir', customer_type: 'b2b' });
    const page = await openFile(c.id);
    await page.getByRole('tab', { name: 'Crédit & chantiers' }).click();
    const card = projectsCard(page);
    await card.getByLabel('Nom du chantier').fill('Villa Kipé');
    await card.getByLabel('Réf.').fill('K-12');
    await card.getByLabel('Solde actuel', { exact: true }).fill('500000');
    await card.getByLabel('Plafond', { exact: true }).fill('1000000');
    await card.getByRole('button', { name: '+' }).click();
    await expect.poll(() => alert(page, 'success').textContent()).toContain('Chantier créé.');
    await card.getByRole('heading', { name: 'Chantiers / sous-comptes (1)' }).waitFor();
    const cells = async () => (await projectRow(page, 'Villa Kipé').first().locator('td').allTextContents()).map(nbsp);
    await expect.poll(cells).toEqual(['Villa Kipé · K-12', '500 000 GNF', '1 000 000 GNF', '']);
    expect(await card.getByLabel('Nom du chantier').inputValue()).toBe('');
    expect(await card.getByLabel('Solde actuel', { exact: true }).inputValue()).toBe('0');
    expect(await entries(c.id)).toEqual([
      expect.objectContaining({ entry_type: 'adjustment', note: "Solde d'ouverture chantier « Villa Kipé » (reprise)" }),
    ]);
    expect(whole((await entries(c.id))[0].amount)).toBe('500000');

    // A second opening balance adds up with the first.
    const row = projectRow(page, 'Villa Kipé').first();
    await row.getByRole('button', { name: "Solde d'ouverture" }).click();
    const save = card.getByRole('button', { name: 'Enregistrer' });
    expect(await save.isDisabled()).toBe(true);
    await card.getByLabel('Solde actuel (GNF)').fill('100000');
    await save.click();
    await expect.poll(() => alert(page, 'success').textContent()).toContain("Solde d'ouverture du chantier enregistré.");
    await expect.poll(async () => (await cells())[1]).toBe('600 000 GNF');
    // The form closes once the list is in again, which a loaded machine may draw a frame later.
    await expect.poll(() => card.getByLabel('Solde actuel (GNF)').count()).toBe(0);

    await row.getByRole('button', { name: 'Modifier le plafond' }).click();
    expect(nbsp(await card.getByLabel('Plafond (GNF)').inputValue())).toBe('1 000 000');
    await card.getByLabel('Plafond (GNF)').fill('300000');
    await card.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => alert(page, 'success').textContent()).toContain('Plafond du chantier mis à jour.');
    await expect.poll(async () => (await cells())[2]).toBe('300 000 GNF');
    await row.getByRole('button', { name: 'Modifier le plafond' }).click();
    await card.getByLabel('Plafond (GNF)').fill('450000');
    await card.getByRole('button', { name: 'Retirer le plafond' }).click();
    await expect.poll(async () => (await cells())[2]).toBe('—');
    expect(whole((await projects(c.id))[0].credit_limit)).toBe('0');

    // The customer's balance holds the sub-account's.
    await page.getByRole('tab', { name: 'Profil' }).click();
    await expect.poll(async () => (await profile(page)).Encours).toBe('600 000 GNF');

    // The same name, whatever its case and blanks, is refused and the form keeps it.
    await page.getByRole('tab', { name: 'Crédit & chantiers' }).click();
    await card.getByLabel('Nom du chantier').fill('  villa KIPÉ ');
    await card.getByRole('button', { name: '+' }).click();
    await expect.poll(() => alert(page, 'danger').textContent()).toContain('Ce chantier existe déjà.');
    expect(await card.getByLabel('Nom du chantier').inputValue()).toBe('  villa KIPÉ ');
    expect(await projects(c.id)).toHaveLength(1);
  });

  it('shows a cashier the refusals of money corrections, keeps the form, and lets the phone be corrected', async () => {
    const c = await create({ full_name: 'Boutique Sylla', customer_type: 'b2b', credit_limit: '200000' });
    const page = await openFile(c.id, cashier);
    const profileCard = page.locator('.card', { hasText: 'Fiche client' });
    await profileCard.getByRole('button', { name: 'Modifier' }).click();
    await profileCard.getByLabel('Plafond de crédit (GNF)').fill('900000');
    await profileCard.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => alert(page, 'danger').textContent()).toContain(REFUSED);
    expect(whole((await record(c.id)).credit_limit)).toBe('200000');
    await profileCard.getByLabel('Plafond de crédit (GNF)').fill('200000');
    await profileCard.getByLabel('Téléphone').fill('+224629990000');
    await profileCard.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => alert(page, 'success').textContent()).toContain('Fiche client mise à jour.');
    expect((await record(c.id)).phone).toBe('+224629990000');

    // The sub-account is made, its opening balance refused: the list shows it, the form keeps its values.
    await page.getByRole('tab', { name: 'Crédit & chantiers' }).click();
    const card = projectsCard(page);
    await card.getByLabel('Nom du chantier').fill('Entrepôt Matoto');
    await card.getByLabel('Solde actuel', { exact: true }).fill('250000');
    await card.getByRole('button', { name: '+' }).click();
    await expect.poll(() => alert(page, 'danger').textContent()).toContain(REFUSED);
    await card.getByRole('heading', { name: 'Chantiers / sous-comptes (1)' }).waitFor();
    expect(await projectRow(page, 'Entrepôt Matoto').count()).toBe(1);
    expect(await card.getByLabel('Nom du chantier').inputValue()).toBe('Entrepôt Matoto');
    expect(nbsp(await card.getByLabel('Solde actuel', { exact: true }).inputValue())).toBe('250 000');
    expect(await alert(page, 'danger').textContent()).toContain(REFUSED);
    expect(whole((await projects(c.id))[0].credit_balance)).toBe('0');

    // "+" again does not make it twice.
    await card.getByRole('button', { name: '+' }).click();
    await expect.poll(() => alert(page, 'danger').textContent()).toContain('Ce chantier existe déjà.');
    expect(await projects(c.id)).toHaveLength(1);

    await projectRow(page, 'Entrepôt Matoto').getByRole('button', { name: 'Modifier le plafond' }).click();
    await card.getByLabel('Plafond (GNF)').fill('300000');
    await card.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => alert(page, 'danger').textContent()).toContain(REFUSED);
    expect(nbsp(await card.getByLabel('Plafond (GNF)').inputValue())).toBe('300 000');
    expect(whole((await projects(c.id))[0].credit_limit)).toBe('0');
    expect(await entries(c.id)).toEqual([]);
  });

  it('shows an unknown customer as an error with a way back', async () => {
    const context = await newContext(browser, srv);
    await useSession(context, admin);
    const page = await context.newPage();
    pages.push(page);
    await page.goto(srv.origin + '/customers/999999');
    const box = page.locator('.alert-danger');
    await expect.poll(() => box.textContent()).toContain('Client introuvable.');
    expect(await box.locator('.btn-close').count()).toBe(0);
    expect(await page.getByRole('heading', { level: 4 }).textContent()).toContain('Client');
    expect(await blockingViolations(page)).toEqual([]);
    await page.getByRole('link', { name: 'Retour' }).click();
    await page.waitForURL('**/customers');
    await page.getByPlaceholder('Rechercher un client...').waitFor();
  });
});
