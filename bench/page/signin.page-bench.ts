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

// The page notes on its own clock (from the navigation's start) when the button first is in the
// document, then when the fonts are ready after it. Playwright's round trips (goto waiting for the
// load event, the locator's polling) add 150-250 ms that no user sees: they are reported apart.
function markReady() {
  const w = window as unknown as { __readyAt?: Promise<number> };
  w.__readyAt = new Promise((done) => {
    const seen = () => [...document.querySelectorAll('button')].some((b) => b.textContent?.includes('Se connecter'));
    const watch = new MutationObserver(() => {
      if (!seen()) return;
      watch.disconnect();
      void document.fonts.ready.then(() => done(performance.now()));
    });
    watch.observe(document, { childList: true, subtree: true });
  });
}

async function load(context: BrowserContext): Promise<{ page: number; harness: number }> {
  const page = await context.newPage();
  await page.addInitScript(markReady);
  const start = performance.now();
  await page.goto(server.origin + '/login');
  await page.getByRole('button', { name: 'Se connecter' }).waitFor();
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  const harness = performance.now() - start;
  const inPage = await page.evaluate(() => (window as unknown as { __readyAt: Promise<number> }).__readyAt);
  await page.close();
  return { page: inPage, harness };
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
  const coldHarness: number[] = [];
  const warmHarness: number[] = [];
  // The server's first answers compress each file once: that first run is shown apart.
  const first = await newContext(browser);
  const firstMs = (await load(first)).page;
  await first.close();
  for (let i = 0; i < RUNS; i++) {
    const context = await newContext(browser);
    const c = await load(context);
    const w = await load(context);
    cold.push(c.page);
    warm.push(w.page);
    coldHarness.push(c.harness);
    warmHarness.push(w.harness);
    await context.close();
  }
  const row = (name: string, v: number[]) =>
    `| ${name} | ${v.length} | ${percentile(v, 50).toFixed(0)} ms | ${percentile(v, 90).toFixed(0)} ms | ${Math.max(...v).toFixed(0)} ms |`;
  console.log(
    [
      `first load after the server's start: ${firstMs.toFixed(0)} ms`,
      '| sign-in page | runs | p50 | p90 | max |',
      '|---|---|---|---|---|',
      row('cold, in the page', cold),
      row('warm, in the page', warm),
      row('cold, with the harness', coldHarness),
      row('warm, with the harness', warmHarness),
    ].join('\n'),
  );
});
