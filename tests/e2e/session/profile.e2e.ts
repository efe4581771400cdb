// "Mon profil": identity, password change and, inside the shell, this terminal's PIN.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, newContext } from '../support/browser';
import {
  apiCall,
  createUser,
  signIn,
  startProvisionedServer,
  useSession,
  type Account,
  type ProvisionedServer,
  type Session,
} from '../support/fixtures';
import { injectBridge } from './bridge';

describe('profile dialog', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let adminToken: string;
  beforeAll(async () => {
    srv = await startProvisionedServer({ tenant: 'Quincaillerie Sow' });
    adminToken = (await signIn(srv, srv.admin.phone, srv.admin.password)).accessToken;
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  async function openProfile(account: Account, shell: boolean, given?: Session): Promise<Page> {
    const session = given ?? (await signIn(srv, account.phone, account.password));
    const context = await newContext(browser, srv);
    if (shell) await injectBridge(context);
    await useSession(context, session);
    const page = await context.newPage();
    await page.goto(srv.origin + '/');
    await page.getByTestId('user-menu-button').click();
    await page.getByRole('button', { name: 'Mon profil' }).click();
    await expect.poll(() => page.getByTestId('profile-dialog').isVisible()).toBe(true);
    return page;
  }

  it('shows who is signed in and changes the password after refusing short or mismatched ones', async () => {
    const manager = await createUser(srv, adminToken, { role: 'manager', fullName: 'Mariama Diallo' });
    const page = await openProfile(manager, false);
    const dialog = page.getByTestId('profile-dialog');
    const identity = await dialog.locator('dl').innerText();
    expect(identity.replace(/\s+/g, ' ')).toBe(
      `Nom Mariama Diallo Téléphone ${manager.phone} Rôle Gérant Entreprise Quincaillerie Sow`,
    );
    expect(await page.getByTestId('profile-pin').count()).toBe(0);

    const current = page.getByPlaceholder('Mot de passe actuel');
    const next = page.getByLabel('Nouveau mot de passe', { exact: true });
    const confirm = page.getByLabel('Confirmer le nouveau mot de passe');
    const button = page.getByRole('button', { name: 'Changer le mot de passe' });
    expect(await button.isDisabled()).toBe(true);
    await current.fill(manager.password);
    await next.fill('court12');
    await confirm.fill('court12');
    await button.click();
    const section = page.getByTestId('profile-password');
    await expect
      .poll(() => section.getByRole('alert').innerText())
      .toBe('Le nouveau mot de passe doit contenir au moins 8 caractères.');
    await next.fill('assez-long-1');
    await confirm.fill('assez-long-2');
    await button.click();
    await expect.poll(() => section.getByRole('alert').innerText()).toBe('Les deux mots de passe ne correspondent pas.');

    await current.fill('pas-le-bon');
    await confirm.fill('assez-long-1');
    await button.click();
    await expect.poll(() => section.getByRole('alert').isVisible()).toBe(true);
    expect(await section.getByRole('alert').innerText()).not.toBe('');

    await current.fill(manager.password);
    await next.fill('assez-long-1');
    await confirm.fill('assez-long-1');
    await button.click();
    await expect.poll(() => section.getByRole('status').innerText()).toBe('Mot de passe changé.');
    expect(await current.inputValue()).toBe('');
    expect(await next.inputValue()).toBe('');
    expect(await confirm.inputValue()).toBe('');
    expect((await signIn(srv, manager.phone, 'assez-long-1')).user.id).toBe(manager.id);
    await page.getByRole('button', { name: 'Fermer', exact: true }).click();
    expect(await page.getByTestId('profile-dialog').count()).toBe(0);
    await page.context().close();
  });

  it('inside the shell sets, changes and removes the terminal PIN', async () => {
    const cashier = await createUser(srv, adminToken, { role: 'cashier', fullName: 'Ibrahima Bah' });
    const page = await openProfile(cashier, true);
    const pin = page.getByTestId('profile-pin');
    await expect.poll(() => pin.isVisible()).toBe(true);
    expect(await pin.innerText()).toContain("Un code de 4 à 6 chiffres pour déverrouiller l'écran");
    expect(await pin.locator('.badge').innerText()).toBe('Non défini');
    expect(await pin.getByRole('button', { name: 'Supprimer' }).count()).toBe(0);

    await pin.getByRole('button', { name: 'Définir un code PIN' }).click();
    const code = pin.getByLabel('Nouveau code PIN');
    const save = pin.getByRole('button', { name: 'Enregistrer' });
    await pin.getByLabel('Votre mot de passe').fill(cashier.password);
    await code.pressSequentially('1a2b3');
    expect(await code.inputValue()).toBe('123');
    expect(await save.isDisabled()).toBe(true);
    await code.pressSequentially('4567');
    expect(await code.inputValue()).toBe('123456');

    // A wrong password is refused by the server and the state stays as it was.
    await pin.getByLabel('Votre mot de passe').fill('pas-le-bon');
    await save.click();
    await expect.poll(() => pin.getByRole('alert').isVisible()).toBe(true);
    const session = await signIn(srv, cashier.phone, cashier.password);
    expect((await apiCall(srv, 'GET', '/local/account/pin', undefined, session.accessToken)).body).toEqual({
      has_pin: false,
      blocked: false,
    });

    await pin.getByLabel('Votre mot de passe').fill(cashier.password);
    await save.click();
    await expect.poll(() => pin.locator('.badge').innerText()).toBe('Défini');
    expect(await pin.getByRole('button', { name: 'Changer' }).isVisible()).toBe(true);
    expect((await apiCall(srv, 'POST', '/local/account/pin/verify', { pin: '123456' }, session.accessToken)).status).toBe(200);

    await pin.getByRole('button', { name: 'Changer' }).click();
    expect(await pin.getByLabel('Votre mot de passe').inputValue()).toBe('');
    await pin.getByRole('button', { name: 'Annuler' }).click();
    await pin.getByRole('button', { name: 'Supprimer' }).click();
    await expect.poll(() => pin.locator('.badge').innerText()).toBe('Non défini');
    expect(await pin.getByRole('button', { name: 'Définir un code PIN' }).isVisible()).toBe(true);
    await page.context().close();
  });

  it('shows the blocked state after five wrong PINs', async () => {
    const cashier = await createUser(srv, adminToken, { role: 'cashier', pin: '2468' });
    const session = await signIn(srv, cashier.phone, cashier.password);
    // The PIN blocks after five wrong tries; only a later password sign-in lifts it.
    for (let i = 0; i < 5; i++) {
      await apiCall(srv, 'POST', '/local/account/pin/verify', { pin: '0000' }, session.accessToken);
    }
    const page = await openProfile(cashier, true, session);
    const pin = page.getByTestId('profile-pin');
    await expect
      .poll(() => pin.innerText())
      .toContain('Code bloqué : connectez-vous avec votre mot de passe pour le réactiver.');
    await page.context().close();
  });
});
