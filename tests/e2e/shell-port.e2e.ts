// The turns on port 8765 between suites run side by side, in a folder of the test's own (the real
// lock in the temporary folder belongs to the suites running now).
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { takeTurn } from './support/shellPort';

const LOCK = 'zelko-e2e-port-8765.lock';
const POLL = 10;

async function until(check: () => boolean): Promise<void> {
  const end = Date.now() + 30_000;
  while (!check()) {
    if (Date.now() > end) throw new Error('condition not met in 30 s');
    await new Promise((r) => setTimeout(r, POLL));
  }
}

const waiters = (dir: string) => readdirSync(dir).filter((n) => n.startsWith(LOCK + '.')).length;

// A pid no process has any more.
function deadPid(): number {
  return Number(spawnSync('sh', ['-c', 'echo $$'], { encoding: 'utf8' }).stdout.trim());
}

describe('the turns on port 8765', () => {
  let dir = '';
  afterEach(() => {
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it('gives the port to the waiters in the order they came, one at a time', async () => {
    dir = mkdtempSync(join(tmpdir(), 'zelko-turns-'));
    const first = await takeTurn(dir, 60_000, POLL);
    const order: string[] = [];
    const held: (() => void)[] = [];
    // How many hold the port at once: never more than one, checked at each turn's start.
    let holding = 1;
    // The later ones look more often: only the queue keeps them from going first.
    const wait = (name: string, pollMs: number) =>
      takeTurn(dir, 60_000, pollMs).then((release) => {
        expect(holding, name).toBe(0);
        holding++;
        order.push(name);
        held.push(() => {
          holding--;
          release();
        });
      });
    // A waiter's place is the time its file was written, which the file system keeps to its own
    // tick: the next one comes once that clock has moved past the last arrival.
    const probe = join(dir, 'probe');
    const fileTime = (file: string) => statSync(file).mtimeMs;
    const turns: Promise<void>[] = [];
    let last = 0;
    for (const [i, name] of ['a', 'b', 'c', 'd'].entries()) {
      await until(() => {
        writeFileSync(probe, '');
        return fileTime(probe) > last;
      });
      turns.push(wait(name, 40 - 10 * i));
      await until(() => waiters(dir) === i + 1);
      last = Math.max(...readdirSync(dir).filter((n) => n.startsWith(LOCK + '.')).map((n) => fileTime(join(dir, n))));
    }
    rmSync(probe);
    holding--;
    first();
    for (let n = 1; n <= 4; n++) {
      await until(() => order.length === n);
      held[n - 1]();
    }
    await Promise.all(turns);
    expect(order).toEqual(['a', 'b', 'c', 'd']);
    expect(readdirSync(dir)).toEqual([]);
  });

  it('takes over what a dead process left, and a reused pid does not hold the queue', async () => {
    dir = mkdtempSync(join(tmpdir(), 'zelko-turns-'));
    const dead = deadPid();
    writeFileSync(join(dir, LOCK), `${dead}:1:gone`);
    writeFileSync(join(dir, `${LOCK}.gone-waiter`), `${dead}:1:gone-waiter`);
    // This very process, but started at another time: a pid the system gave again.
    writeFileSync(join(dir, `${LOCK}.reused`), `${process.pid}:1:reused`);
    const release = await takeTurn(dir, 60_000, POLL);
    expect(readFileSync(join(dir, LOCK), 'utf8')).toMatch(new RegExp(`^${process.pid}:\\d+:`));
    expect(readdirSync(dir)).toEqual([LOCK]);
    release();
    expect(readdirSync(dir)).toEqual([]);
  });

  it('gives up with the holder named when one holder keeps the port too long', async () => {
    dir = mkdtempSync(join(tmpdir(), 'zelko-turns-'));
    const release = await takeTurn(dir, 60_000, POLL);
    await expect(takeTurn(dir, 200, POLL)).rejects.toThrow(
      new RegExp(`^le port 8765 reste pris par une autre suite de tests \\(processus ${process.pid}, depuis 0 min\\)$`),
    );
    // The one that gave up left the queue.
    expect(readdirSync(dir)).toEqual([LOCK]);
    release();
  });
});
