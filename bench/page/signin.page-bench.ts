// The sign-in page in browser mode: from the address typed to the form shown with its fonts,
// cold (a new browser profile: every file fetched) and warm (the page opened again: hashed assets
// from the browser cache, the page itself revalidated).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, BrowserContext } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { launchBrowser, launchProfile } from '../../tests/e2e/support/browser';
import { startProvisionedServer, type ProvisionedServer } from '../../tests/e2e/support/fixtures';

const RUNS = Number(process.env.RUNS ?? 15);
// Another build of the client to time (an older web/dist kept aside, for a before/after).
const WEB_ROOT = process.env.WEB_ROOT;

let server: ProvisionedServer;
let browser: Browser;
beforeAll(async () => {
  server = await startProvisionedServer(WEB_ROOT ? { args: ['--web-root', WEB_ROOT] } : {});
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  await server?.stop(); // stops the server and removes its temporary home
});

// The page notes on its own clock (from the navigation's start) when the button first is in the
// document, then when the fonts are ready after it. Playwright's round trips (goto waiting for the
// load event, the locator's polling) add 150-250 ms that no user sees: they are reported apart.
//
// A page whose markup held the form would have the button in the document while the style sheet
// is still on its way, and the fonts would then count as ready with none asked for yet. More
// figures tell what the user sees: the first paint (nothing is drawn before the style sheet), the
// fonts ready after it (laid out with its style sheet, the page has asked for the fonts it shows),
// and when the button can be pressed.
function markReady() {
  const w = window as unknown as {
    __readyAt?: Promise<number>;
    __paintAt?: Promise<number>;
    __shownAt?: Promise<number>;
    __usableAt?: Promise<number>;
  };
  const button = () => [...document.querySelectorAll('button')].find((b) => b.textContent?.includes('Se connecter'));
  w.__readyAt = new Promise((done) => {
    const seen = () => button() !== undefined;
    const watch = new MutationObserver(() => {
      if (!seen()) return;
      watch.disconnect();
      void document.fonts.ready.then(() => done(performance.now()));
    });
    watch.observe(document, { childList: true, subtree: true });
  });
  w.__paintAt = new Promise((done) => {
    new PerformanceObserver((list) => {
      const paint = list.getEntries().find((e) => e.name === 'first-contentful-paint');
      if (paint) done(paint.startTime);
    }).observe({ type: 'paint', buffered: true });
  });
  w.__shownAt = w.__paintAt.then(() => document.fonts.ready).then(() => performance.now());
  w.__usableAt = new Promise((done) => {
    const watch = new MutationObserver(() => {
      const b = button();
      if (!b || b.disabled) return;
      watch.disconnect();
      done(performance.now());
    });
    watch.observe(document, { childList: true, subtree: true, attributes: true });
  });
}

interface Times {
  page: number;
  paint: number;
  shown: number;
  usable: number;
  harness: number;
}

async function load(context: BrowserContext): Promise<Times> {
  const page = await context.newPage();
  await page.addInitScript(markReady);
  const start = performance.now();
  await page.goto(server.origin + '/login');
  await page.getByRole('button', { name: 'Se connecter' }).waitFor();
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  const harness = performance.now() - start;
  const inPage = await page.evaluate(async () => {
    const w = window as unknown as Record<'__readyAt' | '__paintAt' | '__shownAt' | '__usableAt', Promise<number>>;
    return { page: await w.__readyAt, paint: await w.__paintAt, shown: await w.__shownAt, usable: await w.__usableAt };
  });
  await page.close();
  return { ...inPage, harness };
}

// A plain context: the tests' newContext routes the API port, and Playwright turns the HTTP cache off
// in any context with a route, so every "warm" load fetched each asset again. The page makes no API
// call before its form shows.
const newContext = (b: Browser) => b.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });

// A user's browser keeps its profile on disk, and with it V8's compiled code of the scripts it ran
// on earlier visits (from the third); a context in memory keeps no compiled code, so every load
// of it compiles the scripts again. Each run opens a profile of its own: a first visit (cold),
// a second and a third (warm).
async function visits(): Promise<Times[]> {
  const dir = mkdtempSync(join(tmpdir(), 'zelko-profile-'));
  try {
    const context = await launchProfile(dir);
    try {
      return [await load(context), await load(context), await load(context)];
    } finally {
      await context.close();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

it('sign-in page, cold and warm', async () => {
  const cold: Times[] = [];
  const warm: Times[] = [];
  // The server's first answers compress each file once: that first run is shown apart.
  const first = await newContext(browser);
  const firstMs = (await load(first)).page;
  await first.close();
  const profileCold: Times[] = [];
  const second: Times[] = [];
  const third: Times[] = [];
  for (let i = 0; i < RUNS; i++) {
    const context = await newContext(browser);
    const c = await load(context);
    const w = await load(context);
    cold.push(c);
    warm.push(w);
    await context.close();
    const [v1, v2, v3] = await visits();
    profileCold.push(v1);
    second.push(v2);
    third.push(v3);
  }
  const row = (name: string, v: number[]) =>
    `| ${name} | ${v.length} | ${percentile(v, 50).toFixed(0)} ms | ${percentile(v, 90).toFixed(0)} ms | ${Math.max(...v).toFixed(0)} ms |`;
  console.log(
    [
      `first load after the server's start: ${firstMs.toFixed(0)} ms`,
      '| sign-in page | runs | p50 | p90 | max |',
      '|---|---|---|---|---|',
      row('cold, in the page', cold.map((t) => t.page)),
      row('warm, in the page', warm.map((t) => t.page)),
      row('cold, with the harness', cold.map((t) => t.harness)),
      row('warm, with the harness', warm.map((t) => t.harness)),
      row('cold, first paint', cold.map((t) => t.paint)),
      row('warm, first paint', warm.map((t) => t.paint)),
      row('cold, painted, then fonts ready', cold.map((t) => t.shown)),
      row('warm, painted, then fonts ready', warm.map((t) => t.shown)),
      row('cold, button usable', cold.map((t) => t.usable)),
      row('warm, button usable', warm.map((t) => t.usable)),
      '',
      'A profile on disk (compiled code kept between visits):',
      '| sign-in page | runs | p50 | p90 | max |',
      '|---|---|---|---|---|',
      ...(
        [
          ['first visit', profileCold],
          ['second visit', second],
          ['third visit', third],
        ] as const
      ).flatMap(([name, times]) => [
        row(`${name}, first paint`, times.map((t) => t.paint)),
        row(`${name}, painted, then fonts ready`, times.map((t) => t.shown)),
        row(`${name}, button usable`, times.map((t) => t.usable)),
      ]),
    ].join('\n'),
  );
});
