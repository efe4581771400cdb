// The desktop shell always starts its server on the fixed port 8765, so test files that run the
// real shell take turns: a lock file, held for the whole file, that appears only whole (a file of
// our own, linked into place: a link never replaces a file, and no reader ever sees the lock empty).
// The waiters' own files are the queue: the oldest living one is next, so suites run side by side
// take their turns in order of arrival. A lock or a place in the queue left by a process that died
// is taken over; a process is known by its pid and its start time, so a reused pid is not mistaken
// for it.
import { randomUUID } from 'node:crypto';
import { linkSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { portOpen } from './server';

const NAME = 'zelko-e2e-port-8765.lock';

// How long the set-up of a file that runs the shell may take: its turn on the port, behind every
// other suite's shell files, then the shell's start.
export const SHELL_SETUP_TIMEOUT = 3_600_000;

function startOf(pid: number): string | null {
  try {
    // The field after the command's closing parenthesis that holds the start time (22nd in all).
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19] ?? null;
  } catch {
    return null;
  }
}

function stampOf(pid: number): string {
  return `${pid}:${startOf(pid) ?? ''}`;
}

// The process a lock or queue file names is still the one that wrote it.
function writerAlive(file: string): boolean {
  let text: string;
  try {
    text = readFileSync(file, 'utf8');
  } catch {
    return false;
  }
  const [pidText, start = ''] = text.split(':');
  const pid = Number(pidText);
  if (!Number.isInteger(pid) || pid <= 0) return false;
  try {
    process.kill(pid, 0);
  } catch (e) {
    // EPERM: alive but someone else's.
    if ((e as NodeJS.ErrnoException).code !== 'EPERM') return false;
  }
  return start === '' || startOf(pid) === start;
}

// The living waiters' files, first come first; the dead ones' are removed on the way.
function queue(dir: string): string[] {
  const waiting: { file: string; since: number }[] = [];
  for (const name of readdirSync(dir)) {
    if (!name.startsWith(NAME + '.')) continue;
    const file = join(dir, name);
    try {
      const since = statSync(file).mtimeMs;
      if (writerAlive(file)) waiting.push({ file, since });
      else rmSync(file, { force: true });
    } catch {
      // Gone meanwhile: its waiter has its turn or has left.
    }
  }
  return waiting.sort((a, b) => a.since - b.since || (a.file < b.file ? -1 : 1)).map((w) => w.file);
}

function holderText(lock: string): string {
  try {
    return readFileSync(lock, 'utf8');
  } catch {
    return '';
  }
}

// `stuckMs`: how long one holder may keep the port before this waiter gives up. Waiting behind
// other files that each take and leave their turn is not being stuck.
export function acquireShellPort(stuckMs = 900_000): Promise<() => void> {
  return takeTurn(tmpdir(), stuckMs);
}

// The turn itself, in the folder that holds the lock and its queue.
export async function takeTurn(dir: string, stuckMs: number, pollMs = 250): Promise<() => void> {
  const lock = join(dir, NAME);
  // Files of one process may run side by side in its threads: the name is this call's own.
  const turn = randomUUID();
  const mine = `${lock}.${turn}`;
  // The turn's own name in the text too: one process's files that follow each other on the port
  // are different holders.
  writeFileSync(mine, `${stampOf(process.pid)}:${turn}`);
  let holder = '';
  let heldSince = Date.now();
  try {
    for (;;) {
      if (queue(dir)[0] === mine) {
        try {
          linkSync(mine, lock);
          let released = false;
          return () => {
            if (released) return;
            released = true;
            rmSync(lock, { force: true });
          };
        } catch (e) {
          if ((e as NodeJS.ErrnoException).code !== 'EEXIST') throw e;
          if (!writerAlive(lock)) {
            rmSync(lock, { force: true });
            continue;
          }
        }
      }
      const now = holderText(lock);
      if (now !== holder) {
        holder = now;
        heldSince = Date.now();
      } else if (holder !== '' && Date.now() - heldSince > stuckMs) {
        const minutes = Math.round((Date.now() - heldSince) / 60_000);
        throw new Error(`le port 8765 reste pris par une autre suite de tests (processus ${holder.split(':')[0]}, depuis ${minutes} min)`);
      }
      await new Promise((r) => setTimeout(r, pollMs));
    }
  } finally {
    rmSync(mine, { force: true });
  }
}

// A test file's turn on port 8765, checked free of any other program; returns the release.
export async function takeShellPort(): Promise<() => void> {
  const release = await acquireShellPort();
  if (await portOpen(8765)) {
    release();
    throw new Error('le port 8765 est pris par un autre programme');
  }
  return release;
}
