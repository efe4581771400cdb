// The catalogue's other screens against the real server with the test shop, as a manager: a
// variant's vehicles on the product page, the vehicle page's three tabs, the reference lists,
// promotions and promo codes with the simulator, and the exchange rates.
import type { Browser, Dialog, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { launchBrowser, newContext } from '../support/browser';
import {
  apiCall,
  createUser,
  seedShop,
  signIn,
  startProvisionedServer,
  useSession,
  type CatalogueSeed,
  type ProvisionedServer,
  type Session,
} from '../support/fixtures';

interface Vehicle {
  id: string;
  label: string;
}
interface PromoCode {
  code: string;
  used_count: number;
  is_active: boolean;
}

const flat = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ').replace(/\s+/g, ' ').trim();

describe('catalogue screens', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  let manager: Session;
  let seed: CatalogueSeed;
  const pages: Page[] = [];

  beforeAll(async () => {
    srv = await startProvisionedServer();
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    seed = await seedShop(srv, admin.accessToken);
    const on = await apiCall(srv, 'PATCH', '/tenant/profile', { feature_overrides: { vehicles: true } }, admin.accessToken);
    expect(on.status).toBe(200);
    const m = await createUser(srv, admin.accessToken, { role: 'manager' });
    manager = await signIn(srv, m.phone, m.password);
    browser = await launchBrowser();
  }, 180_000);
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((p) => p.context().close()));
  });
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  const call = <T,>(method: string, path: string, body?: unknown) => apiCall<T>(srv, method, path, body, admin.accessToken);

  async function open(path: string, ready: string): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, manager);
    const page = await context.newPage();
    pages.push(page);
    await page.goto(srv.origin + path);
    await page.getByRole('heading', { name: ready }).first().waitFor();
    return page;
  }

  function dialogs(page: Page) {
    const texts: string[] = [];
    page.on('dialog', (d: Dialog) => {
      texts.push(d.message());
      void d.accept();
    });
    return texts;
  }

  const card = (page: Page, title: string | RegExp) => page.locator('.card', { has: page.getByRole('heading', { name: title }) });

  it('a variant’s vehicles: added by typing and by choosing, counted once collapsed', async () => {
    const page = await open('/products/' + seed.products.soap, 'Fiche produit');
    const box = card(page, /Compatibilité véhicules — Savon de ménage 200 g — Standard/);
    await box.getByText('Aucun véhicule attaché.').waitFor();
    await box.getByRole('button', { name: 'Gérer' }).click();
    const add = box.getByRole('button', { name: 'Ajouter', exact: true });
    await box.getByLabel('Marque').fill('   ');
    await box.getByLabel('Modèle').fill('Corolla');
    expect(await add.isDisabled()).toBe(true);
    await box.getByLabel('Marque').fill('Toyota');
    await box.getByLabel('Année début').fill('2012');
    await box.getByLabel('Note (optionnel)').fill('avant uniquement');
    await add.click();
    await box.getByTestId('fitment').first().waitFor();
    expect(flat(await box.getByTestId('fitment').first().textContent())).toContain('— avant uniquement');
    expect(await box.getByLabel('Marque').inputValue()).toBe('');

    // The typed vehicle joined the register; the seeded one is chosen from it.
    const pickup = (await call<Vehicle[]>('GET', '/catalogue/vehicles')).body.find((v) => v.id === seed.vehicles.pickup)!;
    await box.getByLabel('Véhicule existant').selectOption({ label: pickup.label });
    expect(await box.getByLabel('Marque').count()).toBe(0);
    expect(await add.isDisabled()).toBe(false);
    await add.click();
    await expect.poll(() => box.getByTestId('fitment').count()).toBe(2);
    expect(await blockingViolations(page)).toEqual([]);
    await box.getByRole('button', { name: 'Réduire' }).click();
    await box.getByText('Compatible avec 2 véhicules.').waitFor();
  });

  it('the vehicle page: the register, the parts of a vehicle with and without any, and an import with a bad row', async () => {
    const page = await open('/vehicles', 'Véhicules & compatibilité');
    const asked = dialogs(page);
    const register = card(page, 'Véhicules');
    await register.getByTestId('vehicle').first().waitFor();
    await register.getByLabel('Marque*').fill(' Hyundai ');
    await register.getByLabel('Modèle*').fill('Tucson');
    await register.getByLabel('Année début').fill('2016');
    await register.getByRole('button', { name: 'Ajouter' }).click();
    await register.getByText('Hyundai Tucson (2016+)').waitFor();
    expect(await register.getByLabel('Marque*').inputValue()).toBe('');
    // The same vehicle again: the server's refusal.
    await register.getByLabel('Marque*').fill('hyundai');
    await register.getByLabel('Modèle*').fill('TUCSON');
    await register.getByLabel('Année début').fill('2016');
    await register.getByRole('button', { name: 'Ajouter' }).click();
    await register.getByText('Ce véhicule existe déjà.').waitFor();
    expect(await blockingViolations(page)).toEqual([]);

    await page.getByRole('tab', { name: 'Pièces pour un véhicule' }).click();
    const parts = card(page, 'Pièces pour un véhicule');
    const search = parts.getByRole('button', { name: 'Chercher' });
    expect(await search.isDisabled()).toBe(true);
    const pickup = (await call<Vehicle[]>('GET', '/catalogue/vehicles')).body.find((v) => v.id === seed.vehicles.pickup)!;
    await parts.getByLabel('Véhicule').selectOption({ label: pickup.label });
    await search.click();
    await parts.getByTestId('vehicle-part').first().waitFor();
    expect(flat(await parts.getByTestId('vehicle-part').first().textContent())).toBe('Filtre à huile — StandardFLT-HU-0145 000 GNF');
    await parts.getByLabel('Véhicule').selectOption({ label: 'Hyundai Tucson (2016+)' });
    expect(await parts.getByTestId('vehicle-part').count()).toBe(0);
    await search.click();
    await parts.getByText('Aucune pièce compatible enregistrée pour ce véhicule.').waitFor();

    await page.getByRole('tab', { name: 'Import en masse' }).click();
    const importer = card(page, 'Import en masse (.xlsx / .csv)');
    expect(flat(await importer.locator('p').first().textContent())).toBe(
      'Colonnes attendues : SKU ou Code-barres*, Marque*, Modèle*, Année début, Année fin, Finition/Note.',
    );
    const csv = [
      'SKU ou Code-barres*;Marque*;Modèle*;Année début;Année fin;Finition/Note',
      'FLT-HU-01;Suzuki;Swift;2010;2017;1.2 essence',
      'INCONNU-9;Suzuki;Swift;2010;2017;',
      'SAV-200;hyundai;tucson;2016;;',
    ].join('\n');
    await importer.getByLabel('Fichier à importer').setInputFiles({ name: 'compat.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
    await importer.getByRole('button', { name: 'Importer', exact: true }).click();
    await importer.getByText('2 sur 3 lignes importées avec succès.').waitFor();
    expect(await importer.getByTestId('import-error').count()).toBe(1);
    expect(flat(await importer.getByTestId('import-error').textContent())).toBe(
      '3Aucun article actif n\'a le SKU ou le code-barres « INCONNU-9 ».',
    );
    expect(await importer.getByLabel('Fichier à importer').inputValue()).toBe('');
    expect(await importer.getByRole('button', { name: 'Importer', exact: true }).isDisabled()).toBe(true);
    // The import found the register's Tucson whatever its case.
    expect((await call<Vehicle[]>('GET', '/catalogue/vehicles')).body.filter((v) => /tucson/i.test(v.label))).toHaveLength(1);

    // Back on the register, a deletion through the confirmation.
    await page.getByRole('tab', { name: 'Véhicules' }).click();
    await register.getByRole('button', { name: 'Supprimer Suzuki Swift (2010-2017) 1.2 essence' }).click();
    await expect.poll(() => register.getByText('Suzuki Swift (2010-2017) 1.2 essence').count()).toBe(0);
    expect(asked).toEqual(['Supprimer le véhicule « Suzuki Swift (2010-2017) 1.2 essence » ?']);
  });

  it('a reference entry added, renamed and deleted; a tab switch forgets an edit', async () => {
    const page = await open('/products/settings', 'Catégories, Familles, Marques & Unités');
    const asked = dialogs(page);
    await card(page, 'Catégories').getByText('Boissons', { exact: true }).waitFor();
    await page.getByRole('tab', { name: 'Collections' }).click();
    const collections = card(page, 'Collections');
    await collections.getByText('Aucune collection créée.').waitFor();
    const name = collections.getByPlaceholder('ex : Printemps-Été 2026, Hiver…');
    expect(await name.getAttribute('maxlength')).toBe('120');
    await name.fill('  hiver 2026 ');
    await collections.getByRole('button', { name: 'Ajouter' }).click();
    await collections.getByText('hiver 2026', { exact: true }).waitFor();
    await collections.getByText('Pas de description').waitFor();
    expect(await name.inputValue()).toBe('');

    await collections.getByRole('button', { name: 'Modifier hiver 2026' }).click();
    await collections.getByPlaceholder('Nom', { exact: true }).fill('Hiver 2026');
    await collections.getByPlaceholder('Description (optionnel)').last().fill('  pagnes, tissus ');
    expect(await blockingViolations(page)).toEqual([]);
    await collections.getByRole('button', { name: 'Enregistrer' }).click();
    await collections.getByText('pagnes, tissus', { exact: true }).waitFor();
    expect((await call<{ name: string; description: string | null }[]>('GET', '/catalogue/collections')).body).toEqual([
      expect.objectContaining({ name: 'Hiver 2026', description: 'pagnes, tissus' }),
    ]);

    // An edit left open is forgotten by a tab switch.
    await collections.getByRole('button', { name: 'Modifier Hiver 2026' }).click();
    await collections.getByPlaceholder('Nom', { exact: true }).fill('Hiver 2027');
    await page.getByRole('tab', { name: 'Marques' }).click();
    await card(page, 'Marques').getByText('Source Kakimbo').waitFor();
    await page.getByRole('tab', { name: 'Collections' }).click();
    await collections.getByText('Hiver 2026', { exact: true }).waitFor();
    expect(await collections.getByPlaceholder('Nom', { exact: true }).count()).toBe(0);

    await collections.getByRole('button', { name: 'Supprimer Hiver 2026' }).click();
    await collections.getByText('Aucune collection créée.').waitFor();
    expect(asked).toEqual(['Supprimer « Hiver 2026 » ?']);
  });

  it('a promotion and a code created then deactivated; the simulator accepts, then refuses', async () => {
    const page = await open('/promotions', 'Promotions');
    const asked = dialogs(page);
    const form = card(page, 'Nouvelle promotion automatique');
    await form.getByLabel('Nom de la promotion').fill('-15 % Textile');
    await form.getByLabel('Valeur').fill('15');
    await form.getByLabel('Périmètre').selectOption({ label: 'Catégorie' });
    await form.getByLabel('Catégorie').fill('Textile');
    await form.getByRole('button', { name: 'Créer la promotion' }).click();
    await page.getByText('Promotion « -15 % Textile » créée.').waitFor();
    const row = page.getByRole('row', { name: /-15 % Textile/ });
    expect(flat(await row.textContent())).toContain('15 %Catégorie : TextileIllimitéeActive');
    expect(await blockingViolations(page)).toEqual([]);
    await row.getByRole('button', { name: 'Actions' }).click();
    await page.getByRole('menuitem', { name: 'Désactiver' }).click();
    await page.getByText('Promotion « -15 % Textile » désactivée.').waitFor();
    await expect.poll(async () => flat(await row.textContent())).toContain('Inactif');
    expect(await row.getByRole('button', { name: 'Actions' }).count()).toBe(0);

    const codeForm = card(page, 'Nouveau code promo');
    await codeForm.getByLabel('Code').fill('bienvenue10');
    expect(await codeForm.getByLabel('Code').inputValue()).toBe('BIENVENUE10');
    await codeForm.getByLabel('Type de remise').selectOption({ label: 'Montant fixe (GNF)' });
    await codeForm.getByLabel('Valeur').fill('5000');
    await codeForm.getByLabel('Montant minimum (GNF)').fill('20000');
    await codeForm.getByLabel('Utilisations max').fill('3');
    await codeForm.getByRole('button', { name: 'Créer le code' }).click();
    await page.getByText('Code promo « BIENVENUE10 » créé.').waitFor();
    const codeRow = page.getByRole('row', { name: /BIENVENUE10/ });
    expect(flat(await codeRow.textContent())).toContain('Montant fixe5 000 GNF20 000 GNF0 / 3');

    const simulator = card(page, 'Simulateur de remise');
    await simulator.getByLabel('Code promo').fill('bienvenue10');
    await simulator.getByRole('button', { name: 'Tester' }).click();
    await page.getByText('Entrez un code et un montant pour simuler.').waitFor();
    await simulator.getByLabel('Montant (GNF)').fill('30000');
    await simulator.getByRole('button', { name: 'Tester' }).click();
    await simulator.getByTestId('simulation').waitFor();
    expect(flat(await simulator.getByTestId('simulation').textContent())).toBe('Remise : 5 000 GNF — Montant final :25 000 GNF');
    await simulator.getByLabel('Montant (GNF)').fill('10000');
    await simulator.getByRole('button', { name: 'Tester' }).click();
    await page.locator('.alert-danger', { hasText: 'Montant minimum non atteint : 20 000 GNF.' }).waitFor();
    expect(await simulator.getByTestId('simulation').count()).toBe(0);

    await codeRow.getByRole('button', { name: 'Actions' }).click();
    await page.getByRole('menuitem', { name: 'Désactiver' }).click();
    await page.getByText('Code « BIENVENUE10 » désactivé.').waitFor();
    await simulator.getByRole('button', { name: 'Tester' }).click();
    await page.locator('.alert-danger', { hasText: "Ce code n'est plus actif." }).waitFor();
    expect(asked).toEqual(['Désactiver la promotion « -15 % Textile » ?', 'Désactiver le code « BIENVENUE10 » ?']);
    const codes = (await call<PromoCode[]>('GET', '/promotions/codes')).body;
    expect(codes.find((c) => c.code === 'BIENVENUE10')).toMatchObject({ used_count: 0, is_active: false });
  });

  it('a failed load of the promotions is said in the red alert, not as an empty list', async () => {
    const context = await newContext(browser, srv);
    await useSession(context, manager);
    const page = await context.newPage();
    pages.push(page);
    await page.route(/\/api\/v1\/promotions\/$/, (route) =>
      route.request().method() === 'GET' ? route.fulfill({ status: 500, body: '{}' }) : route.continue(),
    );
    await page.goto(srv.origin + '/promotions');
    await page.locator('.alert-danger').waitFor();
    await page.getByText('Les promotions n’ont pas pu être chargées.').waitFor();
    expect(await page.getByText('Aucune promotion automatique.').count()).toBe(0);
  });

  it('a rate for 100 units, the table, the history, the converter and a deletion', async () => {
    const page = await open('/currency', 'Devises');
    const rates = card(page, 'Taux de change du jour (base GNF)');
    expect(await rates.getByLabel('Devise').locator('option').count()).toBe(13);
    await rates.getByLabel('Devise').selectOption('USD');
    await rates.getByLabel("Pour combien d'unités ?").fill('100');
    await rates.getByLabel('Achat (GNF pour 100 USD)').fill('860000');
    await rates.getByRole('button', { name: 'Enregistrer' }).click();
    await page.getByText('Fournir un taux de référence, ou les taux d’achat ET de vente.').waitFor();
    const sent: unknown[] = [];
    page.on('request', (r) => {
      if (r.method() === 'POST' && r.url().endsWith('/currency/rates')) sent.push(JSON.parse(r.postData() ?? '{}'));
    });
    await rates.getByLabel('Vente (GNF pour 100 USD)').fill('880000');
    await rates.getByRole('button', { name: 'Enregistrer' }).dblclick();
    const row = rates.getByTestId('rate-row');
    await row.first().waitFor();
    expect(flat(await row.first().textContent())).toContain('USD8 6008 8008 700—');
    expect(sent).toEqual([
      { currency_code: 'USD', rate_to_base: null, buy_rate: '860000', sell_rate: '880000', base_quantity: '100', rate_date: null },
    ]);
    expect(await rates.getByLabel("Pour combien d'unités ?").inputValue()).toBe('1');
    await rates.getByText('Historique des taux (1)').click();
    expect(await blockingViolations(page)).toEqual([]);

    const converter = card(page, 'Convertisseur');
    await converter.getByLabel('De').selectOption('USD');
    await converter.getByRole('button', { name: 'Convertir' }).click();
    expect(flat(await converter.getByTestId('conversion').textContent())).toBe('1 000,00 USD = 8 700 000 GNF');

    await row.first().getByRole('button', { name: 'Actions' }).click();
    await page.getByRole('menuitem', { name: 'Supprimer ce taux' }).click();
    await rates.getByText('Aucun taux configuré.').waitFor();
  });
});
