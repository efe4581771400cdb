// Where a warm load of the product list spends its time while its list is in transfer: a DevTools
// timeline trace of a warm load of /products and of its floor (the test page fetching the same
// list), on the bulk catalogue, printed as the main thread's tasks of 2 ms or more beside the list's
// chunks as the page received them, on the page's clock. Run by hand:
//   BULK_HOME=<folder> TRACES=3 npx vitest run --config bench/page/vitest.config.ts products-trace
// TRACE_OUT=<prefix> keeps each trace, to open in DevTools.
import { writeFileSync } from 'node:fs';
import type { BrowserContext } from 'playwright-core';
import { it } from 'vitest';
import { useSession } from '../../tests/e2e/support/fixtures';
import { benchOnBulkCatalogue } from './bulkCatalogue';
import { traced, type TraceEvent } from './trace';

const TRACES = Number(process.env.TRACES ?? 3);
const PRODUCTS = Number(process.env.PRODUCTS ?? 10_000);
const TRACE_OUT = process.env.TRACE_OUT;
// PROFILE_OUT=<file>: then a CPU profile of one more warm load of /products, kept there.
const PROFILE_OUT = process.env.PROFILE_OUT;

const bench = benchOnBulkCatalogue('products-trace', PRODUCTS);

const CATEGORIES = [
  'devtools.timeline',
  'disabled-by-default-devtools.timeline',
  'v8.execute',
  'blink.user_timing',
  'loading',
  'navigation',
  'blink.resource',
];

const ROW = '.data-table tbody td .fw-semibold';

const FLOOR = async () => {
  const { api } = (window as unknown as { zelko: { api: { get: (p: string, o: object) => Promise<{ data: unknown[] }> } } }).zelko;
  await api.get('/catalogue/products', { params: { is_active: 'true' } });
  performance.mark('parsed');
};

async function load(context: BrowserContext, kind: 'page' | 'floor'): Promise<TraceEvent[]> {
  const page = await context.newPage();
  const session = await context.newCDPSession(page);
  const events = await traced(session, CATEGORIES, async () => {
    if (kind === 'page') {
      await page.goto(bench.server.origin + '/products');
      await page.locator(ROW).first().waitFor({ timeout: 120_000 });
    } else {
      await page.goto(bench.server.origin + '/e2e.html?view=blob');
      await page.waitForFunction(() => 'zelko' in window, undefined, { timeout: 60_000 });
      await page.evaluate(FLOOR);
    }
  });
  await page.close();
  return events;
}

function summarise(events: TraceEvent[]): string[] {
  const nav = events.find((e) => e.name === 'navigationStart' && (e.args?.data as { isLoadingMainFrame?: boolean })?.isLoadingMainFrame);
  if (!nav) return ['no navigation in the trace'];
  const t0 = nav.ts;
  const at = (ts: number) => ((ts - t0) / 1000).toFixed(1);
  const list = events.find((e) => e.name === 'ResourceSendRequest' && String(e.args?.data?.url ?? '').includes('is_active=true'));
  const id = list?.args?.data?.requestId;
  const lines: { ts: number; text: string }[] = [];
  let bytes = 0;
  for (const e of events) {
    if (e.ts < t0) continue;
    if (id !== undefined && e.args?.data?.requestId === id) {
      if (e.name === 'ResourceReceivedData') bytes += Number(e.args.data.encodedDataLength ?? 0);
      lines.push({ ts: e.ts, text: `   [list] ${e.name} ${e.name === 'ResourceReceivedData' ? bytes + ' B so far' : ''}` });
      continue;
    }
    if (e.pid !== nav.pid || e.tid !== nav.tid) continue;
    if (e.ph === 'X' && e.dur !== undefined && e.dur >= 2000 && (e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask')) {
      // The task's own content: its longest direct child, for a name.
      const inner = events
        .filter((c) => c.pid === e.pid && c.tid === e.tid && c.ph === 'X' && c.ts >= e.ts && c.ts < e.ts + e.dur! && c !== e && c.name !== 'RunTask' && c.name !== 'ThreadControllerImpl::RunTask')
        .sort((a, b) => (b.dur ?? 0) - (a.dur ?? 0))
        .slice(0, 3)
        .map((c) => {
          const d = c.args?.data as { url?: string; functionName?: string; type?: string } | undefined;
          const what = d?.url?.replace(/.*\//, '') || d?.functionName || d?.type || '';
          return `${c.name}${what ? ' ' + what : ''} ${((c.dur ?? 0) / 1000).toFixed(1)}`;
        });
      lines.push({ ts: e.ts, text: `+${(e.dur / 1000).toFixed(1)} task: ${inner.join(' | ')}` });
    }
    if (e.name === 'parsed' || e.name === 'firstContentfulPaint') lines.push({ ts: e.ts, text: '-- ' + e.name });
  }
  return lines.sort((a, b) => a.ts - b.ts).map((l) => `${at(l.ts)} ${l.text}`);
}

it('where a warm load of the product list goes while its list is in transfer', async () => {
  const context = await bench.browser.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });
  await useSession(context, bench.session);
  for (let i = 0; i < 2; i++) {
    await load(context, 'page');
    await load(context, 'floor');
  }
  for (let i = 0; i < TRACES; i++) {
    for (const kind of ['floor', 'page'] as const) {
      const events = await load(context, kind);
      if (TRACE_OUT) writeFileSync(`${TRACE_OUT}-${kind}-${i}.json`, JSON.stringify({ traceEvents: events }));
      console.log(`${kind} #${i + 1}\n` + summarise(events).join('\n'));
    }
  }
  if (PROFILE_OUT) {
    const page = await context.newPage();
    const session = await context.newCDPSession(page);
    await session.send('Profiler.enable');
    await session.send('Profiler.setSamplingInterval', { interval: 100 });
    await session.send('Profiler.start');
    await page.goto(bench.server.origin + '/products');
    await page.locator(ROW).first().waitFor({ timeout: 120_000 });
    const rowAt = await page.evaluate(() => performance.now());
    const { profile } = await session.send('Profiler.stop');
    writeFileSync(PROFILE_OUT, JSON.stringify(profile));
    console.log(`profile of a warm load (first row by ${rowAt.toFixed(0)} ms) in ${PROFILE_OUT}`);
    await page.close();
  }
  await context.close();
});
