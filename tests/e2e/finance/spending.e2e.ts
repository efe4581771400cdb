// Expenses and commissions against the real server, signed in as a manager: the default categories,
// an expense posted and one out of the treasury with the filters and the total; the commissions an
// issued invoice earns its introducer, paid per beneficiary. A cashier is offered none of the finance
// screens and is refused their calls; the eight screens read whole at two desktop sizes.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { launchBrowser } from '../support/browser';
import { apiCall, createUser, signIn, startProvisionedServer, type ProvisionedServer, type Session } from '../support/fixtures';
import { menuItem, nbsp, signedPages, success } from './support';

interface Account {
  id: string;
  name: string;
  current_balance: string;
}
interface Category {
  id: string;
  name: string;
}
interface Commission {
  id: string;
  status: string;
  amount: string;
}

const FINANCE_PATHS = ['/treasury/accounts', '/treasury/ledger', '/treasury/third-parties', '/fx', '/fx/tiers', '/expenses', '/commissions'];

describe('expenses and commissions', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let manager: Session;
  let cashier: Session;
  let cashAccount = '';
  let partyId = '';

  beforeAll(async () => {
    srv = await startProvisionedServer();
    const admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    const boss = await createUser(srv, admin.accessToken, { role: 'manager' });
    manager = await signIn(srv, boss.phone, boss.password);
    const till = await createUser(srv, admin.accessToken, { role: 'cashier', storeId: srv.stores[0].id });
    cashier = await signIn(srv, till.phone, till.password);
    const made = await apiCall<{ id: string }>(srv, 'POST', '/treasury/accounts', { name: 'Caisse centrale', kind: 'cash', opening_balance: '2000000' }, manager.accessToken);
    expect(made.status).toBe(201);
    cashAccount = made.body.id;
    browser = await launchBrowser();
  }, 180_000);
  const openAs = signedPages(() => ({ browser, srv }));
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  const get = async <T>(path: string) => (await apiCall<T>(srv, 'GET', path, undefined, manager.accessToken)).body;
  const balance = async () => (await get<Account[]>('/treasury/accounts')).find((a) => a.id === cashAccount)!.current_balance;

  const open = (path: string, who: Session = manager, viewport?: { width: number; height: number }) => openAs(path, who, viewport);

  const row = (page: Page, text: string) => page.locator('tbody tr', { hasText: text });

  it('records expenses posted and out of the treasury, with the default categories, the filters and the total', async () => {
    const page = await open('/expenses');
    await page.getByRole('heading', { level: 4, name: 'Dépenses' }).waitFor();
    await page.getByText('Aucune dépense pour ces filtres.').waitFor();
    await page.getByRole('button', { name: 'Nouvelle dépense' }).click();
    const dialog = page.getByRole('dialog', { name: 'Nouvelle dépense' });
    await dialog.getByRole('button', { name: 'Créer les catégories par défaut' }).click();
    await success(page, 'Catégories par défaut ajoutées.');
    await dialog.getByRole('button', { name: 'Créer les catégories par défaut' }).waitFor({ state: 'detached' });
    expect(await dialog.getByLabel('Catégorie').locator('option').count()).toBe(14);

    const save = dialog.getByRole('button', { name: 'Enregistrer la dépense' });
    await dialog.getByLabel('Catégorie').selectOption({ label: 'Loyer' });
    expect(await save.isDisabled()).toBe(true);
    await dialog.getByLabel('Montant').fill('0');
    await save.click();
    await page.locator('.alert-danger', { hasText: 'Catégorie et montant sont obligatoires.' }).waitFor();
    await dialog.getByLabel('Montant').fill('750000');
    await dialog.getByLabel('Payé depuis').selectOption({ label: 'Caisse centrale' });
    await dialog.getByLabel('Description').fill('Loyer de mars');
    await dialog.getByLabel('Référence (facture, reçu…)').fill('Q-2026-03');
    expect(await blockingViolations(page)).toEqual([]);
    await save.click();
    await success(page, 'Dépense enregistrée.');
    await dialog.waitFor({ state: 'detached' });
    expect(await balance()).toBe('1250000.00');

    // An emptied date is today's; no account: nothing leaves the treasury.
    await page.getByRole('button', { name: 'Nouvelle dépense' }).click();
    expect(await dialog.getByLabel('Catégorie').inputValue()).not.toBe('');
    await dialog.getByLabel('Catégorie').selectOption({ label: 'Carburant' });
    await dialog.getByLabel('Montant').fill('125000.5');
    await dialog.getByLabel('Payé depuis').selectOption({ label: '— hors trésorerie —' });
    await dialog.getByLabel('Date').fill('');
    await dialog.getByLabel('Mode').selectOption({ label: 'Mobile money' });
    await save.click();
    await success(page, 'Dépense enregistrée.');
    expect(await balance()).toBe('1250000.00');

    await page.getByRole('heading', { name: /Dépenses \(2\)/ }).waitFor();
    expect(nbsp(await page.getByTestId('expenses-total').textContent())).toBe('875 001 GNF');
    expect(nbsp(await row(page, 'Loyer de mars').textContent())).toMatch(/LoyerLoyer de mars750 000 GNFcashpostée$/);
    expect(nbsp(await row(page, 'Carburant').textContent())).toMatch(/Carburant—125 001 GNFemoneyhors trésorerie$/);
    const today = new Date().toISOString().slice(0, 10).split('-').reverse().join('/');
    expect(nbsp(await row(page, 'Carburant').textContent())).toContain(today);

    const categories = await get<Category[]>('/expenses/categories');
    await page.getByLabel('Catégorie').selectOption({ label: 'Loyer' });
    await page.getByRole('heading', { name: /Dépenses \(1\)/ }).waitFor();
    expect(nbsp(await page.getByTestId('expenses-total').textContent())).toBe('750 000 GNF');
    await page.getByLabel('Du').fill('2000-01-01');
    await page.getByLabel('Au').fill('2000-01-31');
    await page.getByText('Aucune dépense pour ces filtres.').waitFor();
    await page.getByRole('button', { name: 'Réinitialiser' }).click();
    await page.getByRole('heading', { name: /Dépenses \(2\)/ }).waitFor();
    expect(categories.some((c) => c.name === 'Loyer')).toBe(true);

    const popup = page.context().waitForEvent('page');
    await row(page, 'Loyer de mars').getByTestId('row-actions').click();
    await menuItem(page, 'Reçu (PDF)').click();
    const receipt = await popup;
    expect(await receipt.evaluate(async () => (await (await fetch(location.href)).text()).slice(0, 5))).toBe('%PDF-');
    await receipt.close();

    // A new category, then the filter lists it.
    await page.getByRole('button', { name: 'Nouvelle dépense' }).click();
    await dialog.getByRole('button', { name: '+ catégorie' }).click();
    const cat = page.getByRole('dialog', { name: 'Nouvelle catégorie de dépense' });
    await cat.getByLabel('Nom').fill('Gardiennage');
    await cat.getByLabel('Compte SYSCOHADA').fill('6281');
    await cat.getByRole('button', { name: 'Créer', exact: true }).click();
    await success(page, 'Catégorie créée.');
    await expect.poll(async () => page.getByLabel('Catégorie').first().locator('option').allTextContents()).toContain('Gardiennage');
  });

  it('pays the commissions an issued invoice earned its introducer, per beneficiary', async () => {
    const admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    const product = await apiCall<{ variants: { id: string }[] }>(
      srv,
      'POST',
      '/catalogue/products',
      { name: 'Ciment 50 kg', category: 'Matériaux', variants: [{ display_price: '100000' }] },
      admin.accessToken,
    );
    expect(product.status).toBe(201);
    const variant = product.body.variants[0].id;
    expect((await apiCall(srv, 'POST', '/stock/restock', { store_id: srv.stores[0].id, variant_id: variant, quantity: 50 }, admin.accessToken)).status).toBe(201);
    const party = await apiCall<{ id: string }>(srv, 'POST', '/treasury/third-parties', { kind: 'introducer', name: 'Sékou Apporteur' }, manager.accessToken);
    expect(party.status).toBe(201);
    partyId = party.body.id;
    for (const quantity of ['2', '3']) {
      const doc = await apiCall(
        srv,
        'POST',
        '/invoicing/documents',
        {
          store_id: srv.stores[0].id,
          mode: 'invoice',
          pricing_mode: 'retail',
          lines: [{ variant_id: variant, quantity }],
          introducer: { third_party_id: partyId, rate_pct: '5' },
          payments: [{ method: 'cash', amount: String(Number(quantity) * 100000) }],
        },
        admin.accessToken,
      );
      expect(doc.status, JSON.stringify(doc.body)).toBe(201);
    }

    const list = await open('/treasury/third-parties');
    expect(nbsp(await row(list, 'Sékou Apporteur').textContent())).toContain('+ 25 000 GNF de commissions dues');
    await row(list, 'Sékou Apporteur').getByTestId('row-actions').click();
    await menuItem(list, 'Relevé').click();
    const box = list.getByRole('dialog', { name: 'Relevé — Sékou Apporteur' }).getByTestId('statement-commissions');
    expect(nbsp(await box.textContent())).toMatch(
      /^Commissions constatées non réglées : 25 000 GNFFA-\d{4}-\d+ — base 200 000 GNF → 10 000 GNF \(\d{2}\/\d{2}\/\d{4}\)FA-\d{4}-\d+ — base 300 000 GNF → 15 000 GNF/,
    );

    const page = await open('/commissions');
    await page.getByRole('heading', { level: 4, name: 'Commissions apporteurs' }).waitFor();
    await page.getByRole('heading', { name: 'Détail (2)' }).waitFor();
    const group = page.locator('.card', { hasText: 'Commissions à payer par bénéficiaire' }).locator('tbody tr');
    expect(nbsp(await group.textContent())).toBe('Sékou Apporteur tiers225 000 GNF');
    expect(await blockingViolations(page)).toEqual([]);
    await group.getByTestId('row-actions').click();
    await menuItem(page, 'Payer').click();
    const dialog = page.getByRole('dialog', { name: 'Payer les commissions — Sékou Apporteur' });
    const pay = dialog.getByRole('button', { name: /Régler/ });
    expect(nbsp(await pay.textContent())).toBe('Régler 25 000 GNF');
    expect(await pay.isDisabled()).toBe(true);
    await dialog.getByLabel('Compte de trésorerie').selectOption({ label: 'Caisse centrale' });
    const before = Number(await balance());
    await pay.click();
    await success(page, '2 commission(s) payée(s) — 25 000 GNF.');
    await page.getByText('Aucune commission en attente.').waitFor();
    expect(before - Number(await balance())).toBe(25000);
    expect((await get<Commission[]>('/commissions/entries?third_party_id=' + partyId)).map((c) => c.status)).toEqual(['paid', 'paid']);

    const detail = await open('/treasury/third-parties/' + partyId);
    expect(nbsp(await detail.getByTestId('party-commissions').textContent())).toBe('0 GNF');
    await detail.getByText('à payer · déjà versées : 25 000 GNF').waitFor();
    await detail.getByRole('tab', { name: 'Commissions (2)' }).click();
    expect(await detail.locator('tbody tr', { hasText: 'payée' }).count()).toBe(2);
  });

  it('offers a cashier no finance screen, and refuses its calls', async () => {
    const page = await open('/pos', cashier);
    await page.getByTestId('side-menu').waitFor();
    const menu = nbsp(await page.getByTestId('side-menu').textContent());
    for (const label of ['Trésorerie', 'Dépenses', 'Commissions', 'Grand livre', 'Opérations de change']) expect(menu).not.toContain(label);
    await page.goto(srv.origin + '/treasury/accounts');
    await expect.poll(() => new URL(page.url()).pathname).toBe('/pos');
    for (const [method, path] of [
      ['GET', '/treasury/ledger'],
      ['POST', '/treasury/movements'],
      ['GET', '/expenses'],
      ['GET', '/commissions/entries'],
      ['GET', '/treasury/third-parties'],
      ['GET', '/fx/positions'],
    ] as const) {
      const refused = await apiCall<{ message: string }>(srv, method, path, method === 'POST' ? { account_id: cashAccount, direction: 'in', amount: '1' } : undefined, cashier.accessToken);
      expect([path, refused.status, refused.body.message]).toEqual([path, 403, 'Action réservée à la trésorerie.']);
    }
  });

  // One test a size: eight pages each, so a slow machine stays within a test's time.
  it.each([
    { width: 1366, height: 768 },
    { width: 1920, height: 1080 },
  ])('shows the finance screens whole at $width×$height, in French', async (viewport) => {
    for (const path of [...FINANCE_PATHS, '/treasury/third-parties/' + partyId]) {
      const page = await open(path, manager, viewport);
      await page.locator('.page-title-box h4').waitFor();
      await expect.poll(async () => page.locator('[data-testid="list-loading"], .text-muted:text-is("Chargement…")').count()).toBe(0);
      const look = await page.evaluate(() => {
        const content = document.querySelector('.page-content') ?? document.body;
        const cut: string[] = [];
        for (const el of Array.from(content.querySelectorAll<HTMLElement>('h4, h5, .card-body, th, td, label, button, .badge'))) {
          // A scrolling table is its own box: its cells may go past the card.
          if (el.closest('.table-responsive') && !['TH', 'TD'].includes(el.tagName)) continue;
          const box = el.getBoundingClientRect();
          if (box.width === 0) continue;
          if (!el.closest('.table-responsive') && (box.right > window.innerWidth + 1 || box.left < -1)) cut.push(el.tagName + ' ' + el.textContent);
          const style = getComputedStyle(el);
          if (style.overflow === 'hidden' && el.scrollWidth > el.clientWidth + 1) cut.push(el.tagName + ' ' + el.textContent);
        }
        return { cut, wide: document.documentElement.scrollWidth > window.innerWidth + 1, text: content.textContent ?? '' };
      });
      expect([path, viewport.width, look.cut, look.wide]).toEqual([path, viewport.width, [], false]);
      expect(look.text).not.toMatch(/undefined|NaN|null|\[object|Loading|Error\b/);
      await page.context().close();
    }
  });
});
