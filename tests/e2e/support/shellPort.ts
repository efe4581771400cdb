// The desktop shell always starts its server on the fixed port 8765, so test files that run the
// real shell take turns: a lock file, created exclusively, held for the whole file. A lock left by
// a process that died is taken over.
import { closeSync, openSync, readFileSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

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
  for (;;) {
    try {
      const fd = openSync(LOCK, 'wx');
      writeSync(fd, String(process.pid));
      closeSync(fd);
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
}
