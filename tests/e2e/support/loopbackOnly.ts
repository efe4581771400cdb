// A shop PC with no network at all: a network namespace of its own with loopback up and nothing
// else, in which the real zelko-server and Chromium run side by side. Chromium there reports itself
// offline (navigator.onLine false) while the server answers on 127.0.0.1. Needs root (ip netns).
import { execFileSync, spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type Browser } from 'playwright-core';
import { BROWSER_EXECUTABLE, BROWSER_FLAGS } from './browser';
import { SERVER_EXE, WEB_DIST, serverEnv } from './server';

export interface LoopbackOnly {
  name: string;
  launchBrowser(): Promise<Browser>;
  // Starts zelko-server inside on that home and port; resolves once it accepts connections there.
  startServer(home: string, port: number, args?: string[]): Promise<NamespacedServer>;
  remove(): void;
}

export interface NamespacedServer {
  output(): string;
  halt(): Promise<void>;
}

export function loopbackOnly(): LoopbackOnly {
  const name = `zelko-lo-${process.pid}-${Math.random().toString(36).slice(2, 8)}`;
  execFileSync('ip', ['netns', 'add', name]);
  execFileSync('ip', ['netns', 'exec', name, 'ip', 'link', 'set', 'lo', 'up']);
  const dir = mkdtempSync(join(tmpdir(), 'zelko-lo-'));
  // Playwright starts the browser itself: a wrapper puts it inside the namespace.
  const wrapper = join(dir, 'chromium');
  writeFileSync(wrapper, `#!/bin/sh\nexec ip netns exec ${name} ${BROWSER_EXECUTABLE} "$@"\n`);
  chmodSync(wrapper, 0o755);

  const accepts = (port: number) =>
    spawnSync(
      'ip',
      [
        'netns',
        'exec',
        name,
        process.execPath,
        '-e',
        `require('net').connect(${port}, '127.0.0.1').on('connect', () => process.exit(0)).on('error', () => process.exit(1))`,
      ],
      { timeout: 5000 },
    ).status === 0;

  return {
    name,
    launchBrowser: () => chromium.launch({ executablePath: wrapper, args: BROWSER_FLAGS }),
    async startServer(home, port, args = []) {
      let log = '';
      const child: ChildProcess = spawn('ip', ['netns', 'exec', name, SERVER_EXE, '--web-root', WEB_DIST, ...args], {
        env: serverEnv(home, port),
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      child.stdout?.on('data', (d: Buffer) => (log += d.toString()));
      child.stderr?.on('data', (d: Buffer) => (log += d.toString()));
      const exited = new Promise<void>((done) => child.once('exit', () => done()));
      const deadline = Date.now() + 90_000;
      while (!accepts(port)) {
        if (child.exitCode !== null) throw new Error(`zelko-server s'est arrêté : ${log}`);
        if (Date.now() > deadline) throw new Error(`zelko-server ne répond pas : ${log}`);
        await new Promise((r) => setTimeout(r, 50));
      }
      return {
        output: () => log,
        // `ip netns exec` hands the signal on: it execs the server itself.
        halt: async () => {
          if (child.exitCode === null && child.signalCode === null) {
            child.kill('SIGTERM');
            await exited;
          }
        },
      };
    },
    remove() {
      spawnSync('ip', ['netns', 'del', name]);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
