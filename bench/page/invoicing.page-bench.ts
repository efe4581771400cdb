// The invoice editor at size: a proforma of LINES lines (200) and one of a single line, made through the
// API, each opened in the editor of /invoicing in headless Chromium; then the work of one keystroke in a
// line's quantity (the input event handled, and to the frame after), RUNS keystrokes (15) each: the
// one-line document is the floor of the same run.
//
// The server listens on the client's own port 8765 (taken in turn with the shell tests), so the page
// needs no routing, which would turn the browser cache off.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { launchBrowser } from '../../tests/e2e/support/browser';
import {
  apiCall,
  seedShop,
  signIn,
  startProvisionedServer,
  useSession,
  type ProvisionedServer,
  type Session,
} from '../../tests/e2e/support/fixtures';
import { acquireShellPort } from '../../tests/e2e/support/shellPort';
import { row } from './figures';

const LINES = Number(process.env.LINES ?? 200);
const RUNS = Number(process.env.RUNS ?? 15);

let server: ProvisionedServer;
let browser: Browser;
let session: Session;
let releasePort: (() => void) | undefined;
let numbers: string[] = [];

beforeAll(async () => {
  releasePort = await acquireShellPort();
  server = await startProvisionedServer({ port: 8765 });
  session = await signIn(server, server.admin.phone, server.admin.password);
  const seed = await seedShop(server, session.accessToken);
  for (const count of [1, LINES]) {
    const lines = Array.from({ length: count }, (_, i) => ({ variant_id: seed.variants.soap, quantity: String(1 + (i % 9)) }));
    const made = await apiCall(
      server,
      'POST',
      '/invoicing/documents',
      { store_id: server.stores[0].id, mode: 'proforma', lines, pricing_mode: 'retail' },
      session.accessToken,
    );
    expect(made.status).toBe(201);
  }
  const listed = await apiCall<{ proforma_number: string; items: unknown[] }[]>(server, 'GET', '/invoicing/documents', undefined, session.accessToken);
  numbers = [1, LINES].map((n) => listed.body.find((d) => d.items.length === n)!.proforma_number);
  browser = await launchBrowser();
}, 600_000);
afterAll(async () => {
  await browser?.close();
  await server?.stop();
  releasePort?.();
});

// Opens the proforma numbered `number` in the editor and types RUNS keystrokes in a line's quantity.
async function keystrokes(number: string, count: number): Promise<number[][]> {
  const context = await browser.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });
  await useSession(context, session);
  const page = await context.newPage();
  await page.goto(server.origin + '/invoicing');
  await page.getByRole('row').filter({ hasText: number }).getByRole('button').click();
  await page.getByText('Modifier la proforma', { exact: true }).click();
  await page.waitForFunction((n) => document.querySelectorAll('input[aria-label^="Quantité "]').length === n, count, {
    timeout: 60_000,
  });
  const times: number[][] = await page.evaluate(async (runs) => {
    const inputs = document.querySelectorAll<HTMLInputElement>('input[aria-label^="Quantité "]');
    const input = inputs[Math.floor(inputs.length / 2)];
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    const frame = () => new Promise<void>((done) => requestAnimationFrame(() => done()));
    const handled: number[] = [];
    const shown: number[] = [];
    const texts = ['1', '12', '125', '12', '1', '', '3', '30', '300', '30', '3', '2', '25', '250', '2'];
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      setValue.call(input, texts[i % texts.length]);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      handled.push(performance.now() - t0);
      await frame();
      await frame();
      shown.push(performance.now() - t0);
    }
    return [handled, shown];
  }, RUNS);
  await context.close();
  return times;
}

it(`editor of a ${LINES}-line proforma: one keystroke in a line's quantity, beside a one-line one`, async () => {
  const [oneKeys, oneDrawn] = await keystrokes(numbers[0], 1);
  const [keys, drawn] = await keystrokes(numbers[1], LINES);
  console.log(
    [
      `proformas of 1 and ${LINES} lines`,
      '| invoice editor | runs | p50 | p90 | max |',
      '|---|---|---|---|---|',
      row("1 line: one keystroke in the line's quantity, the input event handled", oneKeys),
      row('1 line: to the frame after', oneDrawn),
      row(`${LINES} lines: one keystroke in a line's quantity, the input event handled`, keys),
      row(`${LINES} lines: to the frame after`, drawn),
    ].join('\n'),
  );
});
