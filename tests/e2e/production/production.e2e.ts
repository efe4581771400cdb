// Production against the real server: a recipe created and edited from its forms, an order created,
// started and completed with one correction, its batch with its expiry badge and its shares paying
// a bonus seen on the employee's page, the plan of a chain and the consolidated view.
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { launchBrowser, newContext } from '../support/browser';
import { apiCall, signIn, startProvisionedServer, useSession, type ProvisionedServer, type Session } from '../support/fixtures';

interface Product {
  variants: { id: string }[];
}
interface Bom {
  id: string;
  name: string;
  output_quantity: number;
  labor_cost: string;
  shelf_life_days: number | null;
  components: { variant_id: string; quantity: number }[];
  by_products: { variant_id: string; quantity: number; note: string | null }[];
}
interface Order {
  id: string;
  reference: string;
  status: string;
  unit_cost: string | null;
  total_cost: string | null;
  batch: { batch_code: string; expiry_date: string | null } | null;
}
interface Level {
  variant_id: string;
  quantity: string;
}

const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ').replace(/\s+/g, ' ').trim();

describe('production', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  let employee: string;
  const v: Record<'flour' | 'salt' | 'bread' | 'bran' | 'sandwich', string> = { flour: '', salt: '', bread: '', bran: '', sandwich: '' };
  const pages: Page[] = [];

  const call = async <T>(method: string, path: string, body?: unknown) => {
    const answer = await apiCall<T>(srv, method, path, body, admin.accessToken);
    expect(answer.status, method + ' ' + path + ' ' + JSON.stringify(answer.body)).toBeLessThan(300);
    return answer.body;
  };

  beforeAll(async () => {
    srv = await startProvisionedServer();
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    const product = async (name: string, unit = 'pièce') =>
      (await call<Product>('POST', '/catalogue/products', { name, base_unit: unit, variants: [{ display_price: '0', floor_price: '0' }] })).variants[0].id;
    v.flour = await product('Farine', 'kg');
    v.salt = await product('Sel', 'kg');
    v.bread = await product('Pain');
    v.bran = await product('Son', 'kg');
    v.sandwich = await product('Sandwich');
    const store = srv.stores[0].id;
    await call('POST', '/stock/restock', { store_id: store, variant_id: v.flour, quantity: '40', unit_cost: '2000' });
    await call('POST', '/stock/restock', { store_id: store, variant_id: v.salt, quantity: '5', unit_cost: '3000' });
    await call('PATCH', '/tenant/profile', { feature_overrides: { production: true }, production_bonus_rate: '100' });
    employee = (await call<{ id: string }>('POST', '/payroll/employees', { name: 'Mariama Sow', base_salary: '100000' })).id;
    browser = await launchBrowser();
  }, 180_000);
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((p) => p.context().close()));
  });
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  async function open(path: string): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, admin);
    const page = await context.newPage();
    pages.push(page);
    page.on('dialog', (d) => void d.accept());
    await page.goto(srv.origin + path);
    return page;
  }

  const success = (page: Page, text: string) => page.locator('.alert-success', { hasText: text }).waitFor();
  // Picks the option of a search select by typing part of its label.
  async function choose(scope: Page | ReturnType<Page['getByRole']>, label: string, option: string) {
    const box = scope.getByRole('combobox', { name: label, exact: true });
    await box.click();
    await box.fill(option);
    await scope.getByRole('option', { name: new RegExp('^' + option) }).click();
  }
  async function menu(page: Page, row: string, entry: string) {
    await page.locator('tbody tr', { hasText: row }).getByTestId('row-actions').click();
    await page.getByRole('menuitem', { name: entry }).click();
  }

  it('creates a recipe from its form and edits it', async () => {
    const page = await open('/production/boms/new');
    await page.getByRole('heading', { level: 4, name: 'Nouvelle nomenclature' }).waitFor();
    await page.getByRole('button', { name: 'Créer la nomenclature' }).click();
    await page.locator('.alert-danger', { hasText: 'Le nom de la nomenclature est obligatoire.' }).waitFor();
    await page.getByLabel('Nom', { exact: true }).fill('Pain de mie');
    await choose(page, 'Produit fini', 'Pain');
    await page.getByLabel('Rendement / run').fill('10');
    await page.getByLabel("Main d'œuvre / run (GNF)").fill('1000');
    await page.getByLabel('Frais généraux / run (GNF)').fill('500');
    await page.getByLabel('Péremption (jours)').fill('3');
    await choose(page, 'Composant 1', 'Farine');
    await page.getByLabel('Quantité du composant 1').fill('5');
    await page.getByRole('button', { name: 'Ajouter un composant' }).click();
    await choose(page, 'Composant 2', 'Sel');
    await page.getByLabel('Quantité du composant 2').fill('0.1');
    await page.getByRole('button', { name: 'Ajouter un co-produit' }).click();
    await choose(page, 'Co-produit 1', 'Son');
    await page.getByLabel('Note du co-produit 1').fill('pour les animaux');
    expect(await blockingViolations(page)).toEqual([]);
    await page.getByRole('button', { name: 'Créer la nomenclature' }).click();
    await page.getByRole('heading', { name: 'Nomenclatures (1)' }).waitFor();
    const row = page.locator('tbody tr', { hasText: 'Pain de mie' });
    expect(nbsp(await row.textContent())).toContain('Farine — Standard ×5, Sel — Standard ×0,1');
    expect(nbsp(await row.textContent())).toContain('1 000 GNF');
    expect(await blockingViolations(page)).toEqual([]);
    const [saved] = await call<Bom[]>('GET', '/production/boms');
    expect(saved).toMatchObject({
      name: 'Pain de mie',
      output_quantity: 10,
      labor_cost: '1000.00',
      shelf_life_days: 3,
      components: [
        { variant_id: v.flour, quantity: 5 },
        { variant_id: v.salt, quantity: 0.1 },
      ],
      by_products: [{ variant_id: v.bran, quantity: 1, note: 'pour les animaux' }],
    });

    // The edit keeps the output, offers every recipe but itself as next step, and saves.
    await call('POST', '/production/boms', {
      name: 'Sandwich',
      output_variant_id: v.sandwich,
      output_quantity: 4,
      components: [{ variant_id: v.bread, quantity: 2 }],
    });
    await page.reload();
    await menu(page, 'Pain de mie', 'Modifier');
    await page.getByRole('heading', { level: 4, name: 'Modifier une nomenclature' }).waitFor();
    expect(await page.getByLabel('Produit fini').inputValue()).toBe('Pain — Standard');
    expect(await page.getByLabel('Produit fini').isDisabled()).toBe(true);
    const next = page.getByRole('combobox', { name: 'Étape suivante (chaîne BOM)' });
    await next.click();
    expect(await page.getByRole('option').allTextContents()).toEqual(['Sandwich']);
    await page.getByRole('option', { name: 'Sandwich' }).click();
    await page.getByLabel('Péremption (jours)').fill('5');
    expect(await blockingViolations(page)).toEqual([]);
    await page.getByRole('button', { name: 'Sauvegarder' }).click();
    await page.getByRole('heading', { name: 'Nomenclatures (2)' }).waitFor();
    expect(nbsp(await page.locator('tbody tr', { hasText: 'Pain de mie' }).textContent())).toContain('Sandwich');
    expect(nbsp(await page.locator('tbody tr', { hasText: 'Pain de mie' }).textContent())).toContain('5 j');
  });

  it('creates, starts and completes an order with one correction, and shares its batch into a bonus', async () => {
    const page = await open('/production/orders');
    await page.getByRole('heading', { level: 4, name: 'Ordres de fabrication' }).waitFor();
    await page.getByText('Aucun ordre de fabrication.').waitFor();
    await page.getByRole('button', { name: 'Nouvel ordre' }).click();
    const dialog = page.getByRole('dialog', { name: 'Nouvel ordre de fabrication' });
    await choose(dialog, 'Nomenclature', 'Pain de mie');
    await dialog.getByLabel('Magasin').selectOption({ label: 'Magasin Centre' });
    await dialog.getByLabel('Quantité').fill('25');
    expect(await blockingViolations(page)).toEqual([]);
    await dialog.getByRole('button', { name: "Créer l'ordre" }).click();
    await success(page, 'Ordre de fabrication créé.');
    const [order] = await call<Order[]>('GET', '/production/orders');
    expect(order.status).toBe('draft');

    await menu(page, order.reference, 'Lancer la fabrication');
    await success(page, 'Ordre ' + order.reference + ' lancé.');
    await page.locator('tbody tr', { hasText: order.reference }).getByText('En cours').waitFor();

    await menu(page, order.reference, 'Fabriquer (terminer)');
    const made = page.getByRole('dialog', { name: 'Fabrication — ' + order.reference });
    await made.getByText('Produit fini : Pain — Standard').waitFor();
    const flour = made.getByLabel('Quantité consommée — Farine — Standard');
    expect(await flour.inputValue()).toBe('12.5');
    expect(await made.getByLabel('Quantité obtenue — Son — Standard').inputValue()).toBe('2.5');
    await flour.fill('13');
    expect(await blockingViolations(page)).toEqual([]);
    await made.getByRole('button', { name: 'Enregistrer la fabrication' }).click();
    await success(page, 'Ordre ' + order.reference + ' fabriqué.');
    // Its own row: the next step's row names it too, as its parent.
    const done = page.locator('tbody tr').filter({ has: page.locator('td:first-child', { hasText: order.reference }) });
    await done.getByText('Fabriqué', { exact: true }).waitFor();
    // 13 × 2 000 + 0.25 × 3 000 + (1 000 + 500) × 2.5 runs = 30 500, for 25: 1 220 each.
    expect(nbsp(await done.textContent())).toContain('1 220 GNF');
    expect(nbsp(await done.textContent())).toContain('30 500 GNF');
    expect(await done.getByTestId('row-actions').count()).toBe(0);
    const levels = await call<Level[]>('GET', '/stock/?store_id=' + srv.stores[0].id);
    expect(levels.find((l) => l.variant_id === v.flour)?.quantity).toBe('27');
    expect(levels.find((l) => l.variant_id === v.bread)?.quantity).toBe('25');
    // The chain's next step waits as a draft, its parent shown by reference.
    const child = (await call<Order[]>('GET', '/production/orders')).find((o) => o.id !== order.id)!;
    expect(nbsp(await page.locator('tbody tr', { hasText: child.reference }).textContent())).toContain(order.reference);

    const completed = (await call<Order[]>('GET', '/production/orders')).find((o) => o.id === order.id)!;
    const code = completed.batch!.batch_code;
    const [y, m, d] = completed.batch!.expiry_date!.split('-').map(Number);
    const now = new Date();
    const days = Math.round((new Date(y, m - 1, d).getTime() - new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime()) / 86_400_000);
    const batches = await open('/production/batches');
    const batch = batches.locator('tbody tr', { hasText: code });
    await batch.waitFor();
    expect(nbsp(await batch.textContent())).toContain('27,5dont 2,5 co-produit(s)');
    await batch.locator('.badge', { hasText: 'J-' + days }).waitFor();
    expect(await batch.locator('.badge').getAttribute('class')).toContain('bg-warning-subtle');
    expect(await blockingViolations(batches)).toEqual([]);

    await menu(batches, code, 'Répartition entre les employées');
    const share = batches.getByRole('dialog', { name: 'Répartition — lot ' + code });
    await share.getByText('Répartit les 27,5 articles du lot (25 produit fini + 2,5 co-produit(s))', { exact: false }).waitFor();
    const save = share.getByRole('button', { name: 'Enregistrer' });
    await expect.poll(() => save.isEnabled()).toBe(true);
    await share.getByRole('button', { name: '+ Ajouter une employée' }).click();
    await share.getByLabel('Employée').selectOption({ label: 'Mariama Sow' });
    await share.getByLabel('Quantité').fill('30');
    const sum = share.getByTestId('share-sum');
    expect(nbsp(await sum.textContent())).toBe('Réparti : 30 / 27,5 — dépasse les articles du lot');
    expect(await sum.getAttribute('class')).toContain('text-danger');
    expect(await blockingViolations(batches)).toEqual([]);
    await save.click();
    await success(batches, 'Répartition enregistrée : primes générées pour chaque employée.');

    const file = await open('/payroll/employees/' + employee);
    await file.getByRole('tab', { name: 'Primes', exact: true }).click();
    const bonus = file.locator('tbody tr', { hasText: 'Production' });
    await bonus.waitFor();
    expect(nbsp(await bonus.textContent())).toContain('3 000 GNF');
  });

  it('plans a chain step by step and follows what was made in the consolidated view', async () => {
    const page = await open('/production/plan');
    await page.getByRole('heading', { level: 4, name: 'Plan de production' }).waitFor();
    await page.getByRole('button', { name: 'Calculer' }).click();
    await page.locator('.alert-danger', { hasText: 'Choisissez une nomenclature pour le plan.' }).waitFor();
    await choose(page, 'Nomenclature', 'Pain de mie');
    await page.getByLabel('Quantité').fill('25');
    await page.getByRole('button', { name: 'Calculer' }).click();
    const steps = page.getByTestId('plan-step');
    await expect.poll(() => steps.count()).toBe(2);
    expect(nbsp(await steps.nth(0).innerText())).toBe(
      'Étape 1 — Pain de mie → 25 unités Matières nécessaires : Farine — Standard × 12,5, Sel — Standard × 0,25 Co-produits générés : Son — Standard × 2,5',
    );
    expect(nbsp(await steps.nth(1).innerText())).toContain('Étape 2 — Sandwich → 50 unités');
    expect(await blockingViolations(page)).toEqual([]);

    const view = await open('/production/consolidated');
    const row = view.locator('tbody tr', { hasText: 'Pain — Standard' });
    await row.waitFor();
    expect((await row.locator('td').allTextContents()).map(nbsp)).toEqual(['Pain — Standard', '25', '25', '0', '0']);
    expect(await blockingViolations(view)).toEqual([]);
  });
});
