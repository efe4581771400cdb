// The real desktop shell under Xvfb (WebKitGTK): its test build runs ZELKO_TEST_EVAL as a script in
// its main window and prints "ZELKO-TEST ..." lines (windows made, mapped, closed; the script's
// result). Each run gets temporary home, data, configuration and runtime folders; the shell starts
// its own local server on the fixed port 8765, so a file that runs it holds acquireShellPort.
//
//   const f = shellFolders();  provision(f.env, f.localServerData);
//   const { result } = await runShell(SHELL, f.env, `${PAGE_HELPERS} return document.title;`, 120_000);
//   const live = startShell(SHELL, f.env, script, { closeMain: false });
//   await live.line('closed ticket-0', 60_000);  await live.stop();
//   const { code } = await runShellToExit(SHELL, f.env, script, 240_000);  // whoever ends it
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { REPO, SERVER_EXE } from './server';

export const SHELL = process.env.ZELKO_TESTABLE_SHELL ?? join(REPO, 'build/src/zelko-caisse-testable');

// Why the real shell cannot run here ('' when it can).
export const shellUnavailable = !existsSync(SHELL)
  ? `le shell de test n'est pas construit (${SHELL})`
  : spawnSync('sh', ['-c', 'command -v xvfb-run'], { stdio: 'ignore' }).status !== 0
    ? "xvfb-run n'est pas installé (paquet Debian xvfb)"
    : '';
export const canRunShell = shellUnavailable === '';

// The first reason a file's tests cannot run here, printed with a mark that scripts/test shows in
// its summary; '' when they can: describe.skipIf(skipReason('pos/…', shellUnavailable))(…).
export function skipReason(file: string, ...reasons: string[]): string {
  const reason = reasons.find((r) => r !== '') ?? '';
  if (reason) console.warn(`ZELKO-SKIP ${file} : ${reason}`);
  return reason;
}

export interface ShellFolders {
  root: string;
  env: Record<string, string>;
  localServerData: string;
}

export function shellFolders(): ShellFolders {
  const root = mkdtempSync(join(tmpdir(), 'zelko-shell-'));
  const run = join(root, 'run');
  for (const d of ['home', 'data', 'config', 'cache', 'run']) mkdirSync(join(root, d), { recursive: true });
  chmodSync(run, 0o700);
  return {
    root,
    env: {
      HOME: join(root, 'home'),
      XDG_DATA_HOME: join(root, 'data'),
      XDG_CONFIG_HOME: join(root, 'config'),
      XDG_CACHE_HOME: join(root, 'cache'),
      XDG_RUNTIME_DIR: run,
    },
    localServerData: join(root, 'data', 'com.zelko.caisse', 'local-server'),
  };
}

export const ADMIN = { phone: '+224620000001', password: 'admin-mot-de-passe', name: 'Awa Camara' };

// Provisions the shell's local server data folder as an installation does.
export function provision(env: Record<string, string>, dataDir: string): void {
  const run = spawnSync(
    SERVER_EXE,
    ['provision', '--tenant', 'Boutique Témoin', '--admin-name', ADMIN.name, '--admin-phone', ADMIN.phone,
      '--store', 'Magasin Centre', '--password-stdin'],
    { env: { ...process.env, ...env, ZELKO_DATA_DIR: dataDir }, input: `${ADMIN.password}\n`, encoding: 'utf8' },
  );
  if (run.status !== 0) throw new Error(`provision : ${run.stdout}${run.stderr}`);
}

// Helpers of the scripts run in the page.
export const PAGE_HELPERS = `
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const until = async (test, ms) => {
  const end = Date.now() + ms;
  for (;;) {
    const v = test();
    if (v) return v;
    if (Date.now() > end) return null;
    await sleep(200);
  }
};
const byText = (selector, text) => [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text);
const type = (input, value) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
};
const field = (label) => byText('label', label).control;
`;

export interface RunningShell {
  // Everything the shell printed so far, for failure messages.
  transcript: () => string;
  // The first "ZELKO-TEST" line (without that prefix) that begins with `prefix`.
  line: (prefix: string, timeoutMs: number) => Promise<string>;
  // What the script returned; rejects on a script error.
  result: (timeoutMs: number) => Promise<unknown>;
  // Resolves with the shell's exit code (null when a signal ended it).
  exited: Promise<number | null>;
  // A signal to the shell and its display (SIGTERM: as a session's end); resolves once they are gone.
  stop: (signal?: NodeJS.Signals) => Promise<void>;
}

export function startShell(
  exe: string,
  env: Record<string, string>,
  script: string,
  options: { closeMain?: boolean } = {},
): RunningShell {
  const base = { ...process.env };
  for (const drop of ['ZELKO_DATA_DIR', 'ZELKO_LOCAL_PORT', 'ZELKO_SPLASH_MS', 'TMPDIR']) delete base[drop];
  const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24', exe], {
    env: {
      ...base,
      ZELKO_SPLASH_MS: '300',
      ...(options.closeMain === false ? {} : { ZELKO_TEST_CLOSE_MAIN: '1' }),
      ZELKO_TEST_EVAL: script,
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  let transcript = '';
  const waiting = new Set<() => void>();
  const heard = () => waiting.forEach((check) => check());
  child.stdout.on('data', (d: Buffer) => {
    transcript += d.toString();
    heard();
  });
  child.stderr.on('data', (d: Buffer) => (transcript += d.toString()));
  let gone = false;
  const exited = new Promise<number | null>((done) =>
    child.once('exit', (code) => {
      gone = true;
      heard();
      done(code);
    }),
  );

  const found = (prefix: string) =>
    transcript
      .split('\n')
      .find((l) => l.startsWith('ZELKO-TEST ' + prefix))
      ?.slice('ZELKO-TEST '.length);
  const line = (prefix: string, timeoutMs: number) =>
    new Promise<string>((done, fail) => {
      const check = () => {
        const l = found(prefix);
        if (l !== undefined) finish(() => done(l));
        else if (gone) finish(() => fail(new Error(`le shell s'est arrêté sans « ${prefix} » :\n${transcript}`)));
      };
      const timer = setTimeout(
        () => finish(() => fail(new Error(`pas de « ${prefix} » à temps :\n${transcript}`))),
        timeoutMs,
      );
      const finish = (then: () => void) => {
        clearTimeout(timer);
        waiting.delete(check);
        then();
      };
      waiting.add(check);
      check();
    });

  const stop = async (signal: NodeJS.Signals = 'SIGTERM') => {
    if (!gone) {
      try {
        process.kill(-child.pid!, signal);
      } catch {
        // already gone
      }
      await exited;
    }
  };

  return {
    transcript: () => transcript,
    line,
    result: async (timeoutMs) => {
      const l = await line('eval', timeoutMs);
      if (l.startsWith('eval-error')) throw new Error(`erreur du script :\n${transcript}`);
      return JSON.parse(l.slice('eval '.length));
    },
    exited,
    stop,
  };
}

export interface ShellRun {
  result: unknown;
  transcript: string;
}

// Runs `work` on a shell started with `script`; a shell still there after `timeoutMs` is killed and
// the run fails, and the shell is gone whatever `work` ends with.
async function withShell<T>(
  exe: string,
  env: Record<string, string>,
  script: string,
  timeoutMs: number,
  work: (shell: RunningShell, late: Promise<never>) => Promise<T>,
): Promise<T> {
  const shell = startShell(exe, env, script);
  let timer: NodeJS.Timeout | undefined;
  const late = new Promise<never>((_, fail) => {
    timer = setTimeout(() => fail(new Error(`le shell n'a pas fini à temps :\n${shell.transcript()}`)), timeoutMs);
  });
  try {
    return await work(shell, late);
  } finally {
    clearTimeout(timer);
    await shell.stop('SIGKILL');
  }
}

// Runs the shell until its script has answered and main is closed.
export function runShell(exe: string, env: Record<string, string>, script: string, timeoutMs: number): Promise<ShellRun> {
  return withShell(exe, env, script, timeoutMs, async (shell, late) => {
    const result = await Promise.race([shell.result(timeoutMs), late]);
    await Promise.race([shell.exited, late]);
    return { result, transcript: shell.transcript() };
  });
}

export interface ShellExit {
  // What the script returned, when it answered before the shell ended; undefined otherwise.
  result: unknown;
  code: number | null;
  transcript: string;
}

// Runs the shell until it ends, whether the script's end closed main or something else ended it.
export function runShellToExit(
  exe: string,
  env: Record<string, string>,
  script: string,
  timeoutMs: number,
): Promise<ShellExit> {
  return withShell(exe, env, script, timeoutMs, async (shell, late) => {
    const code = await Promise.race([shell.exited, late]);
    const answer = shell
      .transcript()
      .split('\n')
      .find((l) => l.startsWith('ZELKO-TEST eval'));
    if (answer?.startsWith('ZELKO-TEST eval-error')) throw new Error(`erreur du script :\n${shell.transcript()}`);
    const result: unknown = answer ? JSON.parse(answer.slice('ZELKO-TEST eval '.length)) : undefined;
    return { result, code, transcript: shell.transcript() };
  });
}
