// The offline queue drained by the register against the real server: SALES sales queued on the
// device (drafts paid on the server, their checkout never arrived), the register opened, and the time
// until the queue is empty; meanwhile the uploads in flight at once and the page's main-thread lag
// (a 20 ms timer's lateness), to see the register stay responsive. The server listens on the
// client's own port 8765 (taken in turn with the shell tests), so no request goes through the test's
// routing, which would add its own round trip to each upload.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { launchBrowser } from '../../tests/e2e/support/browser';
import {
  apiCall,
  seedShop,
  signIn,
  startProvisionedServer,
  useSession,
  type CatalogueSeed,
  type ProvisionedServer,
  type Session,
} from '../../tests/e2e/support/fixtures';
import { acquireShellPort } from '../../tests/e2e/support/shellPort';

const SALES = Number(process.env.SALES ?? 1000);

interface SaleReply {
  id: string;
  status: string;
  balance_due: string;
  total_amount: string;
  payments: { id: string; method: string; amount: string }[];
  items: { variant_id: string | null; label: string; quantity: number; unit_price: string; line_total: string }[];
}

let server: ProvisionedServer;
let browser: Browser;
let session: Session;
let seed: CatalogueSeed;
let queue: unknown[] = [];
let releasePort: (() => void) | undefined;

async function ok<T>(reply: Promise<{ status: number; body: unknown }>, what: string): Promise<T> {
  const r = await reply;
  if (r.status >= 300) throw new Error(what + ' : ' + r.status + ' ' + JSON.stringify(r.body));
  return r.body as T;
}

beforeAll(async () => {
  releasePort = await acquireShellPort();
  server = await startProvisionedServer({ tenant: 'Boutique Sylla', port: 8765 });
  session = await signIn(server, server.admin.phone, server.admin.password);
  seed = await seedShop(server, session.accessToken);
  const store = seed.stores[0];
  const call = <T>(method: string, path: string, body?: unknown) => ok<T>(apiCall(server, method, path, body, session.accessToken), path);
  await call('POST', '/pos/cash-sessions', { store_id: store, opening_float: '0' });
  const made: unknown[] = new Array(SALES);
  let next = 0;
  const one = async (i: number) => {
    const draft = await call<SaleReply>('POST', '/pos/sales', { store_id: store, channel: 'pos_cashier' });
    await call('POST', `/pos/sales/${draft.id}/items`, { variant_id: seed.variants.water, quantity: 1 });
    const sale = await call<SaleReply>('GET', `/pos/sales/${draft.id}`);
    const paid = await call<SaleReply>('POST', `/pos/sales/${draft.id}/payments`, {
      method: 'cash',
      amount: sale.balance_due,
      idempotency_key: `bench-${i}`,
    });
    const reference = `off-bench-${i.toString(36)}`;
    const payments = paid.payments.map((p) => ({ method: p.method, amount: p.amount, idempotency_key: reference + '-' + p.id }));
    made[i] = {
      client_reference: reference,
      store_id: store,
      channel: 'pos_cashier',
      customer_id: null,
      draft_sale_id: draft.id,
      delivery: 'now',
      terminal_id: null,
      invoice_number: null,
      sold_at: new Date().toISOString(),
      local: {
        customer_name: null,
        total: paid.total_amount,
        items: paid.items.map((l) => ({ label: l.label, quantity: l.quantity, unit_price: l.unit_price, line_total: l.line_total })),
        payments: payments.map(({ method, amount }) => ({ method, amount })),
      },
      pending_payments: [],
      items: paid.items.flatMap((l) => (l.variant_id ? [{ variant_id: l.variant_id, quantity: l.quantity }] : [])),
      payments,
    };
  };
  await Promise.all(
    Array.from({ length: 8 }, async () => {
      while (next < SALES) await one(next++);
    }),
  );
  queue = made;
  browser = await launchBrowser();
}, 600_000);

afterAll(async () => {
  await browser?.close();
  await server?.stop();
  releasePort?.();
});

it(`drains ${SALES} queued sales with the register open`, async () => {
  const context = await browser.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });
  await useSession(context, session);
  // The queue is on the device before the page starts, as after a day offline; the lag probe
  // starts with the page.
  await context.addInitScript((sales: string) => {
    if (!window.sessionStorage.getItem('bench.queued')) {
      window.localStorage.setItem('durnam_offline_sales', sales);
      window.sessionStorage.setItem('bench.queued', '1');
    }
    const lags: number[] = [];
    (window as unknown as { __lags: number[] }).__lags = lags;
    let last = performance.now();
    setInterval(() => {
      const now = performance.now();
      lags.push(Math.max(0, now - last - 20));
      last = now;
    }, 20);
  }, JSON.stringify(queue));
  const page = await context.newPage();
  let inFlight = 0;
  let mostInFlight = 0;
  let uploads = 0;
  const isUpload = (url: string, method: string) => method === 'POST' && url.endsWith('/pos/sales/offline');
  page.on('request', (r) => {
    if (!isUpload(r.url(), r.method())) return;
    uploads++;
    inFlight++;
    mostInFlight = Math.max(mostInFlight, inFlight);
  });
  const done = (r: { url: () => string; method: () => string }) => {
    if (isUpload(r.url(), r.method())) inFlight--;
  };
  // Counted done at the reply's arrival: the page sends the next upload only after it.
  page.on('response', (r) => done(r.request()));
  page.on('requestfailed', done);

  const start = performance.now();
  await page.goto(server.origin + '/pos');
  await page.getByTestId('register').waitFor({ timeout: 60_000 });
  const shown = performance.now();
  // Typed while the queue drains: the search field must keep up.
  const search = page.getByPlaceholder(/Rechercher/).first();
  const typing: number[] = [];
  let left = SALES;
  while (left > 0) {
    const t = performance.now();
    await search.fill('eau ' + (typing.length % 10));
    typing.push(performance.now() - t);
    left = await page.evaluate(() => (JSON.parse(window.localStorage.getItem('durnam_offline_sales') ?? '[]') as unknown[]).length);
    if (performance.now() - start > 300_000) throw new Error(`${left} ventes encore en file après 300 s`);
    await new Promise((r) => setTimeout(r, 200));
  }
  const drained = performance.now();
  const lags = await page.evaluate(() => (window as unknown as { __lags: number[] }).__lags.slice());

  const sorted = (xs: number[]) => [...xs].sort((a, b) => a - b);
  const pct = (xs: number[], p: number) => sorted(xs)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))] ?? 0;
  const status = await apiCall<{ status: string }[]>(server, 'GET', '/pos/sales?limit=1000', undefined, session.accessToken);
  const paid = Array.isArray(status.body) ? status.body.filter((s) => s.status === 'paid').length : NaN;
  console.log(
    JSON.stringify(
      {
        sales: SALES,
        drain_ms: Math.round(drained - shown),
        page_to_empty_ms: Math.round(drained - start),
        uploads,
        sales_per_s: Math.round((SALES * 1000) / (drained - shown)),
        most_in_flight: mostInFlight,
        lag_p50_ms: Math.round(pct(lags, 50)),
        lag_p99_ms: Math.round(pct(lags, 99)),
        lag_max_ms: Math.round(Math.max(0, ...lags)),
        fill_p50_ms: Math.round(pct(typing, 50)),
        fill_max_ms: Math.round(Math.max(0, ...typing)),
        paid_on_server: paid,
      },
      null,
      1,
    ),
  );
  expect(mostInFlight).toBe(1);
  expect(uploads).toBe(SALES);
  await context.close();
});
