// The sign-in page in browser mode: from the address typed to the form shown with its fonts,
// cold (a new browser profile: every file fetched) and warm (the page opened again: hashed assets
// from the browser cache, the page itself revalidated).
import type { Browser, BrowserContext } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { launchBrowser } from '../../tests/e2e/support/browser';
import { startProvisionedServer, type ProvisionedServer } from '../../tests/e2e/support/fixtures';

const RUNS = Number(process.env.RUNS ?? 15);

let server: ProvisionedServer;
let browser: Browser;
beforeAll(async () => {
  server = await startProvisionedServer();
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  await server?.stop(); // stops the server and removes its temporary home
});

async function load(context: BrowserContext): Promise<number> {
  const page = await context.newPage();
  const start = performance.now();
  await page.goto(server.origin + '/login');
  await page.getByRole('button', { name: 'Se connecter' }).waitFor();
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  const ms = performance.now() - start;
  await page.close();
  return ms;
}

// A plain context: the tests' newContext routes the API port, and Playwright turns the HTTP cache off
// in any context with a route, so every "warm" load fetched each asset again. The page makes no API
// call before its form shows.
const newContext = (b: Browser) => b.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });

const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

it('sign-in page, cold and warm', async () => {
  const cold: number[] = [];
  const warm: number[] = [];
  // The server's first answers compress each file once: that first run is shown apart.
  const first = await newContext(browser);
  const firstMs = await load(first);
  await first.close();
  for (let i = 0; i < RUNS; i++) {
    const context = await newContext(browser);
    cold.push(await load(context));
    warm.push(await load(context));
    await context.close();
  }
  const row = (name: string, v: number[]) =>
    `| ${name} | ${v.length} | ${percentile(v, 50).toFixed(0)} ms | ${percentile(v, 90).toFixed(0)} ms | ${Math.max(...v).toFixed(0)} ms |`;
  console.log(
    [
      `first load after the server's start: ${firstMs.toFixed(0)} ms`,
      '| sign-in page | runs | p50 | p90 | max |',
      '|---|---|---|---|---|',
      row('cold', cold),
      row('warm', warm),
    ].join('\n'),
  );
});
