// The treasury ledger page with ENTRIES entries (20,000) of one account, made through the API, and a
// few of a second account. In headless Chromium: from `goto` to the first rows shown, warm; a filter
// change from the ledger's reply to the frame that shows its rows; and the work of one keystroke in
// the table's search (the input event handled, and to the frame after).
//
// The server listens on the client's own port 8765 (taken in turn with the shell tests), so the page
// needs no routing, which would turn the browser cache off.
import type { Browser, BrowserContext } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { launchBrowser } from '../../tests/e2e/support/browser';
import { apiCall, signIn, startProvisionedServer, useSession, type ProvisionedServer, type Session } from '../../tests/e2e/support/fixtures';
import { acquireShellPort } from '../../tests/e2e/support/shellPort';
import { row } from './figures';

const RUNS = Number(process.env.RUNS ?? 10);
const ENTRIES = Number(process.env.ENTRIES ?? 20_000);

let server: ProvisionedServer;
let browser: Browser;
let session: Session;
let main = '';
let other = '';
let releasePort: (() => void) | undefined;

beforeAll(async () => {
  releasePort = await acquireShellPort();
  server = await startProvisionedServer({ port: 8765 });
  session = await signIn(server, server.admin.phone, server.admin.password);
  const account = async (name: string) =>
    (await apiCall<{ id: string }>(server, 'POST', '/treasury/accounts', { name, kind: 'cash', opening_balance: '1000000000' }, session.accessToken)).body.id;
  main = await account('Caisse principale');
  other = await account('Banque');
  let next = 0;
  await Promise.all(
    Array.from({ length: 4 }, async () => {
      while (next < ENTRIES) {
        const i = next++;
        const reply = await apiCall(
          server,
          'POST',
          '/treasury/movements',
          { account_id: main, direction: i % 3 === 0 ? 'out' : 'in', amount: String(1000 + (i % 50) * 250), note: 'Opération ' + i, issue_receipt: i % 10 === 0 },
          session.accessToken,
        );
        if (reply.status !== 201) throw new Error('mouvement : ' + reply.status);
      }
    }),
  );
  for (let i = 0; i < 20; i++)
    await apiCall(server, 'POST', '/treasury/movements', { account_id: other, direction: 'in', amount: '500', note: 'Banque ' + i, issue_receipt: false }, session.accessToken);
  browser = await launchBrowser();
}, 3_600_000);
afterAll(async () => {
  await browser?.close();
  await server?.stop();
  releasePort?.();
});

// Notes, on the page's clock, when the table shows its first row of the ledger.
const WATCH = `(() => {
  const watch = new MutationObserver(() => {
    if (window.__shownAt !== undefined) return;
    if (!document.querySelector('.data-table tbody tr td:nth-child(4)')?.textContent?.startsWith('Opération')) return;
    window.__shownAt = performance.now();
    watch.disconnect();
  });
  watch.observe(document, { childList: true, subtree: true });
})()`;

async function load(context: BrowserContext): Promise<number> {
  const page = await context.newPage();
  await page.goto(server.origin + '/treasury/ledger');
  await page.waitForFunction('window.__shownAt !== undefined', undefined, { timeout: 120_000 });
  const ms = await page.evaluate<number>('window.__shownAt');
  await page.close();
  return ms;
}

it('ledger page of 20,000 entries: first rows, a filter change, one keystroke', async () => {
  const context = await browser.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });
  await useSession(context, session);
  await context.addInitScript(WATCH);
  await load(context); // fills the browser cache
  const warm: number[] = [];
  for (let i = 0; i < RUNS; i++) warm.push(await load(context));

  const page = await context.newPage();
  await page.goto(server.origin + '/treasury/ledger');
  await page.waitForFunction('window.__shownAt !== undefined', undefined, { timeout: 120_000 });
  // A filter change: from the ledger's reply in the page to the frame that shows the other account.
  const redraw: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    for (const [id, first] of [
      [other, 'Banque'],
      [main, 'Opération'],
    ] as const) {
      const reply = page.waitForResponse((r) => r.url().includes('/treasury/ledger?') || r.url().endsWith('/treasury/ledger'));
      await page.selectOption('#lg-account', id === main ? '' : id);
      await (await reply).finished();
      const replyAt = await page.evaluate<number>('performance.now()');
      await page.waitForFunction(
        (text) => document.querySelector('.data-table tbody tr td:nth-child(4)')?.textContent?.startsWith(text),
        first,
        { timeout: 60_000 },
      );
      const drawn = await page.evaluate<number>('new Promise((done) => requestAnimationFrame(() => done(performance.now())))');
      redraw.push(drawn - replyAt);
    }
  }
  const [keys, drawn]: number[][] = await page.evaluate(async () => {
    const input = document.querySelector<HTMLInputElement>('.data-table input[type="search"]')!;
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    const frame = () => new Promise<void>((done) => requestAnimationFrame(() => done()));
    const handled: number[] = [];
    const shown: number[] = [];
    for (const text of ['O', 'Op', 'Opé', 'Opér', 'Opéra', 'Opération 1', 'Opération 12', 'Opération 1', 'Opéra', 'O', '', 'R', 'RC', 'RC-', '']) {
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
  console.log(
    [
      `${ENTRIES} entries of one account`,
      '| ledger page | runs | p50 | p90 | max |',
      '|---|---|---|---|---|',
      row('warm load to the first rows shown', warm),
      row('a filter change: from the reply to the frame with its rows', redraw),
      row('one keystroke in the search: the input event handled', keys),
      row('one keystroke: to the frame after', drawn),
    ].join('\n'),
  );
});
