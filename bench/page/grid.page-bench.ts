// The variant grid on the product page, warm: from the click on "Créer 100 variante(s)" to the
// heading "Variantes (101)", beside its floor measured in turns in the same run (the test page of
// tests/e2e/pages making the same grid POST and product GET through the same client), and to the
// table's 101 rows in the document, which the page may draw a screen first. Each run
// takes a product of its own, made through the API. The product page at 101 active variants must
// load nothing for its pack and vehicle cards, which stay collapsed: their calls are counted.
//
// Then the choosers, on the bulk catalogue of 50,000 variants (PRODUCTS products of 5): opening the
// move and the merge panels, from the click on its button to the first option of its chooser drawn,
// beside the floor of fetching and parsing the same catalogue (GET /catalogue/products) through the
// same client; a keystroke in each chooser; and the pack search: its catalogue fetches counted over
// two expansions, and a keystroke once the catalogue is in.
import type { BrowserContext } from 'playwright-core';
import { it } from 'vitest';
import { apiCall, useSession } from '../../tests/e2e/support/fixtures';
import { benchOnBulkCatalogue } from './bulkCatalogue';
import { percentile, row, TYPE_SCRIPT, typeIn } from './figures';

const RUNS = Number(process.env.RUNS ?? 8);
const PRODUCTS = Number(process.env.PRODUCTS ?? 10_000);
// WEB_ROOT_BEFORE=<another build's web/dist>: its choosers are timed too, on the same data, in turns
// with this tree's (ROUNDS of each, 1 when unset).
const BEFORE = process.env.WEB_ROOT_BEFORE;
const ROUNDS = Number(process.env.ROUNDS ?? 1);
const SIZES = Array.from({ length: 10 }, (_, i) => `T${36 + i}`);
const COLORS = Array.from({ length: 10 }, (_, i) => `Teinte ${i}`);

const bench = benchOnBulkCatalogue('grid', PRODUCTS);
let made = 0;

async function freshProduct(): Promise<string> {
  const reply = await apiCall<{ id: string }>(
    bench.server,
    'POST',
    '/catalogue/products',
    { name: `Chemise grille ${++made}`, variants: [{ name: 'Standard', display_price: '5000', floor_price: '4000' }] },
    bench.session.accessToken,
  );
  if (reply.status !== 201) throw new Error('produit : ' + reply.status);
  return reply.body.id;
}

async function pageGrid(context: BrowserContext): Promise<{ ms: number; rowsMs: number; cardCalls: number }> {
  const id = await freshProduct();
  const page = await context.newPage();
  let cardCalls = 0;
  page.on('request', (r) => {
    if (/\/(bundle-items|fitments)$/.test(new URL(r.url()).pathname)) cardCalls++;
  });
  await page.goto(bench.server.origin + '/products/' + id);
  await page.getByRole('button', { name: 'Générer une grille' }).click();
  const dialog = page.getByRole('dialog', { name: 'Générer une grille de variantes' });
  await dialog.getByLabel('Tailles (séparées par des virgules)').fill(SIZES.join(', '));
  await dialog.getByLabel('Couleurs (séparées par des virgules)').fill(COLORS.join(', '));
  await dialog.getByLabel('Préfixe SKU (optionnel)').fill('GR' + made);
  await dialog.getByLabel('Prix affiché (GNF) *').fill('5000');
  await dialog.getByLabel('Prix plancher (GNF) *').fill('4000');
  const submit = dialog.getByRole('button', { name: 'Créer 100 variante(s)' });
  await submit.waitFor();
  // Timed on the page's clock: the click, then the heading in the document, then its 101 rows.
  const { ms, rowsMs } = await page.evaluate(async () => {
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Créer 100 variante(s)')!;
    const t0 = performance.now();
    let ms = 0;
    const done = new Promise<number>((resolve) => {
      const watch = new MutationObserver(() => {
        if (ms === 0 && [...document.querySelectorAll('h5')].some((h) => h.textContent === 'Variantes (101)')) ms = performance.now() - t0;
        if (ms !== 0 && document.querySelectorAll('[data-testid="variant-row"]').length === 101) {
          watch.disconnect();
          resolve(performance.now() - t0);
        }
      });
      watch.observe(document, { childList: true, subtree: true, characterData: true });
    });
    button.click();
    const rowsMs = await done;
    return { ms, rowsMs };
  });
  await page.close();
  return { ms, rowsMs, cardCalls };
}

async function floorGrid(context: BrowserContext): Promise<number> {
  const id = await freshProduct();
  const page = await context.newPage();
  await page.goto(bench.server.origin + '/e2e.html?view=blob');
  await page.waitForFunction(() => 'zelko' in window, undefined, { timeout: 60_000 });
  const body = { sizes: SIZES, colors: COLORS, sku_prefix: 'GF' + made, display_price: '5000', floor_price: '4000', cost_price: '0', negotiable: true };
  const ms = await page.evaluate(
    async ({ id, body }) => {
      type Api = { post: (p: string, b: unknown) => Promise<unknown>; get: (p: string) => Promise<{ data: { variants: unknown[] } }> };
      const { api } = (window as unknown as { zelko: { api: Api } }).zelko;
      const t0 = performance.now();
      await api.post(`/catalogue/products/${id}/variant-grid`, body);
      const product = await api.get(`/catalogue/products/${id}`);
      if (product.data.variants.length !== 101) throw new Error('grille incomplète');
      return performance.now() - t0;
    },
    { id, body },
  );
  await page.close();
  return ms;
}

it('a grid of 100 from the click to "Variantes (101)", beside the same calls alone', async () => {
  const context = await bench.browser.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });
  await useSession(context, bench.session);
  // Both fill the browser cache first.
  await pageGrid(context);
  await floorGrid(context);
  const page: number[] = [];
  const rows: number[] = [];
  const floor: number[] = [];
  let cardCalls = 0;
  for (let i = 0; i < RUNS; i++) {
    floor.push(await floorGrid(context));
    const run = await pageGrid(context);
    page.push(run.ms);
    rows.push(run.rowsMs);
    cardCalls += run.cardCalls;
  }
  await context.close();
  console.log(
    [
      '| variant grid, 10 × 10 | runs | p50 | p90 | max |',
      '|---|---|---|---|---|',
      row('floor: the test page posts the grid and gets the product', floor),
      row('product page: click to "Variantes (101)"', page),
      row('  click to its 101 rows in the document', rows),
      '',
      `page / floor at p50: ${(percentile(page, 50) / percentile(floor, 50)).toFixed(2)}`,
      `calls of the pack and vehicle cards: ${cardCalls}`,
    ].join('\n'),
  );
});

// Runs in the page: resolves, on the page's clock, once `ready()` holds after a change of the document.
const UNTIL = `window.__until = (ready) => new Promise((done) => {
  if (ready()) return done(performance.now());
  const watch = new MutationObserver(() => {
    if (!ready()) return;
    watch.disconnect();
    done(performance.now());
  });
  watch.observe(document, { childList: true, subtree: true, characterData: true });
})`;

interface Typed {
  handled: number[];
  placed: number[];
  shown: number[];
}
const typed = (): Typed => ({ handled: [], placed: [], shown: [] });
const addTyped = (to: Typed, [handled, placed, shown]: number[][]) => {
  to.handled.push(...handled);
  to.placed.push(...placed);
  to.shown.push(...shown);
};

const MOVE_TEXTS = ['p', 'pr', 'produit 4', 'produit 42', 'produit 421', '', 'r', 'ri', 'riz', 'savon', 'unité', ''];
const MERGE_TEXTS = ['s', 'sk', 'sku-4', 'sku-42', 'sku-421', '', 'v', 'v3', 'produit 9', 'produit 99 huile', 'eau — v2', ''];
// Ends cleared, so that the next expansion starts with no results shown.
const PACK_TEXTS = ['pro', 'prod', 'produit 1', 'produit 12', 'produit 123', 'sa', 'sav', 'savon', 'hu', 'hui', 'produit 9 huile', ''];

// The product page with one panel opened: from the click on its button to its chooser's first option
// drawn (the list opened as soon as the chooser is there), then a keystroke in the chooser.
async function openPanel(context: BrowserContext, productId: string, which: 'move' | 'merge', into: Typed): Promise<number> {
  const page = await context.newPage();
  await page.goto(bench.server.origin + '/products/' + productId);
  const label = which === 'move' ? "Transformer en variante d'un autre produit" : 'Fusionner cette fiche dans une autre (doublon)';
  await page.getByRole('button', { name: label }).waitFor({ timeout: 60_000 });
  const ms = await page.evaluate(
    async ({ label, id }) => {
      const until = (window as unknown as { __until: (ready: () => unknown) => Promise<number> }).__until;
      const button = [...document.querySelectorAll('button')].find((b) => b.textContent === label)!;
      const t0 = performance.now();
      button.click();
      await until(() => document.getElementById(id));
      document.getElementById(id)!.click();
      const at = await until(() => document.querySelector(`#${id}-list li[role="option"]`));
      return at - t0;
    },
    { label, id: which + '-target' },
  );
  const id = which + '-target';
  addTyped(
    into,
    await page.evaluate(typeIn, { selector: '#' + id, texts: which === 'move' ? MOVE_TEXTS : MERGE_TEXTS }),
  );
  await page.close();
  return ms;
}

async function floorCatalogue(context: BrowserContext): Promise<number> {
  const page = await context.newPage();
  await page.goto(bench.server.origin + '/e2e.html?view=blob');
  await page.waitForFunction(() => 'zelko' in window, undefined, { timeout: 60_000 });
  const ms = await page.evaluate(async () => {
    const { api } = (window as unknown as { zelko: { api: { get: (p: string) => Promise<{ data: unknown[] }> } } }).zelko;
    const t0 = performance.now();
    const reply = await api.get('/catalogue/products');
    if (!Array.isArray(reply.data) || reply.data.length === 0) throw new Error('liste vide');
    return performance.now() - t0;
  });
  await page.close();
  return ms;
}

// Expands the product's pack card twice; at each expansion the first search waits for the catalogue,
// then the keystrokes are timed. Returns the catalogue fetches the card made.
async function packSearch(context: BrowserContext, productId: string, into: Typed): Promise<number> {
  const page = await context.newPage();
  let fetches = 0;
  page.on('request', (r) => {
    if (new URL(r.url()).pathname.endsWith('/catalogue/products')) fetches++;
  });
  await page.goto(bench.server.origin + '/products/' + productId);
  const expand = page.getByRole('button', { name: 'Configurer en pack' });
  await expand.waitFor({ timeout: 60_000 });
  const before = fetches;
  for (let round = 0; round < 2; round++) {
    await expand.click();
    const search = page.getByLabel('Rechercher un produit', { exact: true });
    const id = (await search.getAttribute('id'))!;
    await search.fill('pr');
    await page.locator(`#${id} ~ .list-group button`).first().waitFor({ timeout: 60_000 });
    addTyped(
      into,
      await page.evaluate(typeIn, { selector: '#' + id, texts: PACK_TEXTS }),
    );
    await page.getByRole('button', { name: 'Réduire' }).click();
  }
  await page.close();
  return fetches - before;
}

interface ChooserFigures {
  floor: number[];
  move: number[];
  merge: number[];
  moveKeys: Typed;
  mergeKeys: Typed;
}

const chooserFigures = (): ChooserFigures => ({ floor: [], move: [], merge: [], moveKeys: typed(), mergeKeys: typed() });

// RUNS of the floor and both panels, in turns, on the client being served.
async function timeChoosers(context: BrowserContext, productId: string, into: ChooserFigures) {
  // Each fills the browser cache and the server's kept list first.
  await floorCatalogue(context);
  await openPanel(context, productId, 'move', typed());
  await openPanel(context, productId, 'merge', typed());
  for (let i = 0; i < RUNS; i++) {
    into.floor.push(await floorCatalogue(context));
    into.move.push(await openPanel(context, productId, 'move', into.moveKeys));
    into.merge.push(await openPanel(context, productId, 'merge', into.mergeKeys));
  }
}

function chooserTable(label: string, f: ChooserFigures): string[] {
  const f50 = percentile(f.floor, 50);
  return [
    `${label}: ${PRODUCTS} products of 5 variants`,
    '| choosers | runs | p50 | p90 | max |',
    '|---|---|---|---|---|',
    row('floor: the test page fetches and parses GET /catalogue/products', f.floor),
    row('move panel: click to the first option drawn', f.move),
    row('merge panel: click to the first option drawn', f.merge),
    row('move chooser, one keystroke: handled', f.moveKeys.handled),
    row('  handled, styled and laid out', f.moveKeys.placed),
    row('  to the frame after', f.moveKeys.shown),
    row('merge chooser, one keystroke: handled', f.mergeKeys.handled),
    row('  handled, styled and laid out', f.mergeKeys.placed),
    row('  to the frame after', f.mergeKeys.shown),
    '',
    `move / floor at p50: ${(percentile(f.move, 50) / f50).toFixed(2)}; merge / floor: ${(percentile(f.merge, 50) / f50).toFixed(2)}`,
    '',
  ];
}

it('the move and merge choosers and the pack search on the bulk catalogue', async () => {
  const context = await bench.browser.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });
  await useSession(context, bench.session);
  await context.addInitScript(UNTIL);
  await context.addInitScript(TYPE_SCRIPT);
  const productId = await freshProduct();
  const before = chooserFigures();
  const after = chooserFigures();
  for (let round = 0; round < ROUNDS; round++) {
    if (BEFORE) {
      await bench.serveClient(BEFORE);
      await timeChoosers(context, productId, before);
    }
    await bench.serveClient();
    await timeChoosers(context, productId, after);
  }
  const packKeys = typed();
  const fetches: number[] = [];
  for (let i = 0; i < Math.max(1, Math.ceil(RUNS / 4)); i++) fetches.push(await packSearch(context, productId, packKeys));
  await context.close();
  console.log(
    [
      ...(BEFORE ? chooserTable('before (' + BEFORE + ')', before) : []),
      ...chooserTable('this tree', after),
      '| pack search | runs | p50 | p90 | max |',
      '|---|---|---|---|---|',
      row('pack search, one keystroke: handled', packKeys.handled),
      row('  handled, styled and laid out', packKeys.placed),
      row('  to the frame after', packKeys.shown),
      '',
      `pack search: catalogue fetches over two expansions, each page: ${fetches.join(', ')}`,
    ].join('\n'),
  );
});
