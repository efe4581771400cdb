// The customers list with 10,000 customers made through the API: from `goto('/customers')` to the
// first row shown, warm (assets cached, the session kept), on a page Playwright watches and on one
// it does not (unobserved.ts); then the work of one keystroke in the list's search box (the input
// event handled, and to the frame after the rows were drawn).
//
// The server listens on the client's own port 8765 (taken in turn with the shell tests), so the
// pages need no routing, which would turn the browser cache off. The first row's time is the page's
// own clock (from the navigation's start) when a customer's row is in the document.
// WEB_ROOT_BEFORE: another build of the client, timed first on the same data (the server started
// again on it, or SERVER_EXE_BEFORE), for a before and after.
import type { Browser, BrowserContext } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { launchBrowser } from '../../tests/e2e/support/browser';
import { apiCall, signIn, startProvisionedServer, useSession, type ProvisionedServer, type Session } from '../../tests/e2e/support/fixtures';
import { acquireShellPort } from '../../tests/e2e/support/shellPort';
import { unobservedContext } from './unobserved';
import { beforeAndAfter } from './beforeAfter';
import { row } from './figures';

const RUNS = Number(process.env.RUNS ?? 10);
const CUSTOMERS = Number(process.env.CUSTOMERS ?? 10_000);

let server: ProvisionedServer;
let browser: Browser;
let session: Session;
let releasePort: (() => void) | undefined;

const FIRST = ['Mariama', 'Ibrahima', 'Fatoumata', 'Mamadou', 'Aïssatou', 'Ousmane', 'Kadiatou', 'Alpha'];
const LAST = ['Bah', 'Diallo', 'Camara', 'Sow', 'Barry', 'Touré', 'Sylla', 'Condé', 'Keïta', 'Soumah'];

beforeAll(async () => {
  releasePort = await acquireShellPort();
  // A server build timed before this tree's writes the data first: a newer one may migrate it.
  server = await startProvisionedServer({ port: 8765, exe: process.env.SERVER_EXE_BEFORE });
  session = await signIn(server, server.admin.phone, server.admin.password);
  const one = async (i: number) => {
    const b2b = i % 3 === 0;
    const body: Record<string, unknown> = {
      full_name: `${FIRST[i % FIRST.length]} ${LAST[(i >> 3) % LAST.length]} ${i}`,
      phone: '+22462' + String(i).padStart(7, '0'),
      customer_type: b2b ? 'b2b' : 'retail',
      discount_rate: b2b ? String(i % 4) : '0',
      credit_limit: String((i % 5) * 100_000),
      payment_terms_days: i % 4 === 0 ? 30 : 0,
    };
    if (i % 2 === 0) body.email = `client${i}@exemple.gn`;
    if (b2b) body.contact_name = `${FIRST[(i + 3) % FIRST.length]} ${LAST[i % LAST.length]}`;
    const reply = await apiCall(server, 'POST', '/customers/', body, session.accessToken);
    if (reply.status !== 201) throw new Error('client : ' + reply.status + ' ' + JSON.stringify(reply.body));
  };
  let next = 0;
  await Promise.all(
    Array.from({ length: 8 }, async () => {
      while (next < CUSTOMERS) await one(next++);
    }),
  );
  browser = await launchBrowser();
}, 1_800_000);
afterAll(async () => {
  await browser?.close();
  await server?.stop();
  releasePort?.();
});

// Notes, on the page's clock, when the first customer's row is in the document.
const WATCH_ROW = `(() => {
  const watch = new MutationObserver(() => {
    if (window.__rowAt !== undefined || !document.querySelector('.data-table tbody td .fw-semibold')) return;
    window.__rowAt = performance.now();
    watch.disconnect();
  });
  watch.observe(document, { childList: true, subtree: true });
})()`;

async function load(context: BrowserContext): Promise<number> {
  const page = await context.newPage();
  await page.goto(server.origin + '/customers');
  await page.locator('.data-table tbody td .fw-semibold').first().waitFor({ timeout: 60_000 });
  const ms = await page.evaluate(() => (window as unknown as { __rowAt: number }).__rowAt);
  await page.close();
  return ms;
}

async function unobservedLoads(runs: number): Promise<number[]> {
  const context = await unobservedContext(browser);
  const first = await context.newPage();
  await first.goto(server.origin + '/login');
  await first.evaluate(
    `localStorage.setItem('durnam_access', ${JSON.stringify(session.accessToken)}); localStorage.setItem('durnam_refresh', ${JSON.stringify(session.refreshToken)})`,
  );
  await first.close();
  const out: number[] = [];
  for (let i = -1; i < runs; i++) {
    const page = await context.newPage(WATCH_ROW);
    await page.goto(server.origin + '/customers');
    const deadline = Date.now() + 60_000;
    while (!(await page.evaluate<boolean>('window.__rowAt !== undefined'))) {
      if (Date.now() > deadline) throw new Error('no row on /customers');
      await new Promise((r) => setTimeout(r, 20));
    }
    const ms = await page.evaluate<number>('window.__rowAt');
    await page.close();
    // The first load fills the cache.
    if (i >= 0) out.push(ms);
  }
  await context.close();
  return out;
}

async function series(label: string): Promise<string[]> {
  const context = await browser.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });
  await useSession(context, session);
  await context.addInitScript(WATCH_ROW);
  await load(context); // fills the browser cache
  const warm: number[] = [];
  for (let i = 0; i < RUNS; i++) warm.push(await load(context));

  const page = await context.newPage();
  await page.goto(server.origin + '/customers');
  await page.locator('.data-table tbody td .fw-semibold').first().waitFor({ timeout: 60_000 });
  const calls: string[] = await page.evaluate(() =>
    (performance.getEntriesByType('resource') as PerformanceResourceTiming[])
      .filter((e) => e.name.includes('/api/v1/') || /\/assets\/[^/]+\.js$/.test(e.name))
      .map((e) => `${new URL(e.name).pathname}: ${e.startTime.toFixed(0)} → ${e.responseEnd.toFixed(0)} ms, ${(e.decodedBodySize / 1024).toFixed(0)} KiB`),
  );
  // React renders a typed character inside the input event: its handling time is the keystroke's work.
  const [keys, drawn]: number[][] = await page.evaluate(async () => {
    const input = document.querySelector<HTMLInputElement>('.data-table input[type="search"]')!;
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    const frame = () => new Promise<void>((done) => requestAnimationFrame(() => done()));
    const handled: number[] = [];
    const shown: number[] = [];
    for (const text of ['m', 'ma', 'mar', 'mari', 'mariama', 'mariama b', '', 'd', 'di', 'dia', '+2246', '+22462000', 'client1', 'exemple', '']) {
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
  const unobserved = await unobservedLoads(RUNS);
  return [
    `${label}: ${CUSTOMERS} customers`,
    '| customers list | runs | p50 | p90 | max |',
    '|---|---|---|---|---|',
    row('warm load of /customers to first row, page not watched', unobserved),
    row('warm load of /customers to first row', warm),
    row('one keystroke: the input event handled', keys),
    row('one keystroke: to the frame after the rows', drawn),
    '',
    'a load of /customers:',
    ...calls,
  ];
}

it('customers list of 10,000: first rows, and one keystroke', async () => {
  console.log((await beforeAndAfter(server, series)).join('\n'));
});
