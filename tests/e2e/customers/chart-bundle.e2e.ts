// The charting library stays out of what the client loads at start: the page's scripts, what they
// preload and everything they import statically. It comes with the dashboard or the reports only.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { WEB_DIST } from '../support/server';

// A string of the library's own code.
const LIBRARY_MARK = 'apexcharts-canvas';

function staticImports(code: string): string[] {
  const found = new Set<string>();
  for (const m of code.matchAll(/(?:import|export)\s*(?:[\w*{}\s,$]*?from\s*)?["'](\.{1,2}\/[^"']+\.js)["']/g)) found.add(m[1]);
  return [...found];
}

describe('the start of the client', () => {
  it('never loads the charting library, which a screen chunk holds', () => {
    const html = readFileSync(join(WEB_DIST, 'index.html'), 'utf8');
    const entries = [...html.matchAll(/(?:src|href)="\/assets\/([^"]+\.js)"/g)].map((m) => m[1]);
    expect(entries.length).toBeGreaterThan(0);
    const seen = new Set<string>();
    const queue = [...entries];
    while (queue.length > 0) {
      const file = queue.pop()!;
      if (seen.has(file)) continue;
      seen.add(file);
      const code = readFileSync(join(WEB_DIST, 'assets', file), 'utf8');
      expect(code.includes(LIBRARY_MARK), file + ' loads the charting library').toBe(false);
      for (const next of staticImports(code)) queue.push(next.replace(/^\.\//, ''));
    }
    const assets = readdirSync(join(WEB_DIST, 'assets')).filter((f) => f.endsWith('.js'));
    const holders = assets.filter((f) => readFileSync(join(WEB_DIST, 'assets', f), 'utf8').includes(LIBRARY_MARK));
    expect(holders.length).toBe(1);
    expect(seen.has(holders[0])).toBe(false);
  });
});
