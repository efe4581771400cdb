// The back office's product list with 50,000 variants (10,000 products of 5, made through the API as
// the register's bench makes them): from `goto('/products')` to the first product row shown, warm
// (assets cached, the session kept), beside its floor measured in the same run: the test page of
// tests/e2e/pages fetching and parsing the same reply through the same client, from its own
// navigation's start. Then one keystroke in the list's search box: the input event handled (React
// filters and renders inside it), then with the style and layout it calls for, and to the frame
// after the rows (two animation frames: at least one frame's wait, whatever the work).
// WEB_ROOT_BEFORE=<another build's web/dist>: that build is timed too, on the same data and in the
// same run, in turns with this tree's (ROUNDS of each, 1 when unset).
import type { BrowserContext, Page, Request } from 'playwright-core';
import { it } from 'vitest';
import { useSession } from '../../tests/e2e/support/fixtures';
import { BULK_VARIANTS, benchOnBulkCatalogue } from './bulkCatalogue';
import { percentile, row, TYPE_SCRIPT, typeIn } from './figures';

const RUNS = Number(process.env.RUNS ?? 10);
const PRODUCTS = Number(process.env.PRODUCTS ?? 10_000);
const VARIANTS = BULK_VARIANTS;
const BEFORE = process.env.WEB_ROOT_BEFORE;
const ROUNDS = Number(process.env.ROUNDS ?? 1);

const bench = benchOnBulkCatalogue('products', PRODUCTS);

// Notes, on the page's clock, when the first product row is in the document.
const WATCH_ROW = `(() => {
  const watch = new MutationObserver(() => {
    if (window.__rowAt !== undefined || !document.querySelector('.data-table tbody td .fw-semibold')) return;
    window.__rowAt = performance.now();
    watch.disconnect();
  });
  watch.observe(document, { childList: true, subtree: true });
})()`;

interface Load {
  ms: number;
  // The active list's request on the same clock: when it was asked, and its last byte in.
  asked: number;
  read: number;
}

const isList = (url: string) => url.includes('/catalogue/products') && url.includes('is_active=true');

const pageTiming = (): { asked: number; read: number; origin: number } | null => {
  const entry = performance
    .getEntriesByType('resource')
    .find((e) => e.name.includes('/catalogue/products') && e.name.includes('is_active=true')) as PerformanceResourceTiming | undefined;
  return entry ? { asked: entry.startTime, read: entry.responseEnd, origin: performance.timeOrigin } : null;
};

// The list's request, from the page's own resource timing, or, for a request a worker made (not in
// the page's timeline), from the browser's timing of it, put on the page's clock.
function watchList(page: Page): () => Promise<{ asked: number; read: number }> {
  let seen: Request | undefined;
  page.on('requestfinished', (request) => {
    if (isList(request.url())) seen = request;
  });
  return async () => {
    const origin = await page.evaluate(() => performance.timeOrigin);
    const own = await page.evaluate(pageTiming);
    if (own) return own;
    if (!seen) return { asked: NaN, read: NaN };
    const t = seen.timing();
    return { asked: t.startTime - origin, read: t.startTime - origin + t.responseEnd };
  };
}

async function pageLoad(context: BrowserContext): Promise<Load> {
  const page = await context.newPage();
  const listTiming = watchList(page);
  await page.goto(bench.server.origin + '/products');
  await page.locator('.data-table tbody td .fw-semibold').first().waitFor({ timeout: 120_000 });
  const ms = await page.evaluate(() => (window as unknown as { __rowAt: number }).__rowAt);
  const timing = await listTiming();
  await page.close();
  return { ms, ...timing };
}

// The floor: the test page's client fetches and parses the list the page asks first, as soon as
// the client is there; the page's clock when the reply is parsed.
async function floorLoad(context: BrowserContext): Promise<Load> {
  const page = await context.newPage();
  const listTiming = watchList(page);
  await page.goto(bench.server.origin + '/e2e.html?view=blob');
  await page.waitForFunction(() => 'zelko' in window, undefined, { timeout: 60_000 });
  const ms = await page.evaluate(async () => {
    const { api } = (window as unknown as { zelko: { api: { get: (p: string, o: object) => Promise<{ data: unknown[] }> } } }).zelko;
    const reply = await api.get('/catalogue/products', { params: { is_active: 'true' } });
    if (!Array.isArray(reply.data) || reply.data.length === 0) throw new Error('liste vide');
    return performance.now();
  });
  const timing = await listTiming();
  await page.close();
  return { ms, ...timing };
}

interface Series {
  pages: Load[];
  floors: Load[];
  keys: number[][];
}

async function series(into: Series): Promise<void> {
  const context = await bench.browser.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });
  await useSession(context, bench.session);
  await context.addInitScript(WATCH_ROW);
  await context.addInitScript(TYPE_SCRIPT);
  // Both fill the browser cache first.
  await pageLoad(context);
  await floorLoad(context);
  // In turns, so that the machine's load weighs on both alike.
  for (let i = 0; i < RUNS; i++) {
    into.floors.push(await floorLoad(context));
    into.pages.push(await pageLoad(context));
  }
  const list = await context.newPage();
  await list.goto(bench.server.origin + '/products');
  await list.locator('.data-table tbody td .fw-semibold').first().waitFor({ timeout: 120_000 });
  const typed = await list.evaluate(typeIn, {
    selector: '.data-table input[type="search"]',
    texts: ['p', 'pr', 'pro', 'produit 1', 'produit 12', '', 's', 'sk', 'sku-4', 'sku-42', '', 'é', 'épi', 'épicerie', ''],
  });
  typed.forEach((v, i) => (into.keys[i] = [...(into.keys[i] ?? []), ...v]));
  await context.close();
}

function table(label: string, { pages, floors, keys }: Series): string[] {
  const page = pages.map((l) => l.ms);
  const floor = floors.map((l) => l.ms);
  const [keyed, laidOut, drawn] = keys;
  return [
    `${label}: ${PRODUCTS} products of ${VARIANTS} variants`,
    '| product list | runs | p50 | p90 | max |',
    '|---|---|---|---|---|',
    row('floor: the test page fetches and parses GET /catalogue/products?is_active=true', floor),
    row('  the list asked', floors.map((l) => l.asked)),
    row('  its last byte in', floors.map((l) => l.read)),
    row('warm load of /products to first row', page),
    row('  the list asked', pages.map((l) => l.asked)),
    row('  its last byte in', pages.map((l) => l.read)),
    row('one keystroke: the input event handled', keyed),
    row('one keystroke: handled, then styled and laid out', laidOut),
    row('one keystroke: to the frame after the rows', drawn),
    '',
    `first rows / floor at p50: ${(percentile(page, 50) / percentile(floor, 50)).toFixed(2)}`,
    '',
  ];
}

it('product list of 50,000 variants: first rows beside the floor, and one keystroke', async () => {
  const before: Series = { pages: [], floors: [], keys: [] };
  const after: Series = { pages: [], floors: [], keys: [] };
  for (let round = 0; round < ROUNDS; round++) {
    if (BEFORE) {
      await bench.serveClient(BEFORE);
      await series(before);
    }
    await bench.serveClient();
    await series(after);
  }
  console.log([...(BEFORE ? table('before (' + BEFORE + ')', before) : []), ...table('this tree', after)].join('\n'));
});
