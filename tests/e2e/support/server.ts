// Starts the real zelko-server on a free port with a fresh data folder.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createConnection, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const REPO = resolve(import.meta.dirname, '../../..');
export const SERVER_EXE = process.env.ZELKO_SERVER_EXE ?? join(REPO, 'build/server/zelko-server');
export const WEB_DIST = join(REPO, 'web/dist');

export interface TestServer {
  port: number;
  origin: string;
  dataDir: string;
  home: string;
  output: () => string;
  // Stops the process and keeps its home, so that a server started on the same home goes on.
  halt: () => Promise<void>;
  stop: () => Promise<void>;
}

export interface StartOptions {
  env?: Record<string, string>;
  args?: string[];
  // An existing home folder (data, configuration and key) prepared before the start, for example by
  // `zelko-server provision`; a fresh one when absent. It is removed by stop() either way.
  home?: string;
  // A port of one's own, for a server started again where a page already talks to it (its origin
  // is the one the server allows); a free one when absent.
  port?: number;
  // Another zelko-server build (a benchmark's before and after); this build's when absent.
  exe?: string;
}

// The environment zelko-server gets for a home folder: data and configuration stay inside it.
export function serverEnv(home: string, port?: number): NodeJS.ProcessEnv {
  return {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'share'),
    ZELKO_DATA_DIR: join(home, 'data'),
    ...(port ? { ZELKO_LOCAL_PORT: String(port) } : {}),
  };
}

export function newHome(): string {
  return mkdtempSync(join(tmpdir(), 'zelko-e2e-'));
}

export function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const srv = createServer();
    srv.unref();
    srv.on('error', fail);
    srv.listen(0, '127.0.0.1', () => {
      const address = srv.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      srv.close(() => done(port));
    });
  });
}

export function portOpen(port: number): Promise<boolean> {
  return new Promise((done) => {
    const socket = createConnection({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      done(true);
    });
    socket.once('error', () => done(false));
  });
}

// zelko-server's exit code when its port is taken.
const PORT_TAKEN = 4;

export async function startServer(options: StartOptions = {}): Promise<TestServer> {
  const home = options.home ?? newHome();
  const dataDir = join(home, 'data');
  // A port chosen here can be taken by another test's server while this one still opens its data:
  // it is then chosen again. A port the caller names is kept.
  for (let attempt = 1; ; attempt++) {
    const port = options.port ?? (await freePort());
    const started = await spawnServer(options, home, port);
    if (started.child.exitCode === PORT_TAKEN && options.port === undefined && attempt < 20) continue;
    if (started.child.exitCode !== null || started.child.signalCode !== null)
      throw new Error(`zelko-server s'est arrêté : ${started.log()}`);
    return served(started, home, dataDir, port);
  }
}

interface Started {
  child: ChildProcess;
  log: () => string;
  exited: Promise<void>;
}

// Spawns the server and waits until it says it listens on `port`, or has ended: an open port may be
// another server's, whose admin has the same name and password in every fixture.
async function spawnServer(options: StartOptions, home: string, port: number): Promise<Started> {
  let log = '';
  const child: ChildProcess = spawn(options.exe ?? SERVER_EXE, ['--web-root', WEB_DIST, ...(options.args ?? [])], {
    env: { ...serverEnv(home, port), ...options.env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stdout?.on('data', (d: Buffer) => (log += d.toString()));
  child.stderr?.on('data', (d: Buffer) => (log += d.toString()));
  const exited = new Promise<void>((done) => child.once('exit', () => done()));
  const listening = `à l'écoute sur http://127.0.0.1:${port}/`;

  // Setting up a fresh data folder takes seconds (5–6 s beside a build); on two busy cores it has
  // taken more than 20 s.
  const deadline = Date.now() + 90_000;
  while (!log.includes(listening)) {
    if (child.exitCode !== null || child.signalCode !== null) return { child, log: () => log, exited };
    if (Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`zelko-server ne répond pas : ${log}`);
    }
    await new Promise((r) => setTimeout(r, 25));
  }
  return { child, log: () => log, exited };
}

function served({ child, log, exited }: Started, home: string, dataDir: string, port: number): TestServer {
  const halt = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      await exited;
    }
  };
  return {
    port,
    origin: `http://127.0.0.1:${port}`,
    dataDir,
    home,
    output: log,
    halt,
    stop: async () => {
      await halt();
      rmSync(home, { recursive: true, force: true });
    },
  };
}
