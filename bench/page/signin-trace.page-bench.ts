// Where a warm load of the sign-in page spends its time: a DevTools timeline trace of warm loads,
// summed per kind of work on the page's main thread, beside the same for a blank page with one
// button (this machine's floor). Run by hand:
//   TRACES=5 npx vitest run --config bench/page/vitest.config.ts signin-trace
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, BrowserContext } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { launchBrowser, launchProfile } from '../../tests/e2e/support/browser';
import { startServer, type TestServer } from '../../tests/e2e/support/server';
import { startProvisionedServer, type ProvisionedServer } from '../../tests/e2e/support/fixtures';
import { traced, type TraceEvent } from './trace';

const TRACES = Number(process.env.TRACES ?? 5);
const WEB_ROOT = process.env.WEB_ROOT;
// Kept when set: the last warm trace, to open in DevTools.
const TRACE_OUT = process.env.TRACE_OUT;
// PROFILE=disk: a browser on a profile folder (as a user's), instead of a context in memory.
const ON_DISK = process.env.PROFILE === 'disk';

let server: ProvisionedServer;
let blank: TestServer;
let blankRoot: string;
let browser: Browser;
beforeAll(async () => {
  server = await startProvisionedServer(WEB_ROOT ? { args: ['--web-root', WEB_ROOT] } : {});
  blankRoot = mkdtempSync(join(tmpdir(), 'zelko-blank-'));
  writeFileSync(
    join(blankRoot, 'index.html'),
    '<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>x</title></head>' +
      '<body><button>Se connecter</button></body></html>',
  );
  blank = await startServer({ args: ['--web-root', blankRoot] });
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  await server?.stop();
  await blank?.stop();
  if (blankRoot) rmSync(blankRoot, { recursive: true, force: true });
});

const CATEGORIES = [
  'devtools.timeline',
  'disabled-by-default-devtools.timeline',
  'disabled-by-default-devtools.timeline.frame',
  'v8.execute',
  'v8',
  'disabled-by-default-v8.compile',
  'blink.user_timing',
  'loading',
  'navigation',
  'netlog',
  'blink.resource',
];

const PAINTED = `new Promise((done) => {
  new PerformanceObserver((l) => { if (l.getEntries().some((e) => e.name === 'first-contentful-paint')) done(); })
    .observe({ type: 'paint', buffered: true });
})`;

// One load: the trace, and the page's own marks on its clock.
async function loadTraced(context: BrowserContext, url: string) {
  const page = await context.newPage();
  const session = await context.newCDPSession(page);
  const events = await traced(session, CATEGORIES, async () => {
    await page.goto(url);
    await page.getByRole('button', { name: 'Se connecter' }).waitFor();
    await page.evaluate(PAINTED);
    await page.evaluate(() => document.fonts.ready.then(() => undefined));
    await new Promise((r) => setTimeout(r, 200));
  });
  const marks = await page.evaluate(() => {
    const nav = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming;
    const fcp = performance.getEntriesByName('first-contentful-paint')[0];
    const res = performance.getEntriesByType('resource') as PerformanceResourceTiming[];
    return {
      dcl: nav.domContentLoadedEventStart,
      load: nav.loadEventStart,
      fcp: fcp?.startTime ?? -1,
      files: res.map((r) => ({ name: r.name.replace(/.*\//, ''), start: r.startTime, end: r.responseEnd, size: r.transferSize })),
    };
  });
  await page.close();
  return { events, marks };
}

// Sums top-level work on the renderer's main thread, from the navigation's start to first paint.
function summarise(events: TraceEvent[]) {
  const nav = events.find((e) => e.name === 'navigationStart' && e.args?.data && (e.args.data as { isLoadingMainFrame?: boolean }).isLoadingMainFrame);
  const main = events.find((e) => e.name === 'CrRendererMain' || (e.name === 'thread_name' && (e.args as { name?: string })?.name === 'CrRendererMain'));
  const t0 = nav?.ts ?? 0;
  const mainTid = nav?.tid ?? main?.tid;
  const mainPid = nav?.pid ?? main?.pid;
  const fcp = events.find((e) => e.name === 'firstContentfulPaint' && e.pid === mainPid);
  const end = fcp ? fcp.ts : Infinity;
  const totals = new Map<string, number>();
  const timeline: string[] = [];
  for (const e of events) {
    if (e.pid !== mainPid || e.tid !== mainTid || e.ph !== 'X' || e.dur === undefined) continue;
    if (e.ts < t0 || e.ts > end) continue;
    totals.set(e.name, (totals.get(e.name) ?? 0) + e.dur / 1000);
    if (e.dur >= 2000) {
      const url = (e.args?.data?.url as string | undefined)?.replace(/.*\//, '') ?? '';
      timeline.push(`${((e.ts - t0) / 1000).toFixed(1)} +${(e.dur / 1000).toFixed(1)} ${e.name} ${url}`);
    }
  }
  return { totals, timeline, fcp: fcp ? (fcp.ts - t0) / 1000 : -1 };
}

async function traceMany(url: string, label: string) {
  const profile = ON_DISK ? mkdtempSync(join(tmpdir(), 'zelko-profile-')) : undefined;
  const context = profile
    ? await launchProfile(profile)
    : await browser.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });
  const cold = await loadTraced(context, url); // cold: fills the cache
  const coldSummary = summarise(cold.events);
  console.log(`${label} cold: fcp ${cold.marks.fcp.toFixed(0)} ms, dcl ${cold.marks.dcl.toFixed(0)} ms\n  ` + coldSummary.timeline.join('\n  '));
  if (TRACE_OUT) writeFileSync(`${TRACE_OUT}-${label}-cold.json`, JSON.stringify({ traceEvents: cold.events }));
  console.log(`${label} cold: files\n  ` + cold.marks.files.map((f) => `${f.start.toFixed(0)}→${f.end.toFixed(0)} ${f.size}B ${f.name}`).join('\n  '));
  const sums = new Map<string, number[]>();
  let last: Awaited<ReturnType<typeof loadTraced>> | undefined;
  let lastSummary: ReturnType<typeof summarise> | undefined;
  for (let i = 0; i < TRACES; i++) {
    last = await loadTraced(context, url);
    const s = summarise(last.events);
    lastSummary = s;
    for (const [name, ms] of s.totals) sums.set(name, [...(sums.get(name) ?? []), ms]);
    console.log(`${label} warm #${i + 1}: fcp ${last.marks.fcp.toFixed(0)} ms, dcl ${last.marks.dcl.toFixed(0)} ms (trace fcp ${s.fcp.toFixed(0)})`);
  }
  await context.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
  const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const rows = [...sums].map(([n, v]) => [n, median(v)] as const).filter(([, ms]) => ms >= 1).sort((a, b) => b[1] - a[1]);
  console.log(`${label}: main-thread work before first paint (median of ${TRACES} warm loads)\n` + rows.map(([n, ms]) => `  ${ms.toFixed(1)} ms ${n}`).join('\n'));
  console.log(`${label}: last warm load, work of 2 ms or more\n  ` + (lastSummary?.timeline.join('\n  ') ?? ''));
  console.log(`${label}: files\n  ` + (last?.marks.files.map((f) => `${f.start.toFixed(0)}→${f.end.toFixed(0)} ${f.size}B ${f.name}`).join('\n  ') ?? ''));
  if (TRACE_OUT && last) writeFileSync(`${TRACE_OUT}-${label}.json`, JSON.stringify({ traceEvents: last.events }));
}

it('where a warm sign-in load goes, beside a blank page', async () => {
  await traceMany(blank.origin + '/', 'blank');
  await traceMany(server.origin + '/login', 'signin');
});
