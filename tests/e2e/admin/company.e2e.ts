// The company profile against the real server: the identity saved and read back, a settings card,
// an image upload, and a module switched off that leaves the menu at once.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, newContext } from '../support/browser';
import { apiCall, signIn, startProvisionedServer, useSession, type ProvisionedServer, type Session } from '../support/fixtures';
import { choosePhoto } from '../support/photos';

interface Profile {
  name: string;
  legal_name: string | null;
  website: string | null;
  currency: string;
  vat_enabled: boolean;
  vat_rate: string;
  invoice_footer: string | null;
  feature_overrides: Record<string, boolean>;
  capabilities: Record<string, boolean>;
  logo_url: string | null;
  stamp_url: string | null;
}

// 1×1 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

describe('company profile page', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;

  beforeAll(async () => {
    srv = await startProvisionedServer({ tenant: 'Boutique Camara' });
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    browser = await launchBrowser();
  }, 120_000);
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  const profile = async () => (await apiCall<Profile>(srv, 'GET', '/tenant/profile', undefined, admin.accessToken)).body;
  const card = (page: Page, title: string) => page.locator('.card', { has: page.getByRole('heading', { name: title, exact: true }) });
  const alert = (page: Page, tone: 'success' | 'danger') => page.locator('.alert-' + tone);

  async function openProfile(): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, admin);
    const page = await context.newPage();
    await page.goto(srv.origin + '/company');
    await card(page, "Informations de l'entreprise").waitFor();
    return page;
  }

  it('saves the identity, keeps an emptied field, refuses a bad address, and shows it all after a reload', async () => {
    await apiCall(srv, 'PATCH', '/tenant/profile', { legal_name: 'Camara & Fils SARL' }, admin.accessToken);
    const page = await openProfile();
    const identity = card(page, "Informations de l'entreprise");

    await identity.getByRole('button', { name: 'Modifier' }).click();
    await page.getByLabel('Site web').fill('javascript:alert(1)');
    await identity.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => alert(page, 'danger').textContent()).toContain('Le site web doit être une adresse http:// ou https://.');
    expect((await profile()).website).toBeNull();

    await page.getByLabel('Raison sociale').fill('');
    await page.getByLabel('Site web').fill('https://camara.gn');
    await page.getByLabel('Devise de référence').fill('');
    await page.getByLabel('Devise de référence').pressSequentially('eur');
    expect(await page.getByLabel('Devise de référence').inputValue()).toBe('EUR');
    await identity.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => alert(page, 'success').textContent()).toContain('Profil mis à jour.');
    expect(await profile()).toMatchObject({ legal_name: 'Camara & Fils SARL', website: 'https://camara.gn', currency: 'EUR' });

    await page.reload();
    const link = card(page, "Informations de l'entreprise").getByRole('link', { name: 'https://camara.gn' });
    await link.waitFor();
    expect(await link.getAttribute('target')).toBe('_blank');
    expect(await link.getAttribute('rel')).toContain('noreferrer');
    expect(await card(page, "Informations de l'entreprise").textContent()).toContain('Camara & Fils SARL');
  });

  it('saves the VAT card with an emptied rate as 0, and refuses a multiplier off the steps', async () => {
    const page = await openProfile();
    const vat = card(page, 'TVA & facturation');
    await vat.getByLabel('Entreprise assujettie à la TVA').check();
    await vat.getByLabel('Taux de TVA (%)').fill('');
    await vat.getByLabel('Pied de facture (mentions légales, RIB…)').fill('RIB : GN00 1234');
    await vat.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => alert(page, 'success').textContent()).toContain('Paramètres de facturation mis à jour.');
    expect(await vat.locator('.alert-success').count()).toBe(1);
    expect(await profile()).toMatchObject({ vat_enabled: true, vat_rate: '0', invoice_footer: 'RIB : GN00 1234' });
    await expect.poll(() => vat.getByLabel('Taux de TVA (%)').inputValue()).toBe('0');

    const bonus = card(page, 'Primes à la pièce (production / livraison)');
    await bonus.getByLabel('Multiplicateur de la prime de distribution').fill('1.2');
    await bonus.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => alert(page, 'danger').textContent()).toContain('Le multiplicateur va de 1 à 10, par pas de 0,5.');
    // Said in the card that was saved, far down the page, and in sight of its button.
    expect(await bonus.locator('.alert-danger').textContent()).toContain('Le multiplicateur va de 1 à 10');
    expect(await page.locator('.alert').count()).toBe(1);
    const box = await bonus.locator('.alert-danger').boundingBox();
    const view = page.viewportSize()!;
    expect(box!.y).toBeGreaterThanOrEqual(0);
    expect(box!.y + box!.height).toBeLessThanOrEqual(view.height);
  });

  it('uploads the logo and shows it, and refuses an SVG under the image', async () => {
    const page = await openProfile();
    await choosePhoto(page, '[data-image="logo"]', { name: 'logo.png', mimeType: 'image/png', buffer: PNG });
    await expect.poll(() => page.locator('[data-image="logo"] img').getAttribute('src')).toMatch(/^blob:/);
    expect((await profile()).logo_url).toMatch(/^\/api\/v1\/files\//);

    const svg = Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>');
    await choosePhoto(page, '[data-image="stamp"]', { name: 'cachet.svg', mimeType: 'image/svg+xml', buffer: svg });
    await expect
      .poll(() => page.locator('[data-image="stamp"]').textContent())
      .toContain("Format d'image non pris en charge : PNG, JPEG ou WebP uniquement.");
    expect((await profile()).stamp_url).toBeNull();
  });

  it('takes a module out of the menu as soon as it is switched off, and back with auto', async () => {
    const page = await openProfile();
    const menuLink = page.getByTestId('side-menu').getByRole('link', { name: /Paie & primes/ });
    await menuLink.waitFor();
    const payroll = page.getByLabel('Réglage du module Paie');
    const state = page.locator('tr[data-module="payroll"] .badge');

    await payroll.selectOption('off');
    await expect.poll(() => alert(page, 'success').textContent()).toContain('Modules mis à jour.');
    await expect.poll(() => menuLink.count()).toBe(0);
    expect(await state.textContent()).toBe('Masqué');
    expect((await profile()).feature_overrides).toEqual({ payroll: false });

    await payroll.selectOption('auto');
    await expect.poll(() => menuLink.count()).toBe(1);
    expect(await state.textContent()).toBe('Activé');
    expect((await profile()).feature_overrides).toEqual({});
  });
});
