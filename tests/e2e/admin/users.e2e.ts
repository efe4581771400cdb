// The users screen against the real server: creating accounts, adjusting permissions, ranks that
// hide what a manager may not touch, and the temporary password shown once.
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { sideMenuLines } from '../frame/helpers';
import { launchBrowser, newContext } from '../support/browser';
import {
  apiCall,
  signIn,
  startProvisionedServer,
  useSession,
  type ProvisionedServer,
  type Session,
} from '../support/fixtures';

interface Listed {
  id: string;
  full_name: string;
  phone: string;
  role: string;
  store_id: string | null;
  is_active: boolean;
}

interface Permissions {
  catalog: Record<string, string>;
  role_defaults: string[];
  effective: string[];
}

// Whole flows through several dialogs: on a loaded machine one takes well over the default minute.
const FLOW = 240_000;

describe('users page', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  const pages: Page[] = [];

  beforeAll(async () => {
    srv = await startProvisionedServer({ stores: ['Magasin Centre', 'Dépôt Matoto'] });
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    browser = await launchBrowser();
  }, FLOW);
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((p) => p.context().close()));
  });
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  async function usersPage(session: Session): Promise<Page> {
    const context = await newContext(browser, srv);
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: srv.origin });
    await useSession(context, session);
    const page = await context.newPage();
    pages.push(page);
    await page.goto(srv.origin + '/users');
    await expect.poll(() => page.getByRole('heading', { name: /^Utilisateurs & accès \(\d+\)/ }).count()).toBe(1);
    return page;
  }

  async function listed(phone: string): Promise<Listed | undefined> {
    const list = await apiCall<Listed[]>(srv, 'GET', '/auth/users', undefined, admin.accessToken);
    return list.body.find((u) => u.phone === phone);
  }

  const row = (page: Page, name: string) => page.locator('tbody tr', { hasText: name });
  const alert = (page: Page, tone: 'danger' | 'success') => page.locator('.alert-' + tone);

  // The rows are there once the list has loaded; a menu that a late layout change closed is opened again.
  async function openMenu(page: Page, name: string) {
    const target = row(page, name);
    await target.waitFor();
    const menu = page.getByTestId('row-actions-menu');
    await expect
      .poll(async () => {
        if ((await menu.count()) === 0) await target.getByTestId('row-actions').click();
        return menu.isVisible();
      })
      .toBe(true);
    return menu;
  }

  async function rowMenu(page: Page, name: string): Promise<string[]> {
    await row(page, name).waitFor();
    if ((await row(page, name).getByTestId('row-actions').count()) === 0) return [];
    const entries = await (await openMenu(page, name)).getByRole('menuitem').allInnerTexts();
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByTestId('row-actions-menu').count()).toBe(0);
    return entries.map((e) => e.trim());
  }

  async function pick(page: Page, name: string, entry: string) {
    // By text: an entry's accessible name also holds its icon's glyph.
    await (await openMenu(page, name)).getByRole('menuitem').filter({ hasText: new RegExp(`^${entry}$`) }).click();
  }

  async function createThroughDialog(
    page: Page,
    fields: { name: string; phone: string; password: string; role: string; store?: string; pin?: string },
  ) {
    await page.getByRole('button', { name: 'Nouvel utilisateur' }).click();
    const dialog = page.getByTestId('create-user-dialog');
    await dialog.getByLabel('Nom complet *').fill(fields.name);
    await dialog.getByLabel('Téléphone *').fill(fields.phone);
    await dialog.getByLabel('Mot de passe *').fill(fields.password);
    await dialog.getByLabel('Rôle').selectOption({ label: fields.role });
    if (fields.store) await dialog.getByLabel('Magasin rattaché').selectOption({ label: fields.store });
    if (fields.pin) await dialog.getByLabel('PIN (optionnel)').fill(fields.pin);
    await dialog.getByRole('button', { name: "Créer l'utilisateur" }).click();
  }

  it('creates a cashier and a manager with a PIN, refusing incomplete and short entries', async () => {
    const page = await usersPage(admin);
    await page.getByRole('button', { name: 'Nouvel utilisateur' }).click();
    const dialog = page.getByTestId('create-user-dialog');
    expect(await dialog.getByLabel('Rôle').inputValue()).toBe('agent');
    expect(await dialog.getByLabel('PIN (optionnel)').count()).toBe(0);
    await dialog.getByLabel('Rôle').selectOption('cashier');
    expect(await dialog.getByLabel('PIN (optionnel)').count()).toBe(0);
    await dialog.getByLabel('Rôle').selectOption('manager');
    expect(await dialog.getByLabel('PIN (optionnel)').getAttribute('type')).toBe('password');

    // Nothing is sent while a required field is empty; the server refuses a short password.
    await dialog.getByLabel('Nom complet *').fill('Fatou Sylla');
    await dialog.getByRole('button', { name: "Créer l'utilisateur" }).click();
    await expect.poll(() => alert(page, 'danger').innerText()).toBe('Nom, téléphone et mot de passe sont obligatoires.');
    await dialog.getByLabel('Téléphone *').fill('+224 622 00 00 10');
    await dialog.getByLabel('Mot de passe *').fill('court');
    await dialog.getByRole('button', { name: "Créer l'utilisateur" }).click();
    await expect.poll(() => alert(page, 'danger').innerText()).toBe('Le mot de passe doit contenir au moins 8 caractères.');
    expect(await dialog.isVisible()).toBe(true);
    expect(await listed('+224622000010')).toBeUndefined();
    await dialog.getByRole('button', { name: 'Annuler' }).click();

    await createThroughDialog(page, {
      name: 'Ibrahima Caissier',
      phone: '+224 622 00 00 11',
      password: 'caisse-mot-de-passe',
      role: 'Caissier',
      store: 'Dépôt Matoto',
    });
    await expect.poll(() => alert(page, 'success').innerText()).toBe('Employé « Ibrahima Caissier » créé.');
    expect(await page.getByTestId('create-user-dialog').count()).toBe(0);
    await expect.poll(() => row(page, 'Ibrahima Caissier').count()).toBe(1);
    expect((await row(page, 'Ibrahima Caissier').locator('td').allInnerTexts()).slice(2, 5)).toEqual([
      'Caissier',
      'Dépôt Matoto',
      'Actif',
    ]);

    // The dialog opens again empty, back on "agent".
    await page.getByRole('button', { name: 'Nouvel utilisateur' }).click();
    const again = page.getByTestId('create-user-dialog');
    expect(
      await Promise.all(['Nom complet *', 'Téléphone *', 'Mot de passe *', 'Rôle'].map((l) => again.getByLabel(l).inputValue())),
    ).toEqual(['', '', '', 'agent']);
    await again.getByRole('button', { name: 'Annuler' }).click();
    await createThroughDialog(page, {
      name: 'Mariama Gérante',
      phone: '+224 622 00 00 12',
      password: 'gerant-mot-de-passe',
      role: 'Gérant',
      pin: '4826',
    });
    await expect.poll(() => alert(page, 'success').innerText()).toBe('Employé « Mariama Gérante » créé.');
    await expect.poll(() => page.getByRole('heading', { name: 'Utilisateurs & accès (3)' }).count()).toBe(1);
    const manager = await listed('+224622000012');
    expect(manager).toMatchObject({ role: 'manager', store_id: null, is_active: true });
    // The PIN typed is the manager's approval PIN: it never opens a session, only she sets her sign-in PIN.
    const pinLogin = await apiCall(srv, 'POST', '/local/account/pin/login', { user_id: manager!.id, pin: '4826' });
    expect(pinLogin.status).toBe(400);
  }, FLOW);

  it('saves an override as a difference, and the manager it empowers cannot touch the admin', async () => {
    const manager = await signIn(srv, '+224622000012', 'gerant-mot-de-passe');
    const page = await usersPage(admin);
    expect(await rowMenu(page, 'Mariama Gérante')).toEqual([
      'Modifier',
      'Accès détaillés',
      "PIN d'autorisation",
      'Réinitialiser le mot de passe',
      'Désactiver',
    ]);
    expect(await rowMenu(page, srv.admin.fullName)).toEqual(['Modifier', "PIN d'autorisation"]);

    await pick(page, 'Mariama Gérante', 'Accès détaillés');
    const dialog = page.getByTestId('permissions-dialog');
    const line = (label: string) => dialog.locator('.form-check', { hasText: label });
    await expect.poll(() => line('Utilisateurs et droits').innerText()).toContain('défaut : refusé');
    expect(await line('Utilisateurs et droits').getByText('modifié').count()).toBe(0);
    await line('Utilisateurs et droits').getByRole('checkbox').check();
    expect(await line('Utilisateurs et droits').getByText('modifié').count()).toBe(1);
    // A default unticked and ticked again is no difference.
    const discount = line("Modifier le prix d'une ligne en caisse");
    expect(await discount.innerText()).toContain('défaut : accordé');
    await discount.getByRole('checkbox').uncheck();
    expect(await discount.getByText('modifié').count()).toBe(1);
    await discount.getByRole('checkbox').check();
    expect(await discount.getByText('modifié').count()).toBe(0);

    const sent = page.waitForRequest((r) => r.method() === 'PUT' && r.url().endsWith(`/auth/users/${manager.user.id}/permissions`));
    await page.getByRole('button', { name: 'Enregistrer les accès' }).click();
    expect((await sent).postDataJSON()).toEqual({ overrides: { 'users.manage': true } });
    await expect.poll(() => alert(page, 'success').innerText()).toBe('Accès de « Mariama Gérante » mis à jour.');
    const perms = await apiCall<Permissions>(srv, 'GET', `/auth/users/${manager.user.id}/permissions`, undefined, admin.accessToken);
    expect(perms.body.role_defaults).toEqual(['stores.manage', 'pos.discount', 'customers.credit', 'payroll.manage', 'treasury.manage']);
    expect(perms.body.effective).toEqual(['users.manage', 'stores.manage', 'pos.discount', 'customers.credit', 'payroll.manage', 'treasury.manage']);
    // The dialog opens again from what is granted now.
    await pick(page, 'Mariama Gérante', 'Accès détaillés');
    await expect.poll(() => line('Utilisateurs et droits').getByRole('checkbox').isChecked()).toBe(true);
    expect(await line('Utilisateurs et droits').getByText('modifié').count()).toBe(1);
    await page.getByRole('button', { name: 'Annuler' }).click();

    // The manager now reaches the page from the menu, and sees nothing to do on the admin's row.
    const mpage = await usersPage(manager);
    expect(await sideMenuLines(mpage)).toContain('  Utilisateurs us');
    await expect.poll(() => row(mpage, 'Ibrahima Caissier').count()).toBe(1);
    expect(await rowMenu(mpage, srv.admin.fullName)).toEqual([]);
    expect(await rowMenu(mpage, 'Mariama Gérante')).toEqual([]);
    expect(await rowMenu(mpage, 'Ibrahima Caissier')).toEqual([
      'Modifier',
      'Accès détaillés',
      'Réinitialiser le mot de passe',
      'Désactiver',
    ]);
    await mpage.getByRole('button', { name: 'Nouvel utilisateur' }).click();
    expect(await mpage.getByTestId('create-user-dialog').getByLabel('Rôle').locator('option').allInnerTexts()).toEqual([
      'Livreur',
      'Caissier',
    ]);
    await mpage.getByTestId('create-user-dialog').getByRole('button', { name: 'Annuler' }).click();

    // Forced calls on the admin are refused, and change nothing.
    const adminPath = `/auth/users/${srv.admin.id}`;
    for (const [method, path, body] of [
      ['PATCH', adminPath, { full_name: 'Pris' }],
      ['PATCH', adminPath, { is_active: false }],
      ['PATCH', adminPath, { pin: '9999' }],
      ['POST', adminPath + '/reset-password', undefined],
    ] as const) {
      const answer = await apiCall<{ message: string }>(srv, method, path, body, manager.accessToken);
      expect(answer.status, `${method} ${path}`).toBe(403);
      expect(answer.body.message).not.toBe('');
    }
    expect(await listed(srv.admin.phone)).toMatchObject({ full_name: srv.admin.fullName, is_active: true });
    expect((await signIn(srv, srv.admin.phone, srv.admin.password)).user.id).toBe(srv.admin.id);
  }, FLOW);

  it('edits a row in place and deactivates it', async () => {
    const page = await usersPage(admin);
    await pick(page, 'Ibrahima Caissier', 'Modifier');
    const editing = page.locator('tbody tr', { has: page.getByRole('button', { name: 'Enregistrer' }) });
    await editing.getByLabel('Nom').fill('Ibrahima Bah');
    await editing.getByLabel('Magasin').selectOption({ label: '— Aucun —' });
    await editing.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => alert(page, 'success').innerText()).toBe('Employé « Ibrahima Bah » mis à jour.');
    await expect.poll(() => row(page, 'Ibrahima Bah').locator('td').nth(3).innerText()).toBe('—');
    expect(await listed('+224622000011')).toMatchObject({ full_name: 'Ibrahima Bah', role: 'cashier', store_id: null });

    await pick(page, 'Ibrahima Bah', 'Désactiver');
    await expect.poll(() => alert(page, 'success').innerText()).toBe('Compte désactivé.');
    await expect.poll(() => row(page, 'Ibrahima Bah').locator('td').nth(4).innerText()).toBe('Inactif');
    expect((await apiCall(srv, 'POST', '/auth/login', { phone: '+224622000011', password: 'caisse-mot-de-passe' })).status).toBe(403);
    await pick(page, 'Ibrahima Bah', 'Activer');
    await expect.poll(() => alert(page, 'success').innerText()).toBe('Compte activé.');
    expect((await signIn(srv, '+224622000011', 'caisse-mot-de-passe')).user.full_name).toBe('Ibrahima Bah');
  }, FLOW);

  it('shows a temporary password once, and the old password stops working', async () => {
    const manager = await signIn(srv, '+224622000012', 'gerant-mot-de-passe');
    const page = await usersPage(manager);
    await pick(page, 'Ibrahima Bah', 'Réinitialiser le mot de passe');
    await page.getByRole('button', { name: 'Réinitialiser', exact: true }).click();
    const shown = page.getByTestId('temporary-password');
    await expect.poll(() => shown.inputValue()).toMatch(/^\S{8,}$/);
    const temporary = await shown.inputValue();
    expect(await page.getByTestId('reset-password-dialog').innerText()).toContain(
      'Communiquez ce mot de passe temporaire à Ibrahima Bah :',
    );
    await page.getByRole('button', { name: 'Copier' }).click();
    await expect.poll(() => page.getByRole('button', { name: 'Copié' }).count()).toBe(1);
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(temporary);

    expect((await apiCall(srv, 'POST', '/auth/login', { phone: '+224622000011', password: 'caisse-mot-de-passe' })).status).toBe(400);
    const fresh = await signIn(srv, '+224622000011', temporary);
    expect(fresh.passwordChangeRequired).toBe(true);

    await page.getByRole('button', { name: "J'ai noté le mot de passe" }).click();
    expect(await page.getByTestId('reset-password-dialog').count()).toBe(0);
    // Opened again, the dialog asks first: the password is not kept anywhere on the page.
    await pick(page, 'Ibrahima Bah', 'Réinitialiser le mot de passe');
    expect(await page.getByTestId('temporary-password').count()).toBe(0);
    expect(await page.content()).not.toContain(temporary);
  }, FLOW);
});
