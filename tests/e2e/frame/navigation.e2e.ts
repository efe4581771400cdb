// Menus, two-letter codes, quick actions and the route table, for each role, against the real server.
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { apiCall, signIn, staffOfEveryRole, type ProvisionedServer, type Role, type Session } from '../support/fixtures';
import { clearNavLog, frameSuite, navLog, pathOf, sessionOf, sideMenuLines, type PageOptions, poll } from './helpers';

const CASHIER_MENU = ['# Ventes', 'Caisse ca', 'Historique des ventes hi', 'Clients cl'];

const BACK_OFFICE_MENU = [
  'Tableau de bord td',
  'Rapports rp',
  '# Commerce',
  'Produits pr',
  '  Liste des produits pl',
  '  Catégories & Marques pc',
  '  Véhicules & compatibilité vh',
  'Ventes ve',
  '  Nouvelle vente nv',
  '  Caisse (comptoir) ca',
  '  Devis & factures fa',
  '  Commandes clients cg',
  '  Bons de livraison li',
  '  Encours & créances en',
  '  Historique des ventes hi',
  '  Commandes en ligne co',
  '  Tournées tn',
  'Clients cl',
  'Promotions pm',
  'Fidélité fi',
  '# Operations',
  'Production pd',
  '  Ordres de fabrication of',
  '  Lots de production lo',
  '  Nomenclatures nm',
  '  Plan de production pa',
  '  Vue consolidée vc',
  'Stock st',
  '  Niveaux de stock sn',
  '  Mouvements sm',
  'Fournisseurs fo',
  '  Liste fournisseurs fl',
  '  Bons de commande bc',
  '  Règlements & comptes rg',
  '  Prévision réappro pv',
  '# Finances',
  'Trésorerie tr',
  '  Comptes tc',
  '  Grand livre gl',
  '  Tiers (agents, cambistes) ti',
  'Bureau de change bd',
  '  Opérations de change oc',
  '  Tiers en devise dt',
  '  Taux & convertisseur tx',
  'Dépenses dp',
  'Commissions cm',
  'Paie & primes pi',
  "Reprise d'historique rh",
  '# Paramètres',
  'Paramètres pt',
  '  Profil entreprise ep',
  '  Import de données im',
  '  Utilisateurs us',
  '  WhatsApp wa',
  '  Magasins ma',
];

describe('navigation of the signed-in frame', () => {
  const frame = frameSuite();
  let server: ProvisionedServer;
  const sessions = {} as Record<Role, Session>;

  beforeAll(async () => {
    server = frame.server;
    const crew = await staffOfEveryRole(server);
    // Every module on, so the menus show the whole of each role's table (a module off hides its entries).
    const admin = await signIn(server, server.admin.phone, server.admin.password);
    const modules = { distribution: true, home_delivery: true, production: true, vehicles: true, loyalty: true, payroll: true };
    const on = await apiCall(server, 'PATCH', '/tenant/profile', { feature_overrides: modules }, admin.accessToken);
    if (on.status !== 200) throw new Error(`modules : ${on.status} ${JSON.stringify(on.body)}`);
    for (const role of ['admin', 'manager', 'cashier', 'agent'] as const) sessions[role] = await sessionOf(server, crew[role]);
  });

  async function open(role: Role | null, path: string, options: PageOptions = {}) {
    const { page } = await frame.open(role ? sessions[role] : null, path, options);
    return page;
  }

  async function quickPanel(page: Page) {
    await page.getByRole('button', { name: 'Actions rapides' }).waitFor();
    await page.keyboard.press('Control+Space');
    const panel = page.getByTestId('quick-actions-panel');
    await panel.waitFor();
    return panel;
  }

  describe('side menus', () => {
    it('give the cashier its three entries', async () => {
      const page = await open('cashier', '/pos');
      expect(await sideMenuLines(page)).toEqual(CASHIER_MENU);
    });

    it('give the admin the whole back office', async () => {
      const page = await open('admin', '/');
      expect(await sideMenuLines(page)).toEqual(BACK_OFFICE_MENU);
    });

    it('hide from a manager the settings it has no permission for', async () => {
      const page = await open('manager', '/');
      expect(await sideMenuLines(page)).toEqual(
        BACK_OFFICE_MENU.filter(
          (line) =>
            !['  Profil entreprise ep', '  Utilisateurs us', '  Import de données im', '  WhatsApp wa', "Reprise d'historique rh"].includes(line),
        ),
      );
    });

    it('open by themselves only the group holding the current path', async () => {
      const openGroups = async (page: Page) => {
        await page.getByTestId('side-menu').waitFor();
        return page.getByTestId('side-menu').locator('a.menu-link[aria-expanded="true"] .menu-label').allTextContents();
      };
      // /production/boms has `end`: an edit path below it opens nothing; the plan opens Production.
      const edit = await open('manager', '/production/boms/4/edit');
      expect(await openGroups(edit)).toEqual([]);
      const product = await open('manager', '/products/12');
      expect(await openGroups(product)).toEqual([]);
      const plan = await open('manager', '/production/plan');
      expect(await openGroups(plan)).toEqual(['Production']);
    });
  });

  describe('quick-action code box', () => {
    async function typeCode(page: Page, code: string) {
      const panel = await quickPanel(page);
      const box = panel.getByLabel('Code raccourci');
      await poll(() => box.evaluate((el) => el === document.activeElement)).toBe(true);
      await clearNavLog(page);
      await page.keyboard.type(code);
      return panel;
    }

    it.each([
      ['ca', '/pos'],
      ['CA', '/pos'],
      ['h i', '/pos/history'],
    ])('takes the cashier from %j to %s', async (code, to) => {
      const page = await open('cashier', '/pos');
      const panel = await typeCode(page, code);
      await poll(() => navLog(page)).toContainEqual({ how: 'push', path: to });
      await panel.waitFor({ state: 'detached' });
    });

    it('refuses a code of another profile and lower-cases what is typed', async () => {
      const page = await open('cashier', '/pos');
      const panel = await typeCode(page, 'TD');
      await poll(() => panel.textContent()).toContain('Code inconnu pour votre profil');
      expect(await panel.getByLabel('Code raccourci').inputValue()).toBe('td');
      expect(await navLog(page)).toEqual([]);
    });

    it('leads a group code to its first child in a browser', async () => {
      const page = await open('manager', '/');
      await typeCode(page, 've');
      await poll(() => navLog(page)).toContainEqual({ how: 'push', path: '/sales/new' });
    });
  });

  describe('quick actions', () => {
    const labels = async (page: Page) => {
      const panel = await quickPanel(page);
      return panel.locator('button.quick-action-item').evaluateAll((buttons) =>
        buttons.map((b) => Array.from(b.querySelectorAll('span')).map((s) => s.textContent).join(' ')),
      );
    };

    it.each([
      [
        'a manager, known and unknown ids',
        'manager',
        '["expenses","inconnu","customers"]',
        ['Nouvelle vente ca', 'Nouveau produit', 'Clients cl', 'Dépenses dp', 'Personnaliser'],
      ],
      ['a cashier, the same choice', 'cashier', '["expenses","inconnu","customers"]', ['Nouvelle vente ca', 'Clients cl', 'Personnaliser']],
      ['a manager, a JSON object', 'manager', '{"0":"expenses"}', ['Nouvelle vente ca', 'Nouveau produit', 'Tableau de bord td', 'Clients cl', 'Personnaliser']],
      ['a manager, not JSON', 'manager', 'expenses', ['Nouvelle vente ca', 'Nouveau produit', 'Tableau de bord td', 'Clients cl', 'Personnaliser']],
      ['an admin, an empty array', 'admin', '[]', ['Nouvelle vente ca', 'Nouveau produit', 'Personnaliser']],
    ] as const)('show for %s', async (_, role, stored, expected) => {
      const page = await open(role, '/', { storage: { durnam_quick_actions: stored } });
      expect(await labels(page)).toEqual(expected);
    });

    it('keep the choice made in the customisation dialog on this device', async () => {
      const page = await open('manager', '/', { storage: { durnam_quick_actions: '["customers"]' } });
      const panel = await quickPanel(page);
      await panel.getByRole('button', { name: 'Personnaliser' }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByText('Nouvelle vente et Nouveau produit restent toujours disponibles.').waitFor();
      await page.locator('#quick-action-delivery').check();
      await page.locator('#quick-action-customers').uncheck();
      await page.locator('#quick-action-dashboard').check();
      expect(await page.evaluate(() => localStorage.getItem('durnam_quick_actions'))).toBe('["delivery","dashboard"]');
      await dialog.getByRole('button', { name: 'Terminer' }).click();
      await page.reload();
      expect(await labels(page)).toEqual([
        'Nouvelle vente ca',
        'Nouveau produit',
        'Tableau de bord td',
        'Livraisons B2C li',
        'Personnaliser',
      ]);
    });

    it('close with Escape, a press outside, and a second Ctrl+Space', async () => {
      const page = await open('manager', '/');
      const panel = await quickPanel(page);
      await page.keyboard.press('Escape');
      await panel.waitFor({ state: 'detached' });
      await quickPanel(page);
      await page.mouse.click(300, 400);
      await panel.waitFor({ state: 'detached' });
      await quickPanel(page);
      await page.keyboard.press('Control+Space');
      await panel.waitFor({ state: 'detached' });
    });
  });

  describe('route table', () => {
    it.each([
      ['/production', '/production/orders'],
      ['/treasury', '/treasury/accounts'],
      ['/online', '/online/orders'],
      ['/distribution', '/distribution/orders'],
      ['/distribution/customers', '/customers'],
    ])('replaces %s by %s, so Back returns to the page before', async (from, to) => {
      const page = await open('manager', '/v/jeton-inconnu');
      await page.goto(server.origin + from);
      await poll(() => navLog(page)).toContainEqual({ how: 'replace', path: to });
      await page.getByTestId('side-menu').waitFor();
      expect((await navLog(page)).filter((s) => s.how === 'push')).toEqual([]);
      await page.goBack();
      await poll(() => pathOf(page)).toBe('/v/jeton-inconnu');
    });

    it.each([
      ['cashier', '/products', '/pos'],
      ['cashier', '/', '/pos'],
      ['manager', '/dispatch', '/'],
      ['manager', '/nimporte/quoi', '/'],
      ['agent', '/', '/dispatch'],
      ['agent', '/pos', '/dispatch'],
      [null, '/pos/history', '/login'],
    ] as const)('brings %s from %s to %s', async (role, from, to) => {
      const page = await open(role, from);
      await poll(() => pathOf(page)).toBe(to);
      expect(await navLog(page)).toContainEqual({ how: 'replace', path: to });
    });

    it('gives the field agent no frame, but a way to sign out', async () => {
      const page = await open('agent', '/dispatch');
      await poll(() => pathOf(page)).toBe('/dispatch');
      await page.waitForLoadState('networkidle');
      expect(await page.locator('#page-topbar, [data-testid="side-menu"]').count()).toBe(0);
      expect(await page.getByTestId('frameless-bar').innerText()).toContain('Livreur');
      await page.getByRole('button', { name: 'Se déconnecter' }).click();
      await poll(() => pathOf(page)).toBe('/login');
      expect(await page.evaluate(() => localStorage.getItem('durnam_access'))).toBeNull();
    });

    it('shows the verification page to a signed-in cashier, without the frame or a redirect', async () => {
      const page = await open('cashier', '/v/jeton-inconnu');
      await page.getByText('Document non vérifié').waitFor();
      expect(pathOf(page)).toBe('/v/jeton-inconnu');
      expect(await page.locator('#page-topbar').count()).toBe(0);
    });

    it('shows "Chargement..." and matches no route while the session is restored', async () => {
      let release!: () => void;
      const held = new Promise<void>((done) => (release = done));
      const page = await open('cashier', '/login', {
        prepare: (context) =>
          context.route(/\/api\/v1\/auth\/me/, async (route) => {
            await held;
            await route.fallback();
          }),
      });
      await page.getByText('Chargement...').waitFor();
      expect(pathOf(page)).toBe('/login');
      expect(await navLog(page)).toEqual([]);
      release();
      await poll(() => pathOf(page)).toBe('/pos');
    });

    it('forgets the asked path at sign-in: a cashier signing in from /pos/history lands on /pos', async () => {
      const crewCashier = sessions.cashier.user;
      const page = await open(null, '/pos/history');
      await poll(() => pathOf(page)).toBe('/login');
      await page.getByLabel('Telephone').fill(crewCashier.phone);
      await page.getByLabel('Mot de passe', { exact: true }).fill('cashier-mot-de-passe');
      await clearNavLog(page);
      await page.getByRole('button', { name: 'Se connecter' }).click();
      await poll(() => pathOf(page)).toBe('/pos');
      expect(await navLog(page)).toEqual([
        { how: 'replace', path: '/' },
        { how: 'replace', path: '/pos' },
      ]);
    });
  });
});
