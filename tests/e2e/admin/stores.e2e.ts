// The stores page against the real server: create, edit in place, deactivate and activate again,
// and the refusal of a store whose register is still open.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, newContext } from '../support/browser';
import {
  apiCall,
  signIn,
  startProvisionedServer,
  useSession,
  type ProvisionedServer,
  type Session,
  type StoreRecord,
} from '../support/fixtures';

describe('stores page', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;

  beforeAll(async () => {
    srv = await startProvisionedServer({ stores: ['Magasin Centre', 'Dépôt Matoto'] });
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    browser = await launchBrowser();
  }, 120_000);
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  async function openStores(session: Session = admin): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, session);
    const page = await context.newPage();
    await page.goto(srv.origin + '/stores');
    await page.getByRole('heading', { level: 4, name: /^Magasins/ }).waitFor();
    return page;
  }

  const stores = async () => (await apiCall<StoreRecord[]>(srv, 'GET', '/stores/', undefined, admin.accessToken)).body;
  const storeNamed = async (name: string) => (await stores()).find((s) => s.name === name);
  const row = (page: Page, text: string) => page.locator('tbody tr', { hasText: text });
  const alert = (page: Page, tone: 'success' | 'danger') => page.locator('.alert-' + tone);

  async function rowAction(page: Page, text: string, action: string): Promise<void> {
    await row(page, text).getByTestId('row-actions').click();
    await page.getByTestId('row-actions-menu').getByRole('menuitem', { name: action }).click();
  }

  it('creates a store, edits it in place, deactivates and activates it again', async () => {
    const page = await openStores();
    await expect.poll(() => page.getByRole('heading', { name: 'Liste des magasins (2)' }).count()).toBe(1);

    await page.getByRole('button', { name: 'Créer' }).click();
    await expect.poll(() => alert(page, 'danger').textContent()).toContain('Le nom du magasin est obligatoire.');
    expect(await stores()).toHaveLength(2);

    await page.getByLabel('Nom du magasin').fill('Kiosque Madina');
    await page.getByLabel('Ville', { exact: true }).fill('Conakry');
    await page.getByRole('button', { name: 'Créer' }).click();
    await expect.poll(() => alert(page, 'success').textContent()).toContain('Magasin « Kiosque Madina » créé.');
    expect(await page.getByLabel('Nom du magasin').inputValue()).toBe('');
    expect(await page.getByLabel('Ville', { exact: true }).inputValue()).toBe('');
    await expect.poll(() => page.getByRole('heading', { name: 'Liste des magasins (3)' }).count()).toBe(1);
    expect(await storeNamed('Kiosque Madina')).toMatchObject({ address: null, city: 'Conakry', phone: null, is_active: true });

    // The search reaches the city, which the name does not hold.
    await page.getByPlaceholder('Rechercher un magasin...').fill('conakry');
    await expect.poll(() => page.locator('tbody tr').allTextContents()).toEqual([expect.stringContaining('Kiosque Madina')]);
    await page.getByPlaceholder('Rechercher un magasin...').fill('');

    // An emptied name stays as it was; an emptied city is cleared.
    await rowAction(page, 'Kiosque Madina', 'Modifier');
    const editing = page.locator('tbody tr').filter({ has: page.getByRole('button', { name: 'Enregistrer' }) });
    await editing.getByLabel('Nom du magasin').fill('');
    await editing.getByLabel('Ville').fill('');
    await editing.getByLabel('Téléphone').fill('+224620001122');
    await editing.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => alert(page, 'success').textContent()).toContain('Magasin « Kiosque Madina » mis à jour.');
    expect(await storeNamed('Kiosque Madina')).toMatchObject({ city: null, phone: '+224620001122' });
    await expect.poll(() => row(page, 'Kiosque Madina').locator('td').nth(2).textContent()).toBe('—');

    await rowAction(page, 'Kiosque Madina', 'Désactiver');
    await expect.poll(() => alert(page, 'success').textContent()).toContain('Magasin désactivé.');
    await expect.poll(() => row(page, 'Kiosque Madina').getByText('Inactif').count()).toBe(1);
    expect((await storeNamed('Kiosque Madina'))?.is_active).toBe(false);

    await rowAction(page, 'Kiosque Madina', 'Activer');
    await expect.poll(() => alert(page, 'success').textContent()).toContain('Magasin activé.');
    await expect.poll(() => row(page, 'Kiosque Madina').getByText('Actif', { exact: true }).count()).toBe(1);
  });

  it('shows the refusal of a store whose cash session is open, and leaves it active', async () => {
    const depot = srv.stores.find((s) => s.name === 'Dépôt Matoto')!;
    const opened = await apiCall(srv, 'POST', '/pos/cash-sessions', { store_id: depot.id, opening_float: '0' }, admin.accessToken);
    expect(opened.status).toBe(201);

    const page = await openStores();
    await rowAction(page, 'Dépôt Matoto', 'Désactiver');
    await expect
      .poll(() => alert(page, 'danger').textContent())
      .toContain('Ce magasin a une session de caisse ouverte : clôturez-la avant de le désactiver.');
    expect(await alert(page, 'success').count()).toBe(0);
    expect((await storeNamed('Dépôt Matoto'))?.is_active).toBe(true);
    expect(await row(page, 'Dépôt Matoto').getByText('Actif', { exact: true }).count()).toBe(1);
  });
});
