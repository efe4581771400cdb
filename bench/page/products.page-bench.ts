// The back office's product list with 50,000 variants (10,000 products of 5, made through the API as
// the register's bench makes them): from `goto('/products')` to the first product row shown, warm
// (assets cached, the session kept), beside its floor measured in the same run: the test page of
// tests/e2e/pages fetching and parsing the same reply through the same client, from its own
// navigation's start. Then one keystroke in the list's search box: the input event handled (React
// filters and renders inside it), and to the frame after the rows.
//
// The server listens on the client's own port 8765 (taken in turn with the shell tests), so the
// pages need no routing, which would turn the browser cache off.
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, BrowserContext } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { launchBrowser } from '../../tests/e2e/support/browser';
import { apiCall, signIn, startProvisionedServer, useSession, type ProvisionedServer, type Session } from '../../tests/e2e/support/fixtures';
import { buildTestPages } from '../../tests/e2e/support/pages';
import { WEB_DIST } from '../../tests/e2e/support/server';
import { acquireShellPort } from '../../tests/e2e/support/shellPort';
import { percentile, row } from './figures';

const RUNS = Number(process.env.RUNS ?? 10);
const PRODUCTS = Number(process.env.PRODUCTS ?? 10_000);
const VARIANTS = 5;

let outDir: string;
let server: ProvisionedServer;
let browser: Browser;
let session: Session;
let releasePort: (() => void) | undefined;

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'zelko-bench-products-'));
  await buildTestPages(outDir);
  cpSync(WEB_DIST, outDir, { recursive: true, force: false });
  releasePort = await acquireShellPort();
  server = await startProvisionedServer({ args: ['--web-root', outDir], port: 8765 });
  session = await signIn(server, server.admin.phone, server.admin.password);
  const variant = (i: number, v: number) => ({
    name: 'V' + v,
    sku: `SKU-${i}-${v}`,
    barcode: String(6_200_000_000_000 + i * VARIANTS + v),
    display_price: String(500 + ((i * 7 + v) % 900) * 100),
    floor_price: '0',
    cost_price: '0',
    negotiable: true,
  });
  const ok = (reply: { status: number; body: unknown }, what: string) => {
    if (reply.status >= 300) throw new Error(what + ' : ' + reply.status + ' ' + JSON.stringify(reply.body));
    return reply.body as { id: string };
  };
  const one = async (i: number) => {
    const product = ok(
      await apiCall(
        server,
        'POST',
        '/catalogue/products',
        {
          name: `Produit ${i} ${['riz', 'huile', 'savon', 'eau', 'sucre'][i % 5]}`,
          category: ['Épicerie', 'Boissons', 'Hygiène'][i % 3],
          description: i % 2 === 0 ? 'Article de démonstration numéro ' + i + ', conditionné pour la vente au détail et en gros' : undefined,
          product_type: 'finished_good',
          variants: [variant(i, 0)],
        },
        session.accessToken,
      ),
      'produit',
    );
    for (let v = 1; v < VARIANTS; v++) {
      ok(await apiCall(server, 'POST', `/catalogue/products/${product.id}/variants`, variant(i, v), session.accessToken), 'variante');
    }
  };
  let next = 0;
  await Promise.all(
    Array.from({ length: 8 }, async () => {
      while (next < PRODUCTS) await one(next++);
    }),
  );
  browser = await launchBrowser();
}, 1_800_000);
afterAll(async () => {
  await browser?.close();
  await server?.stop();
  releasePort?.();
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

// Notes, on the page's clock, when the first product row is in the document.
const WATCH_ROW = `(() => {
  const watch = new MutationObserver(() => {
    if (window.__rowAt !== undefined || !document.querySelector('.data-table tbody td .fw-semibold')) return;
    window.__rowAt = performance.now();
    watch.disconnect();
  });
  watch.observe(document, { childList: true, subtree: true });
})()`;

async function pageLoad(context: BrowserContext): Promise<number> {
  const page = await context.newPage();
  await page.goto(server.origin + '/products');
  await page.locator('.data-table tbody td .fw-semibold').first().waitFor({ timeout: 120_000 });
  const ms = await page.evaluate(() => (window as unknown as { __rowAt: number }).__rowAt);
  await page.close();
  return ms;
}

// The floor: the test page's client fetches and parses the list the page asks first, as soon as
// the client is there; the page's clock when the reply is parsed.
async function floorLoad(context: BrowserContext): Promise<number> {
  const page = await context.newPage();
  await page.goto(server.origin + '/e2e.html?view=blob');
  await page.waitForFunction(() => 'zelko' in window, undefined, { timeout: 60_000 });
  const ms = await page.evaluate(async () => {
    const { api } = (window as unknown as { zelko: { api: { get: (p: string, o: object) => Promise<{ data: unknown[] }> } } }).zelko;
    const reply = await api.get('/catalogue/products', { params: { is_active: 'true' } });
    if (!Array.isArray(reply.data) || reply.data.length === 0) throw new Error('liste vide');
    return performance.now();
  });
  await page.close();
  return ms;
}

it('product list of 50,000 variants: first rows beside the floor, and one keystroke', async () => {
  const context = await browser.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });
  await useSession(context, session);
  await context.addInitScript(WATCH_ROW);
  // Both fill the browser cache first.
  await pageLoad(context);
  await floorLoad(context);
  const page: number[] = [];
  const floor: number[] = [];
  // In turns, so that the machine's load weighs on both alike.
  for (let i = 0; i < RUNS; i++) {
    floor.push(await floorLoad(context));
    page.push(await pageLoad(context));
  }

  const list = await context.newPage();
  await list.goto(server.origin + '/products');
  await list.locator('.data-table tbody td .fw-semibold').first().waitFor({ timeout: 120_000 });
  const [keys, drawn]: number[][] = await list.evaluate(async () => {
    const input = document.querySelector<HTMLInputElement>('.data-table input[type="search"]')!;
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    const frame = () => new Promise<void>((done) => requestAnimationFrame(() => done()));
    const handled: number[] = [];
    const shown: number[] = [];
    for (const text of ['p', 'pr', 'pro', 'produit 1', 'produit 12', '', 's', 'sk', 'sku-4', 'sku-42', '', 'é', 'épi', 'épicerie', '']) {
      const t0 = performance.now();
      setValue.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      handled.push(performance.now() - t0);
      await frame();
      await frame();
      shown.push(performance.now() - t0);
    }
    return [handled, shown];
  });
  await context.close();
  const ratio = percentile(page, 50) / percentile(floor, 50);
  console.log(
    [
      `${PRODUCTS} products of ${VARIANTS} variants`,
      '| product list | runs | p50 | p90 | max |',
      '|---|---|---|---|---|',
      row('floor: the test page fetches and parses GET /catalogue/products?is_active=true', floor),
      row('warm load of /products to first row', page),
      row('one keystroke: the input event handled', keys),
      row('one keystroke: to the frame after the rows', drawn),
      '',
      `first rows / floor at p50: ${ratio.toFixed(2)}`,
    ].join('\n'),
  );
});
