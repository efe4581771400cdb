// The register's catalogue with 50,000 variants (10,000 products of 5): from `goto('/pos')` to the
// first tile shown in the real client (signed in, a cash session open), and the same on the test
// page of tests/e2e/pages (the catalogue alone), warm (assets cached, the session kept); then the
// work done by one keystroke in the search field (the input event handled and rendered).
//
// The server listens on the client's own port 8765 (taken in turn with the shell tests), so the
// pages need no routing: Playwright's routing turns the browser cache off and sends every request
// through the test process, and "warm" would not be warm. The load of /pos is also timed on a page
// Playwright does not watch (unobserved.ts): its network domain keeps a copy of each reply, which
// for the 18 MB product list holds the page some 250 ms that no user pays. The first tile's time
// is the page's own clock (from the navigation's start) when a tile is in the document.
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { request } from 'node:http';
import { join } from 'node:path';
import type { Browser, BrowserContext } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { launchBrowser } from '../../tests/e2e/support/browser';
import { buildTestPages } from '../../tests/e2e/support/pages';
import { apiCall, signIn, startProvisionedServer, useSession, type ProvisionedServer, type Session } from '../../tests/e2e/support/fixtures';
import { startServer, WEB_DIST, type TestServer } from '../../tests/e2e/support/server';
import { acquireShellPort } from '../../tests/e2e/support/shellPort';
import { BULK_VARIANTS, makeBulkCatalogue } from './bulkCatalogue';
import { percentile, row } from './figures';
import { unobservedContext } from './unobserved';

const RUNS = Number(process.env.RUNS ?? 10);
// Another build of the client (an older web/dist kept aside): the unwatched loads of /pos then take
// turns between it and this build, on the same server data, for a before and after in one run.
const COMPARE = process.env.COMPARE;
const PRODUCTS = Number(process.env.PRODUCTS ?? 10_000);
const VARIANTS = BULK_VARIANTS;

let outDir: string;
let server: ProvisionedServer;
// The same server's data served with another web root, for the comparison.
let restarted: TestServer | null = null;
let browser: Browser;
let session: Session;
let releasePort: (() => void) | undefined;
beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'zelko-bench-catalogue-'));
  await buildTestPages(outDir);
  // The client itself beside the test page, for /pos.
  cpSync(WEB_DIST, outDir, { recursive: true, force: false });
  releasePort = await acquireShellPort();
  server = await startProvisionedServer({ args: ['--web-root', outDir], port: 8765 });
  session = await signIn(server, server.admin.phone, server.admin.password);
  await makeBulkCatalogue(server, session, PRODUCTS, { bare: true });
  const opened = await apiCall(server, 'POST', '/pos/cash-sessions', { store_id: server.stores[0].id, opening_float: '50000' }, session.accessToken);
  if (opened.status >= 300) throw new Error('session de caisse : ' + opened.status + ' ' + JSON.stringify(opened.body));
  browser = await launchBrowser();
}, 1_800_000);
afterAll(async () => {
  await browser?.close();
  await restarted?.halt();
  await server?.stop();
  releasePort?.();
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

const TEST_PAGE = () => `/e2e.html?view=catalogue&store=${server.stores[0].id}`;

// Notes, on the page's clock, when the first tile is in the document.
const WATCH_TILE = `(() => {
  const watch = new MutationObserver(() => {
    if (window.__tileAt !== undefined || !document.querySelector('button[data-entry]')) return;
    window.__tileAt = performance.now();
    watch.disconnect();
  });
  watch.observe(document, { childList: true, subtree: true });
})()`;

async function load(context: BrowserContext, path: string): Promise<number> {
  const page = await context.newPage();
  await page.goto(server.origin + path);
  await page.locator('button[data-entry]').first().waitFor({ timeout: 60_000 });
  const ms = await page.evaluate(() => (window as unknown as { __tileAt: number }).__tileAt);
  await page.close();
  return ms;
}

interface PosLoads {
  tile: number[];
  asked: number[];
  read: number[];
  last: string[];
}

// Serves the same data with another web root: the server is started again on its home, and asked
// for the product list once, so that the page finds it kept as a running server has it.
async function serve(root: string): Promise<void> {
  if (restarted) await restarted.halt();
  else await server.halt();
  restarted = await startServer({ home: server.home, port: 8765, args: ['--web-root', root] });
  await timeReply('/catalogue/products?product_type=finished_good', 'gzip, deflate, br');
}

// The same load of /pos on pages Playwright does not watch, for each web root in turn: the first
// tile's time, and when the products were asked for and read.
async function unobservedLoads(runs: number, roots: readonly string[]): Promise<PosLoads[]> {
  const context = await unobservedContext(browser);
  const first = await context.newPage();
  await first.goto(server.origin + '/login');
  await first.evaluate(
    `localStorage.setItem('durnam_access', ${JSON.stringify(session.accessToken)}); localStorage.setItem('durnam_refresh', ${JSON.stringify(session.refreshToken)})`,
  );
  await first.close();
  const out = roots.map((): PosLoads => ({ tile: [], asked: [], read: [], last: [] }));
  for (let i = -1; i < runs; i++) {
    for (const [n, root] of roots.entries()) {
      // A load just after the server started is slower than any other, whatever the build: the one
      // after it is timed.
      if (roots.length > 1) {
        await serve(root);
        await unobservedLoad(context);
      }
      const r = await unobservedLoad(context);
      // The first load of each root fills the cache.
      if (i < 0) continue;
      out[n].tile.push(r.tile);
      out[n].asked.push(r.asked);
      out[n].read.push(r.read);
      out[n].last = r.steps;
    }
  }
  await context.close();
  return out;
}

interface PosLoad {
  tile: number;
  asked: number;
  read: number;
  // Each call's and script's start and end.
  steps: string[];
}

async function unobservedLoad(context: Awaited<ReturnType<typeof unobservedContext>>): Promise<PosLoad> {
  const page = await context.newPage(WATCH_TILE);
  await page.goto(server.origin + '/pos');
  const deadline = Date.now() + 60_000;
  while (!(await page.evaluate<boolean>('window.__tileAt !== undefined'))) {
    if (Date.now() > deadline) throw new Error('no tile on /pos');
    await new Promise((r) => setTimeout(r, 20));
  }
  const load = await page.evaluate<PosLoad>(`(() => {
    const entries = performance.getEntriesByType('resource');
    const p = entries.find((e) => e.name.includes('/catalogue/products?'));
    const steps = entries
      .filter((e) => e.name.includes('/api/v1/') || (e.name.includes('/assets/') && e.name.endsWith('.js')))
      .map((e) => new URL(e.name).pathname + new URL(e.name).search + ': ' + e.startTime.toFixed(0) + ' → ' + e.responseEnd.toFixed(0) + ' ms');
    const dcl = performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd;
    return { tile: window.__tileAt, asked: p.startTime, read: p.responseEnd, steps: ['DOMContentLoaded: ' + dcl.toFixed(0) + ' ms', ...steps, 'first tile: ' + window.__tileAt.toFixed(0) + ' ms'] };
  })()`);
  await page.close();
  return load;
}

// The products reply alone, as the register asks for it, with each encoding a browser may accept:
// time to the last byte and the bytes sent.
function timeReply(path: string, encoding: string): Promise<{ ms: number; bytes: number; encoding: string }> {
  const url = new URL(`${server.origin}/api/v1${path}`);
  return new Promise((done, fail) => {
    const t0 = performance.now();
    const req = request(
      url,
      { headers: { Authorization: `Bearer ${session.accessToken}`, 'Accept-Encoding': encoding } },
      (res) => {
        let bytes = 0;
        res.on('data', (chunk: Buffer) => (bytes += chunk.length));
        res.on('end', () => done({ ms: performance.now() - t0, bytes, encoding: String(res.headers['content-encoding'] ?? 'identity') }));
        res.on('error', fail);
      },
    );
    req.on('error', fail);
    req.end();
  });
}

const row3 = (v: number[]) => `${percentile(v, 50).toFixed(1)} ms (${v.map((x) => x.toFixed(0)).join(' ')})`;

it('catalogue of 50,000 variants: ready, and one keystroke', async () => {
  const replies: string[] = [];
  for (const encoding of ['identity', 'gzip, deflate', 'gzip, deflate, br']) {
    const times: number[] = [];
    let last = { ms: 0, bytes: 0, encoding: '' };
    for (let i = 0; i < 3; i++) times.push((last = await timeReply('/catalogue/products?product_type=finished_good', encoding)).ms);
    replies.push(`| products reply, accepts ${encoding} → ${last.encoding}, ${(last.bytes / 1024).toFixed(0)} KiB | ${row3(times)} |`);
  }

  const context = await browser.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });
  await useSession(context, session);
  await context.addInitScript(WATCH_TILE);
  await load(context, '/pos'); // fills the browser cache
  await load(context, TEST_PAGE());
  const pos: number[] = [];
  const warm: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    pos.push(await load(context, '/pos'));
    warm.push(await load(context, TEST_PAGE()));
  }
  // Where a load of /pos goes: each call's and chunk's start and end in the page.
  const posPage = await context.newPage();
  await posPage.goto(server.origin + '/pos');
  await posPage.locator('button[data-entry]').first().waitFor({ timeout: 60_000 });
  const posSteps: string[] = await posPage.evaluate(() =>
    (performance.getEntriesByType('resource') as PerformanceResourceTiming[])
      .filter((e) => e.name.includes('/api/v1/') || /\/assets\/[^/]+\.js$/.test(e.name))
      .map((e) => `${new URL(e.name).pathname}${new URL(e.name).search}: ${e.startTime.toFixed(0)} → ${e.responseEnd.toFixed(0)} ms`),
  );
  await posPage.close();

  const page = await context.newPage();
  await page.goto(server.origin + TEST_PAGE());
  await page.locator('button[data-entry]').first().waitFor({ timeout: 60_000 });
  // Where a load goes: each API call's request-to-last-byte in the page, and the first tile's time.
  const calls: string[] = await page.evaluate(() =>
    (performance.getEntriesByType('resource') as PerformanceResourceTiming[])
      .filter((e) => e.name.includes('/api/v1/'))
      .map((e) => `${new URL(e.name).pathname}: start ${e.startTime.toFixed(0)} ms, wait ${(e.responseStart - e.requestStart).toFixed(0)} ms, body ${(e.responseEnd - e.responseStart).toFixed(0)} ms, ${(e.encodedBodySize / 1024).toFixed(0)} KiB sent, ${(e.decodedBodySize / 1024).toFixed(0)} KiB`),
  );
  // React renders a typed character inside the input event: its handling time is the keystroke's work.
  // The list follows in a deferred render: the second figure is from the input event to the frame
  // after the list was drawn (two animation frames later at the least).
  const [keys, drawn]: number[][] = await page.evaluate(async () => {
    const input = document.querySelector<HTMLInputElement>('input[type="search"]')!;
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    const frame = () => new Promise<void>((done) => requestAnimationFrame(() => done()));
    const handled: number[] = [];
    const shown: number[] = [];
    for (const text of ['p', 'pr', 'pro', 'prod', 'produit', 'produit 1', 'produit 12', 'sku-4', 'sku-42', 'riz', '', 'h', 'hu', 'hui', '']) {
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
  const [unobserved, compared] = await unobservedLoads(RUNS, COMPARE ? [outDir, COMPARE] : [outDir]);
  console.log(
    [
      `${PRODUCTS} products × ${VARIANTS} variants`,
      '| catalogue | runs | p50 | p90 | max |',
      '|---|---|---|---|---|',
      row('warm load of /pos to first tile, page not watched', unobserved.tile),
      row('  products asked for', unobserved.asked),
      row('  products read', unobserved.read),
      ...(compared
        ? [
            row(`the same with ${COMPARE}`, compared.tile),
            row('  products asked for', compared.asked),
            row('  products read', compared.read),
          ]
        : []),
      row('warm load of /pos to first tile', pos),
      row('warm load to first tile, test page', warm),
      row('one keystroke: the input event handled', keys),
      row('one keystroke: to the frame after the list', drawn),
      '',
      '| products reply from Node | p50 (runs) |',
      '|---|---|',
      ...replies,
      '',
      ...calls,
      '',
      'a load of /pos:',
      ...posSteps,
      '',
      'a load of /pos, page not watched:',
      ...unobserved.last,
      ...(compared ? ['', `a load of /pos, page not watched, ${COMPARE}:`, ...compared.last] : []),
    ].join('\n'),
  );
});
