// Two screens on the year of sales that zelko_reports or zelko_year_memory made and kept in YEAR_HOME
// (bench/support.hpp, `year_of_sales`; DAYS, SALES_PER_DAY and LINES as they were made, 365 × 300 × 3
// by default), warm (assets cached, the session kept), on pages Playwright does not watch
// (unobserved.ts), the server on the client's own port 8765:
// - the dashboard at /: from the navigation's start to its six tiles and its 30 days' curve drawn;
// - the register at /pos: to its first tile, on the year and on a copy of the same catalogue with no
//   sales, in turns (the server started again on the other home between them).
//   YEAR_HOME=/var/tmp/zelko-year build/bench/zelko_reports   # once, makes the year
//   YEAR_HOME=/var/tmp/zelko-year RUNS=10 npx vitest run --config bench/page/vitest.config.ts year
// The dashboard's figures are printed before the register's are taken; REGISTER=0 leaves the register out.
// PHASES=1 adds the dashboard's timeline, median over the runs: each script and call fetched (start → end,
// on the page's clock) and the main thread's long tasks before the curve is drawn.
import { cpSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { launchBrowser } from '../../tests/e2e/support/browser';
import { apiCall, signIn, type Session } from '../../tests/e2e/support/fixtures';
import { startServer, type TestServer } from '../../tests/e2e/support/server';
import { acquireShellPort } from '../../tests/e2e/support/shellPort';
import { unobservedContext, type UnobservedContext } from './unobserved';

const RUNS = Number(process.env.RUNS ?? 10);
const PHASES = process.env.PHASES === '1';
const SHAPE = `${process.env.DAYS ?? 365}x${process.env.SALES_PER_DAY ?? 300}x${process.env.LINES ?? 3}`;
const ADMIN = { phone: '+224620000001', password: 'mot-de-passe-bench' };

// Notes, on the page's clock, when the dashboard's tiles and curve and the register's first tile are in
// the document. The curve's card is the first of the two tall cards: the payments' donut, in the
// other, can be drawn before the 30 days have come.
const WATCH = `(() => {
  const watch = new MutationObserver(() => {
    if (window.__tileAt === undefined && document.querySelector('button[data-entry]')) window.__tileAt = performance.now();
    if (window.__dashboardAt === undefined && document.querySelectorAll('.crm-widget h2').length === 6 &&
        document.querySelector('.card-height-100')?.querySelector('.apexcharts-canvas')) window.__dashboardAt = performance.now();
  });
  watch.observe(document, { childList: true, subtree: true });
  window.__long = [];
  try {
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__long.push([e.startTime, e.duration]); })
      .observe({ type: 'longtask', buffered: true });
  } catch {}
})()`;

// What one load of the page fetched and where its main thread was held, up to the mark.
const TIMELINE = `(() => {
  const at = window.__dashboardAt;
  const nav = performance.getEntriesByType('navigation')[0];
  const rows = [['document', nav.startTime, nav.responseEnd], ['DOMContentLoaded', nav.domContentLoadedEventStart, nav.domContentLoadedEventEnd]];
  for (const e of performance.getEntriesByType('resource')) {
    const path = new URL(e.name).pathname;
    if (path.startsWith('/api/') || /\\.js$/.test(path)) rows.push([path.replace(/-[\\w-]{8}\\.js$/, '.js'), e.startTime, e.responseEnd]);
  }
  const long = window.__long.filter(([start]) => start < at);
  return { rows, longMs: long.reduce((sum, [, d]) => sum + d, 0), longest: Math.max(0, ...long.map(([, d]) => d)) };
})()`;

interface Timeline {
  rows: [string, number, number][];
  longMs: number;
  longest: number;
}
const timelines: Timeline[] = [];

interface Home {
  name: string;
  path: string;
  session?: Session;
}

let work: string;
let homes: Home[];
let server: TestServer | null = null;
let browser: Browser;
let context: UnobservedContext;
let releasePort: (() => void) | undefined;
let current: Home | null = null;

async function serve(home: Home): Promise<void> {
  if (current === home) return;
  await server?.halt();
  server = await startServer({ home: home.path, port: 8765 });
  if (!home.session) {
    home.session = await signIn(server, ADMIN.phone, ADMIN.password);
    const store = (await apiCall<{ id: string }[]>(server, 'GET', '/stores/', undefined, home.session.accessToken)).body[0];
    const open = await apiCall(server, 'POST', '/pos/cash-sessions', { store_id: store.id, opening_float: '0' }, home.session.accessToken);
    if (open.status !== 201) throw new Error('session de caisse : ' + JSON.stringify(open.body));
  }
  const first = await context.newPage();
  await first.goto(server.origin + '/login');
  await first.evaluate(
    `localStorage.setItem('durnam_access', ${JSON.stringify(home.session.accessToken)}); localStorage.setItem('durnam_refresh', ${JSON.stringify(home.session.refreshToken)})`,
  );
  await first.close();
  current = home;
}

// One load of `path` until the page notes `mark`; the first load after a start only warms.
async function load(path: string, mark: '__tileAt' | '__dashboardAt'): Promise<number> {
  const page = await context.newPage(WATCH);
  await page.goto(server!.origin + path);
  const deadline = Date.now() + 60_000;
  while (!(await page.evaluate<boolean>(`window.${mark} !== undefined`))) {
    if (Date.now() > deadline) throw new Error(`${path} : rien d'affiché`);
    await new Promise((r) => setTimeout(r, 20));
  }
  const ms = await page.evaluate<number>(`window.${mark}`);
  if (PHASES && mark === '__dashboardAt') timelines.push(await page.evaluate<Timeline>(TIMELINE));
  await page.close();
  return ms;
}

beforeAll(async () => {
  const root = join(process.env.YEAR_HOME ?? '', SHAPE);
  if (!process.env.YEAR_HOME || !existsSync(join(root, 'made')))
    throw new Error(`YEAR_HOME=${process.env.YEAR_HOME ?? ''} : aucune année ${SHAPE} ; lancez d'abord build/bench/zelko_reports`);
  work = mkdtempSync(join(tmpdir(), 'zelko-bench-year-'));
  homes = ['year', 'catalogue'].map((name) => {
    const path = join(work, name);
    cpSync(join(root, name), path, { recursive: true });
    return { name, path };
  });
  releasePort = await acquireShellPort();
  browser = await launchBrowser();
  context = await unobservedContext(browser);
}, 600_000);
afterAll(async () => {
  await context?.close();
  await browser?.close();
  await server?.halt();
  releasePort?.();
  if (work) rmSync(work, { recursive: true, force: true });
});

const summary = (v: number[]) => {
  const s = [...v].sort((a, b) => a - b);
  return { p50: s[Math.floor(s.length / 2)], p90: s[Math.min(s.length - 1, Math.floor(s.length * 0.9))], max: s[s.length - 1] };
};

function printTimeline(p50: number): void {
  const spans = new Map<string, { start: number[]; end: number[] }>();
  for (const t of timelines)
    for (const [name, start, end] of t.rows) {
      const span = spans.get(name) ?? { start: [], end: [] };
      span.start.push(start);
      span.end.push(end);
      spans.set(name, span);
    }
  const rows = [...spans].map(([name, s]) => [name, summary(s.start).p50, summary(s.end).p50, s.start.length] as const);
  console.log(`\n| dashboard's timeline, median of ${timelines.length} loads | start | end | loads |\n|---|---|---|---|`);
  for (const [name, start, end, n] of rows.sort((a, b) => a[1] - b[1]))
    console.log(`| ${name} | ${start.toFixed(0)} ms | ${end.toFixed(0)} ms | ${n} |`);
  console.log(`| six tiles and the curve (p50) | | ${p50.toFixed(0)} ms | |`);
  const long = summary(timelines.map((t) => t.longMs));
  console.log(`\nlong tasks before the curve: ${long.p50.toFixed(0)} ms p50 in all (p90 ${long.p90.toFixed(0)} ms), the longest ${summary(timelines.map((t) => t.longest)).p50.toFixed(0)} ms p50`);
}

it('the dashboard and the register on a year of sales', async () => {
  const dashboard: number[] = [];
  const register: Record<string, number[]> = { year: [], catalogue: [] };
  await serve(homes[0]);
  await load('/', '__dashboardAt');
  timelines.length = 0;
  for (let i = 0; i < RUNS; i++) dashboard.push(await load('/', '__dashboardAt'));
  const d = summary(dashboard);
  console.log(`\n| page (${SHAPE}) | runs | p50 | p90 | max |\n|---|---|---|---|---|`);
  console.log(`| dashboard at /, six tiles and the curve, on the year | ${RUNS} | ${d.p50.toFixed(0)} ms | ${d.p90.toFixed(0)} ms | ${d.max.toFixed(0)} ms |`);
  if (PHASES) printTimeline(d.p50);
  if (process.env.REGISTER === '0') return;
  for (let i = 0; i < RUNS; i++) {
    for (const home of homes) {
      if (current !== home) {
        await serve(home);
        await load('/pos', '__tileAt');
      }
      register[home.name].push(await load('/pos', '__tileAt'));
    }
  }
  const rows = [
    ['/pos first tile, the catalogue with no sales', summary(register.catalogue)],
    ['/pos first tile, after the year', summary(register.year)],
  ] as const;
  console.log(`\n| page (${SHAPE}) | runs | p50 | p90 | max |\n|---|---|---|---|---|`);
  for (const [what, s] of rows) console.log(`| ${what} | ${RUNS} | ${s.p50.toFixed(0)} ms | ${s.p90.toFixed(0)} ms | ${s.max.toFixed(0)} ms |`);
  console.log(`\n/pos after the year / with no sales, p50: ${(summary(register.year).p50 / summary(register.catalogue).p50).toFixed(2)}×`);
}, 3_600_000);
