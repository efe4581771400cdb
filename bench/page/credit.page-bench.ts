// One customer's credit account at size, made through the API: DOCS credit sales (2,000) and ENTRIES
// ledger entries in all (10,000; the rest adjustments). In headless Chromium, warm, from `goto` of the
// customer's page: the profile tab usable (the repayment amount, its first documents and the ledger's
// first rows in the document, and the frame after that painted), then every document and every
// ledger row in the document (and painted); then, once all are in, the work of one keystroke in the
// repayment amount (the input event handled, and to the frame after).
//
// The server listens on the client's own port 8765 (taken in turn with the shell tests), so the page
// needs no routing, which would turn the browser cache off. WEB_ROOT_BEFORE: another build of the
// client, timed first on the same data (the server started again on it, or SERVER_EXE_BEFORE), for
// a before and after.
import type { Browser, BrowserContext } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { launchBrowser } from '../../tests/e2e/support/browser';
import {
  apiCall,
  seedSale,
  seedShop,
  signIn,
  startProvisionedServer,
  useSession,
  type ProvisionedServer,
  type Session,
} from '../../tests/e2e/support/fixtures';
import { acquireShellPort } from '../../tests/e2e/support/shellPort';
import { beforeAndAfter } from './beforeAfter';
import { row } from './figures';

const RUNS = Number(process.env.RUNS ?? 10);
const DOCS = Number(process.env.DOCS ?? 2_000);
const ENTRIES = Number(process.env.ENTRIES ?? 10_000);

let server: ProvisionedServer;
let browser: Browser;
let session: Session;
let customerId = '';
let releasePort: (() => void) | undefined;

beforeAll(async () => {
  releasePort = await acquireShellPort();
  // A server build timed before this tree's writes the data first: a newer one may migrate it.
  server = await startProvisionedServer({ port: 8765, exe: process.env.SERVER_EXE_BEFORE });
  session = await signIn(server, server.admin.phone, server.admin.password);
  const seed = await seedShop(server, session.accessToken);
  const made = await apiCall<{ id: string }>(server, 'POST', '/customers/', { full_name: 'Grossiste Kaba', phone: '+224620123456' }, session.accessToken);
  customerId = made.body.id;
  // One open session for every sale: seedSale opens and closes one when none is open.
  await apiCall(server, 'POST', '/pos/cash-sessions', { store_id: server.stores[0].id, opening_float: '0' }, session.accessToken);
  await apiCall(server, 'POST', '/stock/restock', { store_id: server.stores[0].id, variant_id: seed.variants.soap, quantity: DOCS }, session.accessToken);
  for (let i = 0; i < DOCS; i++)
    await seedSale(server, session.accessToken, { lines: [{ variantId: seed.variants.soap, quantity: 1 }], method: 'credit', customerId });
  let next = DOCS;
  await Promise.all(
    Array.from({ length: 4 }, async () => {
      while (next < ENTRIES) {
        const i = next++;
        const reply = await apiCall(server, 'POST', `/customers/${customerId}/adjustments`, { delta: '1', note: 'Reprise ' + i }, session.accessToken);
        if (reply.status !== 201) throw new Error('ajustement : ' + reply.status);
      }
    }),
  );
  browser = await launchBrowser();
}, 3_600_000);
afterAll(async () => {
  await browser?.close();
  await server?.stop();
  releasePort?.();
});

// Notes, on the page's clock, when the tab is usable and when every row is in (each as it enters the
// document, and once the frame after it is painted: a timer set in a frame's callback runs after
// that frame).
const WATCH = `(() => {
  const painted = (name) => requestAnimationFrame(() => setTimeout(() => (window[name] = performance.now()), 0));
  const watch = new MutationObserver(() => {
    const ledger = document.querySelectorAll('[data-testid="credit-ledger"] tbody tr').length;
    const documents = document.querySelectorAll('[data-testid="invoices-to-pay"] input[type="checkbox"]').length;
    if (window.__usableAt === undefined && ledger > 0 && documents > 0 && document.querySelector('#ra')) {
      window.__usableAt = performance.now();
      painted('__usablePaintedAt');
    }
    if (ledger < ${ENTRIES} || documents < ${DOCS}) return;
    window.__allAt = performance.now();
    painted('__allPaintedAt');
    watch.disconnect();
  });
  watch.observe(document, { childList: true, subtree: true });
})()`;

const MARKS = ['__usableAt', '__usablePaintedAt', '__allAt', '__allPaintedAt'] as const;
const ALL_MARKED = MARKS.map((m) => `window.${m} !== undefined`).join(' && ');

async function load(context: BrowserContext): Promise<number[]> {
  const page = await context.newPage();
  await page.goto(server.origin + '/customers/' + customerId);
  await page.waitForFunction(ALL_MARKED, undefined, { timeout: 120_000 });
  const ms = await page.evaluate<number[]>(`[${MARKS.map((m) => 'window.' + m).join(', ')}]`);
  await page.close();
  return ms;
}

async function series(label: string): Promise<string[]> {
  const context = await browser.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });
  await useSession(context, session);
  await context.addInitScript(WATCH);
  await load(context); // fills the browser cache
  const warm: number[][] = [];
  for (let i = 0; i < RUNS; i++) warm.push(await load(context));

  const page = await context.newPage();
  await page.goto(server.origin + '/customers/' + customerId);
  await page.waitForFunction(ALL_MARKED, undefined, { timeout: 120_000 });
  const [keys, drawn]: number[][] = await page.evaluate(async () => {
    const input = document.querySelector<HTMLInputElement>('#ra')!;
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    const frame = () => new Promise<void>((done) => requestAnimationFrame(() => done()));
    const handled: number[] = [];
    const shown: number[] = [];
    for (const text of ['1', '12', '120', '1200', '12000', '120000', '12000', '1200', '120', '12', '1', '', '5', '50', '500']) {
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
  const mark = (i: number) => warm.map((w) => w[i]);
  return [
    `${label}: ${DOCS} documents, ${ENTRIES} entries`,
    '| customer page | runs | p50 | p90 | max |',
    '|---|---|---|---|---|',
    row('warm load to the profile tab usable: in the document', mark(0)),
    row('warm load to the profile tab usable: painted', mark(1)),
    row('warm load to every document and ledger row: in the document', mark(2)),
    row('warm load to every document and ledger row: painted', mark(3)),
    row('one keystroke in the repayment amount: the input event handled', keys),
    row('one keystroke: to the frame after', drawn),
  ];
}

it('credit account of 10,000 entries and 2,000 documents: the profile tab, and one keystroke', async () => {
  console.log((await beforeAndAfter(server, series)).join('\n'));
});
