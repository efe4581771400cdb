// The desktop shell always starts its server on the fixed port 8765, so test files that run the
// real shell take turns: a lock file, held for the whole file, that appears only whole (a file of
// our own with our pid, linked into place: a link never replaces a file, and no reader ever sees the
// lock empty). A lock left by a process that died is taken over.
import { randomUUID } from 'node:crypto';
import { linkSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { portOpen } from './server';

const LOCK = join(tmpdir(), 'zelko-e2e-port-8765.lock');

function holderAlive(): boolean {
  try {
    const pid = Number(readFileSync(LOCK, 'utf8'));
    if (!Number.isInteger(pid) || pid <= 0) return false;
    process.kill(pid, 0);
    return true;
  } catch (e) {
    // EPERM: alive but someone else's; ENOENT: the lock went away meanwhile.
    return (e as NodeJS.ErrnoException).code === 'EPERM';
  }
}

export async function acquireShellPort(limitMs = 600_000): Promise<() => void> {
  const end = Date.now() + limitMs;
  // Files of one process may run side by side in its threads: the name is this call's own.
  const mine = `${LOCK}.${randomUUID()}`;
  writeFileSync(mine, String(process.pid));
  try {
    for (;;) {
      try {
        linkSync(mine, LOCK);
        let released = false;
        return () => {
          if (released) return;
          released = true;
          rmSync(LOCK, { force: true });
        };
      } catch (e) {
        if ((e as NodeJS.ErrnoException).code !== 'EEXIST') throw e;
        if (!holderAlive()) {
          rmSync(LOCK, { force: true });
          continue;
        }
      }
      if (Date.now() > end) throw new Error('le port 8765 reste pris par une autre suite de tests');
      await new Promise((r) => setTimeout(r, 250));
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
