// The sign-in page on the first visit after the server starts, in browser mode: a server just
// started on a fresh home, a browser on a new profile (nothing cached on either side). Timed in a
// browser nothing watches. Run by hand:
//   RUNS=8 npx vitest run --config bench/page/vitest.config.ts signin-first-visit
// SERVERS=<zelko-server>,<another zelko-server>: builds of the server taking turns run by run.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { it } from 'vitest';
import { startProvisionedServer } from '../../tests/e2e/support/fixtures';
import { SERVER_EXE } from '../../tests/e2e/support/server';
import { bareBrowser } from './bareBrowser';

const RUNS = Number(process.env.RUNS ?? 8);
const SERVERS = process.env.SERVERS?.split(',').filter((exe) => exe !== '') ?? [SERVER_EXE];

interface Visit {
  paint: number; // first contentful paint
  files: number; // the last script or style sheet fully received
  slowest: number; // the longest wait of one of them for its first byte
}

// Waits for the first paint and the page's load, then reads the page's own clock.
const VISIT = `new Promise((done) => {
  const read = () => {
    const paint = performance.getEntriesByName('first-contentful-paint')[0];
    if (!paint || document.readyState !== 'complete') return setTimeout(read, 20);
    const files = performance.getEntriesByType('resource').filter((r) => /\\.(js|css)$/.test(r.name));
    done({
      paint: paint.startTime,
      files: Math.max(...files.map((r) => r.responseEnd)),
      slowest: Math.max(...files.map((r) => r.responseStart - r.requestStart)),
    });
  };
  read();
})`;

async function firstVisit(exe: string): Promise<Visit> {
  const server = await startProvisionedServer({ exe });
  const profile = mkdtempSync(join(tmpdir(), 'zelko-profile-'));
  const browser = await bareBrowser(profile);
  try {
    const page = await browser.newPage();
    await page.goto(server.origin + '/login');
    return await page.evaluate<Visit>(VISIT);
  } finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
    await server.stop();
  }
}

const p50 = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

it(`first visit after a start, ${RUNS} runs`, async () => {
  const visits = new Map<string, Visit[]>(SERVERS.map((exe) => [exe, []]));
  for (let run = 0; run < RUNS; run++) for (const exe of SERVERS) visits.get(exe)?.push(await firstVisit(exe));
  for (const [exe, list] of visits) {
    const row = (key: keyof Visit) => `${p50(list.map((v) => v[key])).toFixed(0)} ms [${list.map((v) => v[key].toFixed(0)).join(' ')}]`;
    console.log(`${exe}\n  first paint ${row('paint')}\n  files received ${row('files')}\n  longest wait for a first byte ${row('slowest')}`);
  }
}, RUNS * SERVERS.length * 30_000);
