// The register's catalogue with 50,000 variants (10,000 products of 5), on the test page of
// tests/e2e/pages: from `goto` to the first tile shown, warm (assets cached, the session kept),
// and the work done by one keystroke in the search field (the input event handled and rendered).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Browser, BrowserContext } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll, it } from 'vitest';
import { launchBrowser, newContext } from '../../tests/e2e/support/browser';
import { apiCall, signIn, startProvisionedServer, useSession, type ProvisionedServer, type Session } from '../../tests/e2e/support/fixtures';

const RUNS = Number(process.env.RUNS ?? 10);
const PRODUCTS = Number(process.env.PRODUCTS ?? 10_000);
const VARIANTS = 5;

let outDir: string;
let server: ProvisionedServer;
let browser: Browser;
let session: Session;
beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'zelko-bench-catalogue-'));
  await build({ configFile: resolve(import.meta.dirname, '../../tests/e2e/pages/vite.config.ts'), build: { outDir } });
  server = await startProvisionedServer({ args: ['--web-root', outDir] });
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
  // A product is created with its first variant; the others are added to it.
  const one = async (i: number) => {
    const product = ok(
      await apiCall(
        server,
        'POST',
        '/catalogue/products',
        {
          name: `Produit ${i} ${['riz', 'huile', 'savon', 'eau', 'sucre'][i % 5]}`,
          base_unit: 'piece',
          quantity_precision: 0,
          dimension_mode: 'none',
          product_type: 'finished_good',
          sold_by_weight: false,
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
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

async function load(context: BrowserContext): Promise<number> {
  const page = await context.newPage();
  const start = performance.now();
  await page.goto(`${server.origin}/e2e.html?view=catalogue&store=${server.stores[0].id}`);
  await page.locator('button[data-entry]').first().waitFor({ timeout: 60_000 });
  const ms = performance.now() - start;
  await page.close();
  return ms;
}

const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
const row = (name: string, v: number[]) =>
  `| ${name} | ${v.length} | ${percentile(v, 50).toFixed(1)} ms | ${percentile(v, 90).toFixed(1)} ms | ${Math.max(...v).toFixed(1)} ms |`;

it('catalogue of 50,000 variants: ready, and one keystroke', async () => {
  const context = await newContext(browser, server);
  await useSession(context, session);
  await load(context); // fills the browser cache
  const warm: number[] = [];
  for (let i = 0; i < RUNS; i++) warm.push(await load(context));

  const page = await context.newPage();
  await page.goto(`${server.origin}/e2e.html?view=catalogue&store=${server.stores[0].id}`);
  await page.locator('button[data-entry]').first().waitFor({ timeout: 60_000 });
  // React renders a typed character inside the input event: its handling time is the keystroke's work.
  const keys: number[] = await page.evaluate(() => {
    const input = document.querySelector<HTMLInputElement>('input[type="search"]')!;
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    const out: number[] = [];
    for (const text of ['p', 'pr', 'pro', 'prod', 'produit', 'produit 1', 'produit 12', 'sku-4', 'sku-42', 'riz', '', 'h', 'hu', 'hui', '']) {
      const t0 = performance.now();
      setValue.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      out.push(performance.now() - t0);
    }
    return out;
  });
  await context.close();
  console.log(
    [
      `${PRODUCTS} products × ${VARIANTS} variants`,
      '| catalogue | runs | p50 | p90 | max |',
      '|---|---|---|---|---|',
      row('warm load to first tile', warm),
      row('one keystroke (handled and rendered)', keys),
    ].join('\n'),
  );
});
