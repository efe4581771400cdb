// The product page's tools beyond the variants table, against the real server with the test shop:
// packagings (saved, copied, cleared, refused), wholesale tiers, a pack and its total, the variant
// grid twice, a move blocked by each check then done, and a merge through a packaging's factor.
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

interface Packaging {
  id: string;
  name: string;
  factor: string | number;
  display_price: string | null;
}
interface Variant {
  id: string;
  name: string;
  is_active: boolean;
  packagings: Packaging[];
}
interface Product {
  id: string;
  name: string;
  is_active: boolean;
  variants: Variant[];
}
interface Level {
  variant_id: string;
  quantity: string;
}

const flat = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ').replace(/\s+/g, ' ').trim();

describe('product page tools', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  let manager: Session;
  let seed: CatalogueSeed;
  const pages: Page[] = [];
  let made = 0;

  beforeAll(async () => {
    srv = await startProvisionedServer();
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    seed = await seedShop(srv, admin.accessToken);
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
  const record = async (id: string) => (await call<Product>('GET', `/catalogue/products/${id}`)).body;

  async function make(name: string, variants: string[], extra: Record<string, unknown> = {}): Promise<Product> {
    const p = await call<Product>('POST', '/catalogue/products', {
      name: `${name} ${++made}`,
      ...extra,
      variants: [{ name: variants[0], display_price: '10000', floor_price: '8000', cost_price: '6000' }],
    });
    expect(p.status).toBe(201);
    for (const v of variants.slice(1)) {
      const a = await call('POST', `/catalogue/products/${p.body.id}/variants`, { name: v, display_price: '10000', floor_price: '8000' });
      expect(a.status).toBe(201);
    }
    return record(p.body.id);
  }

  async function openSheet(id: string): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, manager);
    const page = await context.newPage();
    pages.push(page);
    await page.goto(srv.origin + '/products/' + id);
    await page.getByRole('heading', { name: 'Fiche produit' }).waitFor();
    return page;
  }

  // Answers every browser box with `accept` and keeps its text.
  function dialogs(page: Page, accept = true) {
    const texts: string[] = [];
    page.on('dialog', (d: Dialog) => {
      texts.push(d.message());
      void (accept ? d.accept() : d.dismiss());
    });
    return texts;
  }

  const card = (page: Page, title: string | RegExp) => page.locator('.card', { has: page.getByRole('heading', { name: title }) });

  it('packagings: saved, copied from another variant, cleared, and a refusal in the server’s words', async () => {
    const p = await make('Ciment', ['Sac 25 kg', 'Sac 50 kg']);
    const [small, large] = p.variants;
    expect((await call('PUT', `/catalogue/variants/${large.id}/packagings`, {
      packagings: [
        { name: 'Palette', unit_label: 'palette', factor: '40', is_base: false, display_price: '390000' },
        { name: 'Lot', unit_label: 'lot', factor: '5', is_base: false },
      ],
    })).status).toBe(200);
    const page = await openSheet(p.id);
    dialogs(page);
    const box = card(page, 'Conditionnements');
    await box.getByText('Aucun conditionnement. La variante se vend uniquement en piece.').waitFor();

    await box.getByRole('button', { name: 'Ajouter un conditionnement' }).click();
    const rows = box.getByTestId('packaging-row');
    await rows.nth(0).getByLabel('Nom').fill('palette ');
    await rows.nth(0).getByLabel('Facteur (× unité de base)').fill('50');
    expect(await rows.nth(0).getByLabel('Prix affiché perso.').getAttribute('placeholder')).toBe('500000.00');
    await rows.nth(0).getByLabel('Facteur (× unité de base)').fill('');
    expect(await rows.nth(0).getByLabel('Prix affiché perso.').getAttribute('placeholder')).toBe('linéaire');
    await rows.nth(0).getByLabel('Facteur (× unité de base)').fill('50');
    await box.getByRole('button', { name: 'Ajouter un conditionnement' }).click();
    await rows.nth(1).getByLabel('Nom').fill('Sachet');
    await rows.nth(1).getByLabel('Facteur (× unité de base)').fill('2');
    await rows.nth(1).getByLabel('Prix coûtant perso.').fill('11000');
    expect(await blockingViolations(page)).toEqual([]);

    // The copy replaces "palette " by the source's "Palette", appends "Lot", and saves nothing.
    await box.getByLabel("Copier les conditionnements d'une autre variante").selectOption({ label: 'Sac 50 kg' });
    await box.getByRole('button', { name: 'Copier ici' }).click();
    await box.getByText('2 conditionnement(s) copié(s) depuis « Sac 50 kg » : vérifiez puis cliquez sur Enregistrer.').waitFor();
    expect(await Promise.all((await rows.all()).map((r) => r.getByLabel('Nom').inputValue()))).toEqual(['Sachet', 'Palette', 'Lot']);
    expect(await rows.nth(1).getByLabel('Prix affiché perso.').inputValue()).toBe('');
    expect((await call<Packaging[]>('GET', `/catalogue/variants/${small.id}/packagings`)).body).toEqual([]);

    await box.getByRole('button', { name: 'Enregistrer' }).click();
    await box.getByText('Conditionnements enregistrés.').waitFor();
    const saved = (await call<Packaging[]>('GET', `/catalogue/variants/${small.id}/packagings`)).body;
    expect(saved.map((k) => [k.name, Number(k.factor)])).toEqual([
      ['Sachet', 2],
      ['Palette', 40],
      ['Lot', 5],
    ]);

    // Two references: the server refuses, its text shows and the rows stay.
    for (const i of [0, 1]) await rows.nth(i).getByLabel('Conditionnement de référence (unité de base)').check();
    await box.getByRole('button', { name: 'Enregistrer' }).click();
    await box.getByText('Un seul conditionnement peut être la référence (unité de base).').waitFor();
    expect(await rows.count()).toBe(3);

    for (let i = 0; i < 3; i++) await rows.nth(0).getByRole('button', { name: 'Retirer' }).click();
    await box.getByRole('button', { name: 'Enregistrer' }).click();
    await box.getByText('Aucun conditionnement. La variante se vend uniquement en piece.').waitFor();
    await box.getByText('Conditionnements enregistrés.').waitFor();
    expect((await call<Packaging[]>('GET', `/catalogue/variants/${small.id}/packagings`)).body).toEqual([]);
  });

  it('tiers: saved, then all removed through the confirmation', async () => {
    const p = await make('Tôle', ['Standard']);
    const page = await openSheet(p.id);
    const asked = dialogs(page);
    const box = card(page, 'Tarifs grossistes (B2B)');
    await box.getByText('Aucun palier.').waitFor();
    await box.getByRole('button', { name: 'Ajouter un palier' }).click();
    await box.getByRole('button', { name: 'Ajouter un palier' }).click();
    const rows = box.getByTestId('tier-row');
    await rows.nth(0).getByLabel('Quantité min.').fill('10');
    await rows.nth(0).getByLabel('Prix unitaire (GNF)').fill('9500');
    await rows.nth(1).getByLabel('Quantité min.').fill('50');
    await rows.nth(1).getByLabel('Prix unitaire (GNF)').fill('9000');
    await box.getByRole('button', { name: 'Enregistrer' }).click();
    await box.getByText('Paliers enregistrés.').waitFor();
    const tiers = (await call<{ min_quantity: number; unit_price: string }[]>('GET', `/distribution/variants/${p.variants[0].id}/tiers`)).body;
    expect(tiers.map((t) => [Number(t.min_quantity), Number(t.unit_price)])).toEqual([
      [10, 9500],
      [50, 9000],
    ]);
    expect(asked).toEqual([]);

    for (let i = 0; i < 2; i++) await rows.nth(0).getByRole('button', { name: 'Retirer' }).click();
    await box.getByRole('button', { name: 'Enregistrer' }).click();
    await box.getByText('Paliers supprimés.').waitFor();
    expect(asked).toEqual([
      'Supprimer tous les paliers de cette variante ? Les ventes en gros utiliseront alors le prix de gros ou le prix affiché.',
    ]);
    expect((await call('GET', `/distribution/variants/${p.variants[0].id}/tiers`)).body).toEqual([]);
  });

  it('a pack of two components with its total, then one removed', async () => {
    const p = await make('Coffret cadeau', ['Standard']);
    const page = await openSheet(p.id);
    const box = card(page, /Pack — Coffret cadeau/);
    await box.getByText("Cette variante n'est pas un pack.").waitFor();
    await box.getByRole('button', { name: 'Configurer en pack' }).click();
    const search = box.getByLabel('Rechercher un produit');

    await search.fill('s');
    expect(await box.locator('.list-group-item').count()).toBe(0);
    await search.fill('sav');
    await box.getByRole('button', { name: /Savon de ménage 200 g — Standard/ }).click();
    expect(await search.inputValue()).toBe('Savon de ménage 200 g — Standard');
    await box.getByLabel('Quantité').fill('3.7');
    await box.getByRole('button', { name: 'Ajouter au pack' }).click();
    await box.getByTestId('pack-item').first().waitFor();
    expect(await search.inputValue()).toBe('');
    expect(await box.getByLabel('Quantité').inputValue()).toBe('1');

    await search.fill('EAU MIN');
    await box.getByRole('button', { name: /Eau minérale 1,5 L — Standard/ }).click();
    await box.getByLabel('Quantité').fill('2');
    await box.getByRole('button', { name: 'Ajouter au pack' }).click();
    await expect.poll(() => box.getByTestId('pack-item').count()).toBe(2);
    // 3 × 2 500 + 2 × 1 000
    expect(flat(await box.getByTestId('pack-total').textContent())).toBe('9 500 GNF');
    expect(flat(await box.locator('.badge').textContent())).toBe('2 composants');
    expect(await blockingViolations(page)).toEqual([]);

    await box.getByTestId('pack-item').first().getByRole('button', { name: 'Retirer du pack' }).click();
    await expect.poll(() => box.getByTestId('pack-item').count()).toBe(1);
    expect(flat(await box.getByTestId('pack-total').textContent())).toBe('2 000 GNF');
    await box.getByRole('button', { name: /Réduire/ }).click();
    await box.getByText("Cette variante n'est pas un pack.").waitFor();
    expect(flat(await box.locator('.badge').textContent())).toBe('1 composant');
  });

  it('a grid, then a second grid that skips what exists', async () => {
    const p = await make('Polo', ['Standard']);
    const page = await openSheet(p.id);
    const variants = card(page, /^Variantes \(/);
    await variants.getByRole('button', { name: 'Générer une grille' }).click();
    const dialog = page.getByRole('dialog', { name: 'Générer une grille de variantes' });
    await dialog.getByText('Indiquez au moins une valeur (taille ou couleur).').waitFor();
    expect(await dialog.getByRole('button', { name: 'Créer 0 variante(s)' }).isDisabled()).toBe(true);
    await dialog.getByLabel('Tailles (séparées par des virgules)').fill('S, M, m ,');
    await dialog.getByLabel('Couleurs (séparées par des virgules)').fill('Noir, Blanc');
    await dialog.getByLabel('Préfixe SKU (optionnel)').fill('PO');
    await dialog.getByLabel('Prix affiché (GNF) *').fill('12000');
    await dialog.getByText('4 combinaison(s) à créer (les existantes sont ignorées).').waitFor();
    expect(await dialog.getByRole('button', { name: 'Créer 4 variante(s)' }).isDisabled()).toBe(true);
    await dialog.getByLabel('Prix plancher (GNF) *').fill('10000');
    expect(await blockingViolations(page)).toEqual([]);
    await dialog.getByRole('button', { name: 'Créer 4 variante(s)' }).click();
    await dialog.getByText('4 variante(s) créée(s).').waitFor();
    await page.getByRole('heading', { name: 'Variantes (5)' }).waitFor();
    await dialog.getByRole('button', { name: 'Fermer', exact: true }).click();

    await variants.getByRole('button', { name: 'Générer une grille' }).click();
    // Every field was forgotten on closing.
    expect(await dialog.getByLabel('Tailles (séparées par des virgules)').inputValue()).toBe('');
    expect(await dialog.getByLabel('Prix coûtant (GNF)').inputValue()).toBe('0');
    await dialog.getByLabel('Tailles (séparées par des virgules)').fill('s, L');
    await dialog.getByLabel('Couleurs (séparées par des virgules)').fill('noir ');
    await dialog.getByLabel('Prix affiché (GNF) *').fill('12000');
    await dialog.getByLabel('Prix plancher (GNF) *').fill('10000');
    await dialog.getByRole('button', { name: 'Créer 2 variante(s)' }).click();
    await dialog.getByText('1 variante(s) créée(s), 1 déjà existante(s) ignorée(s).').waitFor();
    expect(flat(await dialog.getByTestId('grid-result').textContent())).toContain('Créées : L / noir');
    expect(flat(await dialog.getByTestId('grid-result').textContent())).toContain('Ignorées : s / noir');
    await page.getByRole('heading', { name: 'Variantes (6)' }).waitFor();
    await page.keyboard.press('Escape');
    expect(await dialog.count()).toBe(0);
    expect((await record(p.id)).variants.map((v) => v.name)).toEqual(['Standard', 'S / Noir', 'S / Blanc', 'M / Noir', 'M / Blanc', 'L / noir']);
  });

  it('a move blocked by each check, then the last variant moved: the emptied product deactivated, the stock kept', async () => {
    const target = await make('Pneu 16 pouces', ['Bleu ']);
    const otherUnit = await make('Pneu au mètre', ['Standard'], { base_unit: 'm' });
    const source = await make('Pneu doublon', ['Standard']);
    const variant = source.variants[0];
    expect([200, 201]).toContain((await call('POST', '/stock/restock', { store_id: seed.stores[0], variant_id: variant.id, quantity: 7 })).status);
    const page = await openSheet(source.id);
    await page.getByRole('button', { name: "Transformer en variante d'un autre produit" }).click();
    const panel = card(page, "Transformer en variante d'un autre produit");
    const move = panel.getByRole('button', { name: 'Déplacer' });
    await panel.getByText('Je confirme le déplacement ; ce produit, sans variante, sera désactivé.').waitFor();
    await panel.getByLabel('Je confirme le déplacement ; ce produit, sans variante, sera désactivé.').check();
    expect(await move.isDisabled()).toBe(true);

    const choose = async (name: string) => {
      await panel.getByLabel('Produit de destination').fill(name);
      await page.getByRole('option', { name: new RegExp(name) }).click();
    };
    await choose(otherUnit.name);
    await panel.getByText('Unités de stock différentes (« piece » ≠ « m ») : déplacement impossible.').waitFor();
    expect(await move.isDisabled()).toBe(true);

    await choose(target.name);
    expect(await panel.getByText(/Unités de stock différentes/).count()).toBe(0);
    await panel.getByLabel('Nom de la variante dans ce produit').fill(' bleu');
    await panel.getByText('Ce produit a déjà une variante « bleu » : choisissez un autre nom.').waitFor();
    expect(await move.isDisabled()).toBe(true);
    await panel.getByLabel('Nom de la variante dans ce produit').fill('  ');
    expect(await move.isDisabled()).toBe(true);
    expect(await blockingViolations(page)).toEqual([]);

    await panel.getByLabel('Nom de la variante dans ce produit').fill(' Rouge ');
    await move.click();
    await page.waitForURL(srv.origin + '/products/' + target.id);
    await page.getByRole('heading', { name: 'Variantes (2)' }).waitFor();
    expect((await record(target.id)).variants.map((v) => v.name.trim())).toEqual(['Bleu', 'Rouge']);
    expect((await record(source.id)).is_active).toBe(false);
    const levels = (await call<Level[]>('GET', `/stock?store_id=${seed.stores[0]}`)).body;
    expect(Number(levels.find((l) => l.variant_id === variant.id)?.quantity)).toBe(7);
  });

  it('a merge through a packaging’s factor: its message and the page it opens', async () => {
    const kept = await make('Gobelet carton', ['Standard']);
    expect((await call('PUT', `/catalogue/variants/${kept.variants[0].id}/packagings`, {
      packagings: [{ name: 'Colis', unit_label: 'colis', factor: '12', is_base: false }],
    })).status).toBe(200);
    const duplicate = await make('Gobelet doublon', ['Lot de 12']);
    expect([200, 201]).toContain(
      (await call('POST', '/stock/restock', { store_id: seed.stores[0], variant_id: duplicate.variants[0].id, quantity: 2.5 })).status,
    );
    const page = await openSheet(duplicate.id);
    const messages = dialogs(page);
    await page.getByRole('button', { name: 'Fusionner cette fiche dans une autre (doublon)' }).click();
    const panel = card(page, 'Fusionner une fiche en doublon');
    await panel.getByText('1 piece de cette fiche = combien de unités ?').waitFor();
    await panel.getByLabel('Fiche à conserver').fill('gobelet carton');
    await page.getByRole('option', { name: `${kept.name} — Standard` }).click();
    await panel.getByLabel('… ou reprendre un conditionnement de la fiche conservée').selectOption({ label: '1 piece = 1 Colis (12 piece)' });
    expect(await panel.getByLabel('1 piece de cette fiche = combien de piece ?').inputValue()).toBe('12');
    await panel.getByLabel('1 piece de cette fiche = combien de piece ?').fill('0');
    await panel.getByLabel('Je confirme : cette fiche sera désactivée après transfert de son stock.').check();
    expect(await panel.getByRole('button', { name: 'Fusionner' }).isDisabled()).toBe(true);
    await panel.getByLabel('… ou reprendre un conditionnement de la fiche conservée').selectOption({ label: '1 piece = 1 Colis (12 piece)' });
    await panel.getByLabel('Motif (optionnel)').fill('BC-00001 saisi sur l’ancienne fiche');
    expect(await blockingViolations(page)).toEqual([]);
    await panel.getByRole('button', { name: 'Fusionner' }).click();
    await page.waitForURL(srv.origin + '/products/' + kept.id);
    expect(messages).toEqual(['Fusion effectuée : 30 piece crédités sur la fiche conservée.']);
    expect((await call<Product>('GET', `/catalogue/products/${duplicate.id}`)).body.variants).toEqual([]);
  });
});
