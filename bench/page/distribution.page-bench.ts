// The customer orders list at size: ORDERS orders (10,000) of 3 lines for 300 professional customers,
// made through the API, a third of them confirmed and some cancelled. In headless Chromium: from
// `goto('/distribution/orders')` to the first order row shown, warm (assets cached, the session kept);
// then the work of a filter change (the click handled, its work to the paint of the frame that shows
// it, and to the frame after) and of one keystroke in the table's search box. Then an order of LINES
// lines (100) typed on the creation page: one keystroke in a quantity (the same three figures), and the
// previews one pause sends.
//
// Each change is made at the start of a frame. "To the frame after" waits for two frames, so at 60
// frames a second it is never below 33.3 ms: it says whether the change was shown in the next frame.
// The work to the paint is the change's own cost: the handler, React's render, then the style, layout
// and paint of that frame, up to the first task after it.
//
// The server listens on the client's own port 8765 (taken in turn with the shell tests), so the page
// needs no routing, which would turn the browser cache off.
import type { Browser, BrowserContext } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { launchBrowser } from '../../tests/e2e/support/browser';
import { apiCall, seedShop, signIn, startProvisionedServer, useSession, type ProvisionedServer, type Session } from '../../tests/e2e/support/fixtures';
import { acquireShellPort } from '../../tests/e2e/support/shellPort';
import { row } from './figures';

const RUNS = Number(process.env.RUNS ?? 10);
const ORDERS = Number(process.env.ORDERS ?? 10_000);
const CUSTOMERS = 300;
const LINES = Number(process.env.LINES ?? 100);
// Another build of the client to serve in place of web/dist, to compare two builds on one machine.
const WEB_ROOT = process.env.WEB_ROOT;

let server: ProvisionedServer;
let browser: Browser;
let session: Session;
let releasePort: (() => void) | undefined;

beforeAll(async () => {
  releasePort = await acquireShellPort();
  server = await startProvisionedServer(WEB_ROOT ? { port: 8765, args: ['--web-root', WEB_ROOT] } : { port: 8765 });
  session = await signIn(server, server.admin.phone, server.admin.password);
  const seed = await seedShop(server, session.accessToken);
  const ok = async (method: string, path: string, body: unknown) => {
    const reply = await apiCall<{ id: string }>(server, method, path, body, session.accessToken);
    if (reply.status >= 300) throw new Error(`${method} ${path} : ${reply.status} ${JSON.stringify(reply.body)}`);
    return reply.body;
  };
  await ok('PATCH', '/tenant/profile', { business_type: 'wholesale' });
  const customers: string[] = [];
  for (let c = 0; c < CUSTOMERS; c++)
    customers.push((await ok('POST', '/customers/', { full_name: 'Boutique ' + c, phone: '+2246208' + String(c).padStart(5, '0'), customer_type: 'b2b' })).id);
  const { water, soap, rice } = seed.variants;
  let next = 0;
  await Promise.all(
    Array.from({ length: 8 }, async () => {
      while (next < ORDERS) {
        const i = next++;
        const lines = [
          { variant_id: water, quantity: 1 + (i % 40) },
          { variant_id: soap, quantity: 1 + (i % 7) },
          { variant_id: rice, quantity: 2 },
        ];
        const order = await ok('POST', '/distribution/orders', { customer_id: customers[i % CUSTOMERS], store_id: seed.stores[0], on_credit: false, lines });
        if (i % 3 === 1) await ok('POST', `/distribution/orders/${order.id}/confirm`, {});
        else if (i % 50 === 2) await ok('POST', `/distribution/orders/${order.id}/cancel`, {});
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

// A row of the table: its first cell holds the order's reference.
const ROW_TEST = `Array.from(document.querySelectorAll('.data-table tbody tr td:first-child')).some((td) => td.textContent.startsWith('CMD-'))`;

// Notes, on the page's clock, when the first order row is in the document.
const WATCH_ROW = `(() => {
  const watch = new MutationObserver(() => {
    if (window.__rowAt !== undefined || !(${ROW_TEST})) return;
    window.__rowAt = performance.now();
    watch.disconnect();
  });
  watch.observe(document, { childList: true, subtree: true });
})()`;

interface Load {
  row: number;
  // The orders call in the page's resource timing: asked, and its last byte.
  asked: number;
  answered: number;
}

async function load(context: BrowserContext): Promise<Load> {
  const page = await context.newPage();
  await page.goto(server.origin + '/distribution/orders');
  await page.waitForFunction('window.__rowAt !== undefined', undefined, { timeout: 120_000 });
  const times = await page.evaluate(() => {
    const call = (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).find((r) =>
      /\/api\/v1\/distribution\/orders$/.test(r.name),
    );
    return { row: (window as unknown as { __rowAt: number }).__rowAt, asked: call?.startTime ?? NaN, answered: call?.responseEnd ?? NaN };
  });
  await page.close();
  return times;
}

// In the page: a frame's start, and the first task after the frame being made (its paint done).
const TIMERS = `window.__frame = () => new Promise((done) => requestAnimationFrame(() => done()));
window.__afterPaint = () => new Promise((done) => { const c = new MessageChannel(); c.port1.onmessage = () => done(); c.port2.postMessage(null); });`;
interface Timers {
  __frame: () => Promise<void>;
  __afterPaint: () => Promise<void>;
}

it('customer orders list of 10,000: first rows warm, a filter change and a keystroke in the search', async () => {
  const context = await browser.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });
  await useSession(context, session);
  await context.addInitScript(WATCH_ROW);
  await context.addInitScript(TIMERS);
  await load(context); // fills the browser cache
  const warm: Load[] = [];
  for (let i = 0; i < RUNS; i++) warm.push(await load(context));

  const page = await context.newPage();
  await page.goto(server.origin + '/distribution/orders');
  await page.waitForFunction('window.__rowAt !== undefined', undefined, { timeout: 120_000 });
  const [clicks, clicksPainted, clicksDrawn, keys, keysPainted, keysDrawn]: number[][] = await page.evaluate(async () => {
    const { __frame: frame, __afterPaint: afterPaint } = window as unknown as Timers;
    const group = document.querySelector('[aria-label="État des commandes"]')!;
    const buttons = Array.from(group.querySelectorAll<HTMLButtonElement>('button'));
    const handled: number[] = [];
    const painted: number[] = [];
    const shown: number[] = [];
    await frame();
    for (let round = 0; round < 4; round++)
      for (const button of [...buttons.slice(1), buttons[0]]) {
        const t0 = performance.now();
        button.click();
        handled.push(performance.now() - t0);
        await afterPaint();
        painted.push(performance.now() - t0);
        await frame();
        await frame();
        shown.push(performance.now() - t0);
      }
    const input = document.querySelector<HTMLInputElement>('input[type="search"]')!;
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    const typed: number[] = [];
    const typedPainted: number[] = [];
    const typedShown: number[] = [];
    for (const text of ['B', 'Bo', 'Bou', 'Bout', 'Boutique', 'Boutique ', 'Boutique 1', 'Boutique 12', 'Boutique 1', 'Boutique', 'CMD', 'CMD-', '']) {
      const t0 = performance.now();
      setValue.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      typed.push(performance.now() - t0);
      await afterPaint();
      typedPainted.push(performance.now() - t0);
      await frame();
      await frame();
      typedShown.push(performance.now() - t0);
    }
    return [handled, painted, shown, typed, typedPainted, typedShown];
  });
  await context.close();
  console.log(
    [
      `${ORDERS} orders of 3 lines`,
      '| orders list | runs | p50 | p90 | max |',
      '|---|---|---|---|---|',
      row('warm load to the first order row', warm.map((l) => l.row)),
      row('  the orders call asked', warm.map((l) => l.asked)),
      row('  the orders call answered (last byte)', warm.map((l) => l.answered)),
      row('filter change: the click handled', clicks),
      row('filter change: its work, to the paint of its frame', clicksPainted),
      row('filter change: to the frame after', clicksDrawn),
      row('one keystroke in the search: the input event handled', keys),
      row('one keystroke: its work, to the paint of its frame', keysPainted),
      row('one keystroke: to the frame after', keysDrawn),
    ].join('\n'),
  );
});

it('an order of 100 lines being typed: one keystroke in a quantity, and one preview per pause', async () => {
  const context = await browser.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });
  await useSession(context, session);
  await context.addInitScript(TIMERS);
  const page = await context.newPage();
  const previews: number[] = [];
  page.on('request', (r) => {
    if (r.method() === 'POST' && /\/distribution\/orders\/preview$/.test(r.url())) previews.push(Date.now());
  });
  await page.goto(server.origin + '/distribution/orders/new');
  for (let n = 1; n <= LINES; n++) {
    if (n > 1) await page.getByRole('button', { name: '+ Ajouter une ligne' }).click();
    const input = page.locator('#order-line-variant-' + n);
    await input.click();
    const [search, option] = ([['eau', /Eau minérale/], ['savon', /Savon de ménage/], ['riz', /Riz local/]] as const)[n % 3];
    await input.fill(search);
    await page.getByRole('option', { name: option }).first().click();
    await page.getByLabel('Quantité, ligne ' + n).fill(String(1 + (n % 9)));
  }
  // Every line priced by the last preview.
  await page.waitForFunction(
    (lines) => Array.from(document.querySelectorAll('[data-testid="order-line-amount"]')).filter((e) => /\d/.test(e.textContent ?? '')).length === lines,
    LINES,
    { timeout: 120_000 },
  );
  const [handled, painted, drawn]: number[][] = await page.evaluate(async (lines) => {
    const input = document.querySelector<HTMLInputElement>(`[aria-label="Quantité, ligne ${lines}"]`)!;
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    const { __frame: frame, __afterPaint: afterPaint } = window as unknown as Timers;
    const keys: number[] = [];
    const work: number[] = [];
    const shown: number[] = [];
    await frame();
    for (const text of ['1', '12', '123', '12', '1', '', '7', '75', '750', '75', '7', '5']) {
      const t0 = performance.now();
      setValue.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      keys.push(performance.now() - t0);
      await afterPaint();
      work.push(performance.now() - t0);
      await frame();
      await frame();
      shown.push(performance.now() - t0);
    }
    return [keys, work, shown];
  }, LINES);
  // The keystrokes above came far quicker than the pause: one preview is due after them.
  const before = previews.length;
  await new Promise((done) => setTimeout(done, 2_000));
  const sent = previews.length - before;
  await context.close();
  console.log(
    [
      `${LINES} lines`,
      '| order creation | runs | p50 | p90 | max |',
      '|---|---|---|---|---|',
      row('one keystroke in a quantity: the input event handled', handled),
      row('one keystroke: its work, to the paint of its frame', painted),
      row('one keystroke: to the frame after', drawn),
      `previews sent after the 12 keystrokes and one pause: ${sent}`,
    ].join('\n'),
  );
});
