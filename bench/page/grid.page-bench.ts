// The variant grid on the product page, warm: from the click on "Créer 100 variante(s)" to the
// heading "Variantes (101)", beside its floor measured in turns in the same run (the test page of
// tests/e2e/pages making the same grid POST and product GET through the same client). Each run
// takes a product of its own, made through the API. The product page at 101 active variants must
// load nothing for its pack and vehicle cards, which stay collapsed: their calls are counted.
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

const RUNS = Number(process.env.RUNS ?? 8);
const SIZES = Array.from({ length: 10 }, (_, i) => `T${36 + i}`);
const COLORS = Array.from({ length: 10 }, (_, i) => `Teinte ${i}`);

let outDir: string;
let server: ProvisionedServer;
let browser: Browser;
let session: Session;
let releasePort: (() => void) | undefined;
let made = 0;

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'zelko-bench-grid-'));
  await buildTestPages(outDir);
  cpSync(WEB_DIST, outDir, { recursive: true, force: false });
  releasePort = await acquireShellPort();
  server = await startProvisionedServer({ args: ['--web-root', outDir], port: 8765 });
  session = await signIn(server, server.admin.phone, server.admin.password);
  browser = await launchBrowser();
}, 300_000);
afterAll(async () => {
  await browser?.close();
  await server?.stop();
  releasePort?.();
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

async function freshProduct(): Promise<string> {
  const reply = await apiCall<{ id: string }>(
    server,
    'POST',
    '/catalogue/products',
    { name: `Chemise grille ${++made}`, variants: [{ name: 'Standard', display_price: '5000', floor_price: '4000' }] },
    session.accessToken,
  );
  if (reply.status !== 201) throw new Error('produit : ' + reply.status);
  return reply.body.id;
}

async function pageGrid(context: BrowserContext): Promise<{ ms: number; cardCalls: number }> {
  const id = await freshProduct();
  const page = await context.newPage();
  let cardCalls = 0;
  page.on('request', (r) => {
    if (/\/(bundle-items|fitments)$/.test(new URL(r.url()).pathname)) cardCalls++;
  });
  await page.goto(server.origin + '/products/' + id);
  await page.getByRole('button', { name: 'Générer une grille' }).click();
  const dialog = page.getByRole('dialog', { name: 'Générer une grille de variantes' });
  await dialog.getByLabel('Tailles (séparées par des virgules)').fill(SIZES.join(', '));
  await dialog.getByLabel('Couleurs (séparées par des virgules)').fill(COLORS.join(', '));
  await dialog.getByLabel('Préfixe SKU (optionnel)').fill('GR' + made);
  await dialog.getByLabel('Prix affiché (GNF) *').fill('5000');
  await dialog.getByLabel('Prix plancher (GNF) *').fill('4000');
  const submit = dialog.getByRole('button', { name: 'Créer 100 variante(s)' });
  await submit.waitFor();
  // Timed on the page's clock: the click, then the heading in the document.
  const ms = await page.evaluate(async () => {
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Créer 100 variante(s)')!;
    const t0 = performance.now();
    const done = new Promise<number>((resolve) => {
      const watch = new MutationObserver(() => {
        if ([...document.querySelectorAll('h5')].some((h) => h.textContent === 'Variantes (101)')) {
          watch.disconnect();
          resolve(performance.now() - t0);
        }
      });
      watch.observe(document, { childList: true, subtree: true, characterData: true });
    });
    button.click();
    return done;
  });
  await page.close();
  return { ms, cardCalls };
}

async function floorGrid(context: BrowserContext): Promise<number> {
  const id = await freshProduct();
  const page = await context.newPage();
  await page.goto(server.origin + '/e2e.html?view=blob');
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
  const context = await browser.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });
  await useSession(context, session);
  // Both fill the browser cache first.
  await pageGrid(context);
  await floorGrid(context);
  const page: number[] = [];
  const floor: number[] = [];
  let cardCalls = 0;
  for (let i = 0; i < RUNS; i++) {
    floor.push(await floorGrid(context));
    const run = await pageGrid(context);
    page.push(run.ms);
    cardCalls += run.cardCalls;
  }
  await context.close();
  console.log(
    [
      '| variant grid, 10 × 10 | runs | p50 | p90 | max |',
      '|---|---|---|---|---|',
      row('floor: the test page posts the grid and gets the product', floor),
      row('product page: click to "Variantes (101)"', page),
      '',
      `page / floor at p50: ${(percentile(page, 50) / percentile(floor, 50)).toFixed(2)}`,
      `calls of the pack and vehicle cards: ${cardCalls}`,
    ].join('\n'),
  );
});
