// The sign-in page in browser mode: from the address typed to the form shown with its fonts,
// cold (a new browser profile: every file fetched) and warm (the page opened again: hashed assets
// from the browser cache, the page itself revalidated). Warm is timed in a new tab, whose renderer
// process starts with empty caches, and in the same tab loaded again (as F5).
import { mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { readdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, BrowserContext } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { launchBrowser, launchProfile } from '../../tests/e2e/support/browser';
import { startProvisionedServer, type ProvisionedServer } from '../../tests/e2e/support/fixtures';
import { WEB_DIST } from '../../tests/e2e/support/server';
import { bareBrowser } from './bareBrowser';

const RUNS = Number(process.env.RUNS ?? 15);
// Another build of the client to time (an older web/dist kept aside, for a before/after).
const WEB_ROOT = process.env.WEB_ROOT;
// More builds timed beside the first (comma-separated), all taking turns run by run: on a machine
// shared with other work the pace changes from one minute to the next, and only turns compare fairly.
// BARE_ONLY=1: only the visits in a browser nothing watches (quicker, for trying changes).
const BARE_ONLY = process.env.BARE_ONLY === '1';
const COMPARE = process.env.COMPARE?.split(',').filter((root) => root !== '') ?? [];
// FLOORS=1: also pages that show what this browser costs whatever the client does, timed in turns
// with the build: a blank page with one button, and the sign-in page's own markup as the build
// renders it, saved as a static page with no script, with and without its first style sheet.
const FLOORS = process.env.FLOORS === '1';

interface Build {
  name: string;
  server: ProvisionedServer;
}

const builds: Build[] = [];
const floorRoots: string[] = [];
let browser: Browser;
beforeAll(async () => {
  for (const root of [WEB_ROOT, ...COMPARE]) {
    const server = await startProvisionedServer(root ? { args: ['--web-root', root] } : {});
    builds.push({ name: root ?? 'web/dist', server });
  }
  browser = await launchBrowser();
  if (FLOORS) {
    for (const [name, html] of await floorPages(builds[0].server.origin)) {
      const root = mkdtempSync(join(tmpdir(), 'zelko-floor-'));
      floorRoots.push(root);
      writeFileSync(join(root, 'index.html'), html);
      for (const dir of ['assets', 'brand']) symlinkSync(join(WEB_ROOT ?? WEB_DIST, dir), join(root, dir));
      builds.push({ name, server: await startProvisionedServer({ args: ['--web-root', root] }) });
    }
  }
});
afterAll(async () => {
  await browser?.close();
  for (const { server } of builds) await server.stop(); // stops the server and removes its temporary home
  for (const root of floorRoots) rmSync(root, { recursive: true, force: true });
});

// The floor pages, made from the sign-in page as the build renders it.
async function floorPages(origin: string): Promise<[string, string][]> {
  const context = await newContext(browser);
  const page = await context.newPage();
  await page.goto(origin + '/login');
  await page.getByRole('button', { name: 'Se connecter' }).waitFor();
  const rendered = await page.evaluate(() => {
    for (const e of document.querySelectorAll('script, link[rel=modulepreload], link[as=style], link[rel=stylesheet]')) e.remove();
    return '<!doctype html>' + document.documentElement.outerHTML;
  });
  await context.close();
  const sheet = [...(await readdir(join(WEB_ROOT ?? WEB_DIST, 'assets')))].find((f) => /^first-.*\.css$/.test(f));
  if (!sheet) throw new Error('no first style sheet in the build');
  return [
    ['blank page, one button', '<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>x</title></head><body><button>Se connecter</button></body></html>'],
    ['the form\'s markup, no script, no style sheet', rendered],
    ['the form\'s markup and first style sheet, no script', rendered.replace('</head>', `<link rel="stylesheet" href="/assets/${sheet}"></head>`)],
  ];
}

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

async function load(context: BrowserContext, origin: string): Promise<Times> {
  const page = await context.newPage();
  await page.addInitScript(markReady);
  const start = performance.now();
  await page.goto(origin + '/login');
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
async function visits(origin: string): Promise<Times[]> {
  const dir = mkdtempSync(join(tmpdir(), 'zelko-profile-'));
  try {
    const context = await launchProfile(dir);
    try {
      return [await load(context, origin), await load(context, origin), await load(context, origin)];
    } finally {
      await context.close();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The same three visits in a browser that nothing watches (bareBrowser.ts): the figures a user's
// browser gives, without the test tool's own script and network copies on the page's main thread.
async function bareVisits(origin: string): Promise<Times[]> {
  const dir = mkdtempSync(join(tmpdir(), 'zelko-profile-'));
  try {
    const bare = await bareBrowser(dir);
    try {
      const marks = `(async () => {
        const w = window;
        return { page: await w.__readyAt, paint: await w.__paintAt, shown: await w.__shownAt, usable: await w.__usableAt };
      })()`;
      const times: Times[] = [];
      const timed = async (step: () => Promise<void>, page: { evaluate<T>(e: string): Promise<T> }) => {
        const start = performance.now();
        await step();
        times.push({ ...(await page.evaluate<Omit<Times, 'harness'>>(marks)), harness: performance.now() - start });
      };
      let page;
      for (let visit = 0; visit < 3; visit++) {
        await page?.close();
        page = await bare.newPage(`(${markReady.toString()})()`);
        const tab = page;
        await timed(() => tab.goto(origin + '/login'), tab);
      }
      // Then the page loaded again in the third visit's tab.
      const tab = page!;
      await timed(() => tab.reload(), tab);
      await tab.close();
      return times;
    } finally {
      await bare.close();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

interface Figures {
  first: number;
  cold: Times[];
  warm: Times[];
  visits: [Times[], Times[], Times[]];
  bare: [Times[], Times[], Times[], Times[]];
}

function table(f: Figures): string {
  const row = (name: string, v: number[]) =>
    v.length === 0 ? `| ${name} | 0 | | | |` : `| ${name} | ${v.length} | ${percentile(v, 50).toFixed(0)} ms | ${percentile(v, 90).toFixed(0)} ms | ${Math.max(...v).toFixed(0)} ms |`;
  return [
    `first load after the server's start: ${f.first.toFixed(0)} ms`,
    '| sign-in page | runs | p50 | p90 | max |',
    '|---|---|---|---|---|',
    row('cold, in the page', f.cold.map((t) => t.page)),
    row('warm, in the page', f.warm.map((t) => t.page)),
    row('cold, with the harness', f.cold.map((t) => t.harness)),
    row('warm, with the harness', f.warm.map((t) => t.harness)),
    row('cold, first paint', f.cold.map((t) => t.paint)),
    row('warm, first paint', f.warm.map((t) => t.paint)),
    row('cold, painted, then fonts ready', f.cold.map((t) => t.shown)),
    row('warm, painted, then fonts ready', f.warm.map((t) => t.shown)),
    row('cold, button usable', f.cold.map((t) => t.usable)),
    row('warm, button usable', f.warm.map((t) => t.usable)),
    '',
    'A profile on disk (compiled code kept between visits):',
    '| sign-in page | runs | p50 | p90 | max |',
    '|---|---|---|---|---|',
    ...(['first visit', 'second visit', 'third visit'] as const).flatMap((name, i) => [
      row(`${name}, first paint`, f.visits[i].map((t) => t.paint)),
      row(`${name}, painted, then fonts ready`, f.visits[i].map((t) => t.shown)),
      row(`${name}, button usable`, f.visits[i].map((t) => t.usable)),
    ]),
    '',
    'A profile on disk, in a browser nothing watches (as a user\'s):',
    '| sign-in page | runs | p50 | p90 | max |',
    '|---|---|---|---|---|',
    ...(['first visit', 'second visit', 'third visit', 'third visit\'s tab reloaded'] as const).flatMap((name, i) => [
      row(`${name}, first paint`, f.bare[i].map((t) => t.paint)),
      row(`${name}, painted, then fonts ready`, f.bare[i].map((t) => t.shown)),
      row(`${name}, button usable`, f.bare[i].map((t) => t.usable)),
    ]),
  ].join('\n');
}

it('sign-in page, cold and warm', async () => {
  const figures = new Map<Build, Figures>();
  for (const build of builds) {
    // The server's first answers compress each file once: that first run is shown apart.
    const first = await newContext(browser);
    figures.set(build, { first: (await load(first, build.server.origin)).page, cold: [], warm: [], visits: [[], [], []], bare: [[], [], [], []] });
    await first.close();
  }
  for (let i = 0; i < RUNS; i++) {
    for (const build of builds) {
      const f = figures.get(build)!;
      const origin = build.server.origin;
      if (!BARE_ONLY) {
        const context = await newContext(browser);
        f.cold.push(await load(context, origin));
        f.warm.push(await load(context, origin));
        await context.close();
        (await visits(origin)).forEach((t, n) => f.visits[n].push(t));
      }
      (await bareVisits(origin)).forEach((t, n) => f.bare[n].push(t));
    }
  }
  console.log(builds.map((b) => `${b.name}\n${table(figures.get(b)!)}`).join('\n\n'));
  // Some 10 s per run and build on a quiet machine: far more time for a loaded one.
}, 60_000 + RUNS * (2 + COMPARE.length + (FLOORS ? 3 : 0)) * 60_000);
