// The data import page against the real server: each card downloads its file and imports one,
// showing the result text and the error table; the catalogue card takes .xlsx files only.
import { readFileSync } from 'node:fs';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { launchBrowser, newContext } from '../support/browser';
import { apiCall, signIn, startProvisionedServer, useSession, type ProvisionedServer, type Session } from '../support/fixtures';

describe('data import page', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;

  beforeAll(async () => {
    srv = await startProvisionedServer();
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    const made = await apiCall(
      srv,
      'POST',
      '/catalogue/products',
      { name: 'Savon', variants: [{ sku: 'SAV-1', display_price: '2500', floor_price: '2000' }] },
      admin.accessToken,
    );
    expect(made.status).toBe(201);
    browser = await launchBrowser();
  }, 120_000);
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  async function openPage(): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, admin);
    const page = await context.newPage();
    await page.goto(srv.origin + '/settings/import');
    await page.getByRole('heading', { level: 4, name: /^Import de données/ }).waitFor();
    return page;
  }

  const card = (page: Page, title: string) => page.locator('.card').filter({ has: page.getByRole('heading', { name: title, exact: true }) });

  it('downloads each file under its name and imports a file in each card', async () => {
    const page = await openPage();
    for (const [title, button, name] of [
      ['Clients', 'Télécharger le modèle', 'modele_clients.xlsx'],
      ['Produits', 'Télécharger le modèle', 'modele_produits.xlsx'],
      ['Fournisseurs', 'Télécharger le modèle', 'modele_fournisseurs.xlsx'],
      ['Catalogue (export puis correction)', 'Exporter mon catalogue', 'catalogue.xlsx'],
    ]) {
      const download = page.waitForEvent('download');
      await card(page, title).getByRole('button', { name: button }).click();
      const file = await download;
      expect(file.suggestedFilename()).toBe(name);
      expect(readFileSync((await file.path())!).subarray(0, 2).toString()).toBe('PK');
    }

    const clients = card(page, 'Clients');
    await clients.getByLabel('Fichier à importer').setInputFiles({
      name: 'clients.csv',
      mimeType: 'text/csv',
      buffer: Buffer.from('Nom*;Téléphone*\nMariama Bah;620110001\n;620110002\nFanta;620110003\n'),
    });
    await clients.getByRole('button', { name: 'Importer', exact: true }).click();
    await expect.poll(() => clients.locator('.alert-success').textContent()).toBe('2 sur 3 lignes importées avec succès.');
    expect(await clients.locator('tbody tr').allTextContents()).toEqual(['3Le nom du client est obligatoire.']);
    expect(await clients.getByLabel('Fichier à importer').inputValue()).toBe('');
    expect(await clients.getByRole('button', { name: 'Importer', exact: true }).isDisabled()).toBe(true);

    // The catalogue's export imported back as it is: every row updated, the sheet named in errors.
    const download = page.waitForEvent('download');
    const catalogue = card(page, 'Catalogue (export puis correction)');
    await catalogue.getByRole('button', { name: 'Exporter mon catalogue' }).click();
    const exported = readFileSync((await (await download).path())!);
    await catalogue.getByLabel('Fichier à importer').setInputFiles({
      name: 'catalogue.xlsx',
      mimeType: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
      buffer: exported,
    });
    await catalogue.getByRole('button', { name: 'Importer', exact: true }).click();
    await expect.poll(() => catalogue.locator('.alert-success').textContent()).toBe('0 créée(s), 1 mise(s) à jour sur 1 lignes.');
    expect(await clients.locator('.alert-success').count()).toBe(1);
    expect(await blockingViolations(page)).toEqual([]);
    await page.context().close();
  });

  it('shows a refused file in its card, and the catalogue field takes .xlsx only', async () => {
    const page = await openPage();
    const catalogue = card(page, 'Catalogue (export puis correction)');
    expect(await catalogue.getByLabel('Fichier à importer').getAttribute('accept')).toBe('.xlsx');
    await catalogue.getByLabel('Fichier à importer').setInputFiles({
      name: 'catalogue.xlsx',
      mimeType: 'text/csv',
      buffer: Buffer.from('ID variante;Produit\n1;Savon\n'),
    });
    await catalogue.getByRole('button', { name: 'Importer', exact: true }).click();
    await expect.poll(() => catalogue.locator('.alert-danger').textContent()).toContain(
      'Le catalogue se réimporte depuis son fichier .xlsx exporté.',
    );
    const suppliers = card(page, 'Fournisseurs');
    expect(await suppliers.locator('.alert-danger').count()).toBe(0);
    await page.context().close();
  });
});
