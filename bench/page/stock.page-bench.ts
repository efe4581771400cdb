// The stock levels of 50,000 variants (10,000 products of 5, made through the API) in two stores
// (each level made by a restock): from `goto('/stock')` to the first stock row shown, warm (assets
// cached, the session kept), beside its floor measured in the same run: the test page of
// tests/e2e/pages fetching and parsing the two lists the page waits for (GET /stores/ and GET
// /stock/) through the same client, from its own navigation's start. Then one keystroke in the
// table's search box (the input event handled, and to the frame after the rows), and one in a
// quantity of a purchase order of 200 lines.
//
// The server listens on the client's own port 8765 (taken in turn with the shell tests), so the
// pages need no routing, which would turn the browser cache off.
//
// KEEP_HOME=<folder> keeps the server's home there: a first run makes the data in it (some 150,000
// calls at 10,000 products), later runs of the same PRODUCTS start on it without making it again
// (the bench only reads).
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { launchBrowser } from '../../tests/e2e/support/browser';
import { apiCall, signIn, startProvisionedServer, useSession, type ProvisionedServer, type Session, type StoreRecord } from '../../tests/e2e/support/fixtures';
import { buildTestPages } from '../../tests/e2e/support/pages';
import { startServer, WEB_DIST } from '../../tests/e2e/support/server';
import { acquireShellPort } from '../../tests/e2e/support/shellPort';
import { percentile, row } from './figures';

const RUNS = Number(process.env.RUNS ?? 10);
const PRODUCTS = Number(process.env.PRODUCTS ?? 10_000);
const VARIANTS = 5;
const ORDER_LINES = 200;
const KEEP_HOME = process.env.KEEP_HOME;
const STORES = ['Magasin Centre', 'Dépôt Matoto'];

let outDir: string;
let server: ProvisionedServer;
let browser: Browser;
let session: Session;
let releasePort: (() => void) | undefined;

// A kept home made for this many products, with the admin's sign-in.
function keptData(): { phone: string; password: string } | null {
  if (!KEEP_HOME || !existsSync(join(KEEP_HOME, 'made.json'))) return null;
  const made = JSON.parse(readFileSync(join(KEEP_HOME, 'made.json'), 'utf8')) as { products: number; phone: string; password: string };
  if (made.products !== PRODUCTS) throw new Error(`${KEEP_HOME} tient ${made.products} produits, pas ${PRODUCTS}`);
  return made;
}

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'zelko-bench-stock-'));
  await buildTestPages(outDir);
  cpSync(WEB_DIST, outDir, { recursive: true, force: false });
  releasePort = await acquireShellPort();
  const kept = keptData();
  if (kept) {
    const started = await startServer({ home: KEEP_HOME, args: ['--web-root', outDir, '--test-controls'], port: 8765 });
    session = await signIn(started, kept.phone, kept.password);
    const stores = (await apiCall<StoreRecord[]>(started, 'GET', '/stores/', undefined, session.accessToken)).body;
    server = Object.assign(started, { tenantName: '', admin: { id: session.user.id, fullName: '', phone: kept.phone, password: kept.password, role: 'admin' as const }, stores });
    browser = await launchBrowser();
    return;
  }
  if (KEEP_HOME) {
    rmSync(KEEP_HOME, { recursive: true, force: true });
    mkdirSync(KEEP_HOME, { recursive: true });
  }
  server = await startProvisionedServer({ args: ['--web-root', outDir], port: 8765, stores: STORES, home: KEEP_HOME });
  session = await signIn(server, server.admin.phone, server.admin.password);
  await makeData();
  if (KEEP_HOME)
    writeFileSync(join(KEEP_HOME, 'made.json'), JSON.stringify({ products: PRODUCTS, phone: server.admin.phone, password: server.admin.password }));
  browser = await launchBrowser();
}, 7_200_000);

async function makeData() {
  const ok = (reply: { status: number; body: unknown }, what: string) => {
    if (reply.status >= 300) throw new Error(what + ' : ' + reply.status + ' ' + JSON.stringify(reply.body));
    return reply.body as { id: string; variants: { id: string }[] };
  };
  const stores = server.stores.map((s) => s.id);
  const variant = (i: number, v: number) => ({ name: 'V' + v, sku: `SKU-${i}-${v}`, display_price: '1000' });
  const restock = async (variantId: string, i: number) => {
    for (const store of stores)
      ok(
        await apiCall(server, 'POST', '/stock/restock', { store_id: store, variant_id: variantId, quantity: 1 + (i % 40), unit_cost: '800' }, session.accessToken),
        'réappro',
      );
  };
  // A product starts with one variant; the others come one by one.
  const one = async (i: number) => {
    const product = ok(
      await apiCall(
        server,
        'POST',
        '/catalogue/products',
        { name: `Produit ${i} ${['riz', 'huile', 'savon', 'eau', 'sucre'][i % 5]}`, category: ['Épicerie', 'Boissons', 'Hygiène'][i % 3], variants: [variant(i, 0)] },
        session.accessToken,
      ),
      'produit',
    );
    await restock(product.variants[0].id, i);
    for (let v = 1; v < VARIANTS; v++) {
      const added = ok(await apiCall(server, 'POST', `/catalogue/products/${product.id}/variants`, variant(i, v), session.accessToken), 'variante');
      await restock(added.id, i);
    }
  };
  let next = 0;
  await Promise.all(
    Array.from({ length: 8 }, async () => {
      while (next < PRODUCTS) await one(next++);
    }),
  );
}
afterAll(async () => {
  await browser?.close();
  if (KEEP_HOME) await server?.halt();
  else await server?.stop();
  releasePort?.();
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

const ROW = '.data-table tbody td button[title="Cliquer pour modifier le seuil"]';

// Notes, on the page's clock, when the first stock row is in the document.
const WATCH_ROW = `(() => {
  const watch = new MutationObserver(() => {
    if (window.__rowAt !== undefined || !document.querySelector('${ROW}')) return;
    window.__rowAt = performance.now();
    watch.disconnect();
  });
  watch.observe(document, { childList: true, subtree: true });
})()`;

async function pageLoad(context: BrowserContext): Promise<number> {
  const page = await context.newPage();
  await page.goto(server.origin + '/stock');
  await page.locator(ROW).first().waitFor({ timeout: 120_000 });
  const ms = await page.evaluate(() => (window as unknown as { __rowAt: number }).__rowAt);
  await page.close();
  return ms;
}

// The floor: the test page's client fetches and parses the two lists the page waits for together.
async function floorLoad(context: BrowserContext): Promise<number> {
  const page = await context.newPage();
  await page.goto(server.origin + '/e2e.html?view=blob');
  await page.waitForFunction(() => 'zelko' in window, undefined, { timeout: 60_000 });
  const ms = await page.evaluate(async () => {
    const { api } = (window as unknown as { zelko: { api: { get: (p: string) => Promise<{ data: unknown[] }> } } }).zelko;
    const [stores, levels] = await Promise.all([api.get('/stores/'), api.get('/stock/')]);
    if (stores.data.length === 0 || levels.data.length === 0) throw new Error('liste vide');
    return performance.now();
  });
  await page.close();
  return ms;
}

// Types texts one at a time into an input: the input event handled, and to the second frame after.
async function keystrokes(page: Page, selector: string, texts: string[]): Promise<number[][]> {
  return page.evaluate(
    async ([sel, all]) => {
      const input = document.querySelector<HTMLInputElement>(sel)!;
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      const frame = () => new Promise<void>((done) => requestAnimationFrame(() => done()));
      const handled: number[] = [];
      const shown: number[] = [];
      for (const text of all) {
        const t0 = performance.now();
        setValue.call(input, text);
        input.dispatchEvent(new Event('input', { bubbles: true }));
        handled.push(performance.now() - t0);
        await frame();
        await frame();
        shown.push(performance.now() - t0);
      }
      return [handled, shown];
    },
    [selector, texts] as const,
  );
}

it('stock levels of 50,000 variants in two stores, and a purchase order of 200 lines', async () => {
  const context = await browser.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });
  await useSession(context, session);
  await context.addInitScript(WATCH_ROW);
  await pageLoad(context);
  await floorLoad(context);
  const page: number[] = [];
  const floor: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    floor.push(await floorLoad(context));
    page.push(await pageLoad(context));
  }

  const list = await context.newPage();
  await list.goto(server.origin + '/stock');
  await list.locator(ROW).first().waitFor({ timeout: 120_000 });
  const [searchHandled, searchShown] = await keystrokes(list, '.data-table input[type="search"]', [
    'p', 'pr', 'produit 1', 'produit 12', '', 's', 'sku-4', 'sku-42', '', 'h', 'huile', '',
  ]);

  const orders = await context.newPage();
  await orders.goto(server.origin + '/suppliers/orders');
  await orders.getByRole('button', { name: 'Nouveau bon de commande' }).click();
  const dialog = orders.getByRole('dialog');
  for (let i = 1; i < ORDER_LINES; i++) await dialog.getByRole('button', { name: '+ Ligne', exact: true }).click();
  await dialog.getByLabel('Quantité de la ligne ' + ORDER_LINES).waitFor();
  const [lineHandled, lineShown] = await keystrokes(orders, `[aria-label="Quantité de la ligne ${ORDER_LINES / 2}"]`, [
    '1', '12', '123', '12', '1', '', '4', '45', '4', '', '7', '',
  ]);
  await context.close();

  console.log(
    [
      `${PRODUCTS} products of ${VARIANTS} variants, 2 stores`,
      '| stock levels | runs | p50 | p90 | max |',
      '|---|---|---|---|---|',
      row('floor: the test page fetches and parses GET /stores/ and GET /stock/', floor),
      row('warm load of /stock to first row', page),
      row('search keystroke: the input event handled', searchHandled),
      row('search keystroke: to the frame after the rows', searchShown),
      row(`order of ${ORDER_LINES} lines, quantity keystroke: handled`, lineHandled),
      row(`order of ${ORDER_LINES} lines, quantity keystroke: to the frame after`, lineShown),
      '',
      `first rows / floor at p50: ${(percentile(page, 50) / percentile(floor, 50)).toFixed(2)}`,
    ].join('\n'),
  );
});
