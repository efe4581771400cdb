// The update banner in the real desktop shell under Xvfb: the shell's local server reads a manifest
// that the test serves over HTTP, the banner offers the build, the local server downloads the
// installer and checks its digest, and the shell starts it and closes; an installer whose digest
// does not match is never handed on. The page's side runs as a script in the shell's main window.
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  ADMIN,
  shellUnavailable,
  skipReason,
  PAGE_HELPERS,
  provision,
  runShellToExit,
  SHELL,
  shellFolders,
} from '../support/realShell';
import { SHELL_SETUP_TIMEOUT, takeShellPort } from '../support/shellPort';

const COMMIT = 'c0ffee1';
const INSTALLER = `ZELKO-Caisse-update-${COMMIT}.exe`;

interface Publication {
  manifestUrl: string;
  // How many times the installer itself was asked for.
  installerFetches: () => number;
  close: () => Promise<void>;
}

// Serves a manifest and its installer (a script that notes it ran); `digest` overrides the true one.
async function publish(marker: string, digest?: string): Promise<Publication> {
  const installer = `#!/bin/sh\necho "ran" > '${marker}'\n`;
  const manifest = JSON.stringify({
    version: '9.9.9',
    commit: COMMIT,
    file_name: INSTALLER,
    size: Buffer.byteLength(installer),
    sha256: digest ?? createHash('sha256').update(installer).digest('hex'),
  });
  let fetches = 0;
  const server: Server = createServer((req, res) => {
    if (req.url === '/updates/manifest.json') {
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(manifest);
    } else if (req.url === `/updates/${INSTALLER}`) {
      fetches++;
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' }).end(installer);
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    manifestUrl: `http://127.0.0.1:${port}/updates/manifest.json`,
    installerFetches: () => fetches,
    close: () => new Promise((done) => server.close(() => done())),
  };
}

// Activates the terminal from the page, signs in, waits for the offer and asks for the update; it
// answers only if the shell is still there when the banner shows an error.
const ACTIVATE_AND_UPDATE = `${PAGE_HELPERS}
  // A deadline, not a wait: on two busy cores the shell, its server and the page may take minutes.
  if (!(await until(() => document.querySelector('[data-testid="terminal-activation"]'), 240000)))
    return { step: 'activation', page: document.body.innerText.slice(0, 1500) };
  type(field('Adresse du serveur ZELKO'), 'https://central.zelko.example');
  type(field('Téléphone'), ${JSON.stringify(ADMIN.phone)});
  type(field('Mot de passe'), ${JSON.stringify(ADMIN.password)});
  byText('button', 'Activer ce poste').click();
  const signedIn = () =>
    !document.querySelector('[data-testid="terminal-activation"]') && document.body.textContent.includes(${JSON.stringify(ADMIN.name)});
  const next = await until(() => signedIn() || document.querySelector('#activation-store'), 60000);
  if (next instanceof Element) byText('button', 'Activer ce poste').click();
  if (!(await until(signedIn, 60000))) return { step: 'signed in', page: document.body.innerText.slice(0, 1500) };
  const banner = await until(() => document.querySelector('[data-testid="desktop-update"]'), 90000);
  if (!banner) return { step: 'offer', page: document.body.innerText.slice(0, 1500) };
  const offered = banner.textContent;
  byText('button', 'Mettre à jour maintenant').click();
  const error = await until(() => document.querySelector('[data-testid="desktop-update"] .text-danger'), 90000);
  return { offered, error: error && error.textContent,
           buttons: [...document.querySelectorAll('[data-testid="desktop-update"] button')].map((b) => b.textContent.trim()) };`;

describe.skipIf(skipReason('offline/real-shell-update.e2e.ts', shellUnavailable))('update banner in the real shell', () => {
  let releasePort: (() => void) | undefined;
  beforeAll(async () => {
    releasePort = await takeShellPort();
  }, SHELL_SETUP_TIMEOUT);
  afterAll(() => releasePort?.());

  async function runUpdate(digest?: string) {
    const f = shellFolders();
    provision(f.env, f.localServerData);
    const marker = join(f.root, 'installer-ran');
    const served = await publish(marker, digest);
    try {
      const run = await runShellToExit(SHELL, { ...f.env, ZELKO_UPDATE_MANIFEST: served.manifestUrl }, ACTIVATE_AND_UPDATE, 400_000);
      // The installer runs on after the shell: give it time to note that it ran.
      const ran = run.result === undefined ? await until(() => existsSync(marker), 30_000) : existsSync(marker);
      return { ...run, ran, fetches: served.installerFetches(), kept: readdirSync(f.env.XDG_RUNTIME_DIR), marker };
    } finally {
      await served.close();
      rmSync(f.root, { recursive: true, force: true });
    }
  }

  it('downloads the offered build, checks it and hands it to the shell, which starts it and closes', async () => {
    const run = await runUpdate();
    // The shell closed before the script could answer, and with a clean exit.
    expect(run.result, run.transcript).toBeUndefined();
    expect(run.code, run.transcript).toBe(0);
    expect(run.ran, run.transcript).toBe(true);
    expect(run.fetches).toBe(1);
    // What ran is the checked copy in the user's own temporary folder, and nothing half-written stays.
    expect(run.kept.filter((n) => n.startsWith('ZELKO-Caisse-update-'))).toEqual([INSTALLER]);
  }, 600_000);

  it('never hands on an installer whose digest does not match', async () => {
    const run = await runUpdate('0'.repeat(64));
    const r = run.result as { step?: string; offered: string; error: string | null; buttons: string[] } | undefined;
    expect(r, run.transcript).toBeDefined();
    expect(r!.step, JSON.stringify(r)).toBeUndefined();
    expect(r!.offered).toContain('Une nouvelle version de ZELKO Caisse est disponible (9.9.9). Vos données restent sur ce poste.');
    expect(r!.error).toBe('Téléchargement impossible : le fichier reçu ne correspond pas à la mise à jour annoncée.');
    expect(r!.buttons).toEqual(['Mettre à jour maintenant', 'Plus tard']);
    // It was downloaded, found wrong and thrown away; nothing was started.
    expect(run.fetches).toBe(1);
    expect(run.ran).toBe(false);
    expect(run.kept.filter((n) => n.startsWith('ZELKO-Caisse-update-'))).toEqual([]);
    expect(run.code).toBe(0);
  }, 600_000);
});

async function until(test: () => boolean, ms: number): Promise<boolean> {
  const end = Date.now() + ms;
  while (!test()) {
    if (Date.now() > end) return false;
    await new Promise((r) => setTimeout(r, 100));
  }
  return true;
}
