// The real desktop shell under Xvfb (WebKitGTK), with its own local server on the fixed port 8765:
// the sign-in page's wait and restart button without a server, the splash page's steps, the idle
// lock after one minute with its unlock, and a lock that outlives a restart. The checks run as
// scripts inside the shell's main window (the test build of the shell runs ZELKO_TEST_EVAL there
// and prints its result).
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createConnection } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { REPO, SERVER_EXE } from '../support/server';
import { acquireShellPort } from '../support/shellPort';

const SHELL = join(REPO, 'build/src/zelko-caisse-testable');

function portAnswers(port: number): Promise<boolean> {
  return new Promise((done) => {
    const s = createConnection({ host: '127.0.0.1', port });
    s.once('connect', () => {
      s.destroy();
      done(true);
    });
    s.once('error', () => done(false));
  });
}

const canRun =
  existsSync(SHELL) && spawnSync('sh', ['-c', 'command -v xvfb-run'], { encoding: 'utf8' }).status === 0;

interface ShellRun {
  result: unknown;
  transcript: string;
}

function folders() {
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

// Runs the shell until its script has answered and main is closed.
function runShell(exe: string, env: Record<string, string>, script: string, timeoutMs: number): Promise<ShellRun> {
  const base = { ...process.env };
  for (const drop of ['ZELKO_DATA_DIR', 'ZELKO_LOCAL_PORT', 'ZELKO_SPLASH_MS', 'TMPDIR']) delete base[drop];
  const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24', exe], {
    env: { ...base, ZELKO_SPLASH_MS: '300', ZELKO_TEST_CLOSE_MAIN: '1', ZELKO_TEST_EVAL: script, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  let transcript = '';
  child.stdout.on('data', (d: Buffer) => (transcript += d.toString()));
  child.stderr.on('data', (d: Buffer) => (transcript += d.toString()));
  return new Promise((done, fail) => {
    const timer = setTimeout(() => {
      try {
        process.kill(-child.pid!, 'SIGKILL');
      } catch {
        // already gone
      }
      fail(new Error(`le shell n'a pas répondu à temps :\n${transcript}`));
    }, timeoutMs);
    child.once('exit', () => {
      clearTimeout(timer);
      const line = transcript.split('\n').find((l) => l.startsWith('ZELKO-TEST eval'));
      if (!line || line.startsWith('ZELKO-TEST eval-error')) {
        fail(new Error(`pas de résultat du script :\n${transcript}`));
        return;
      }
      done({ result: JSON.parse(line.slice('ZELKO-TEST eval '.length)), transcript });
    });
  });
}

// Helpers of the scripts run in the page.
const PAGE_HELPERS = `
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

const ADMIN = { phone: '+224620000001', password: 'admin-mot-de-passe', name: 'Awa Camara' };

function provision(env: Record<string, string>, dataDir: string) {
  const run = spawnSync(
    SERVER_EXE,
    ['provision', '--tenant', 'Boutique Témoin', '--admin-name', ADMIN.name, '--admin-phone', ADMIN.phone,
      '--store', 'Magasin Centre', '--password-stdin'],
    { env: { ...process.env, ...env, ZELKO_DATA_DIR: dataDir }, input: `${ADMIN.password}\n`, encoding: 'utf8' },
  );
  if (run.status !== 0) throw new Error(`provision : ${run.stdout}${run.stderr}`);
}

describe.skipIf(!canRun)('in the real shell under Xvfb', () => {
  let releasePort: (() => void) | undefined;
  beforeAll(async () => {
    releasePort = await acquireShellPort();
    expect(await portAnswers(8765), 'le port 8765 est pris par un autre programme').toBe(false);
  }, 700_000);
  afterAll(() => releasePort?.());

  it('without a local server: waits for 90 probes, then the restart button shows the shell\'s answer', async () => {
    const f = folders();
    // A resource folder without any server beside the shell.
    const app = join(f.root, 'app');
    mkdirSync(app);
    copyFileSync(SHELL, join(app, 'zelko-caisse'));
    chmodSync(join(app, 'zelko-caisse'), 0o755);
    const script = `${PAGE_HELPERS}
      const waiting = (await until(() => document.querySelector('[data-testid="login-waiting"]'), 15000))?.textContent;
      const start = Date.now();
      const notice = await until(() => document.querySelector('[data-testid="local-server-silent"]'), 150000);
      const waited = Date.now() - start;
      // Some other program answered on the port meanwhile: the page went on to the activation.
      if (!notice) return { foreign: !!document.querySelector('[data-testid="terminal-activation"]'), waited };
      const form = !!document.querySelector('[data-testid="login-form"]');
      byText('button', 'Relancer le serveur local').click();
      const alert = await until(() => document.querySelector('[data-testid="login-form"] [role="alert"]'), 20000);
      return { waiting, waited, form, notice: notice && notice.textContent, alert: alert && alert.textContent,
               bridge: typeof window.__ZELKO_BRIDGE__ };`;
    try {
      const { result } = await runShell(join(app, 'zelko-caisse'), f.env, script, 200_000);
      const r = result as Record<string, unknown>;
      expect(r.foreign, 'un autre programme a répondu sur le port 8765').toBeUndefined();
      expect(r.bridge).toBe('object');
      expect(r.waiting).toContain('Démarrage du serveur local…');
      expect(r.waited).toBeGreaterThan(80_000);
      expect(r.form).toBe(true);
      expect(r.notice).toContain('Le serveur local de ce poste ne répond pas. Vos données sont conservées sur ce poste.');
      expect(r.alert).toBe("Le serveur local est introuvable : réinstallez l'application.");
    } finally {
      rmSync(f.root, { recursive: true, force: true });
    }
  }, 500_000);

  it('the splash page fills its three steps from the local server', async () => {
    const f = folders();
    provision(f.env, f.localServerData);
    const script = `${PAGE_HELPERS}
      const steps = () => [...document.querySelectorAll('#steps li')].map((li) => [li.dataset.status, li.textContent.replace(/\\s+/g, ' ').trim()]);
      await until(() => steps().length === 3 && steps().every((s) => s[0] !== 'pending'), 35000);
      return { last: steps(), version: document.getElementById('version').textContent, title: document.title };`;
    try {
      const { result } = await runShell(SHELL, { ...f.env, ZELKO_TEST_LOAD: 'zelko://app/splash.html' }, script, 120_000);
      const r = result as Record<string, unknown>;
      expect(r.title).toBe('ZELKO Caisse');
      expect(r.version).toBe('Version 0.7.0');
      expect(r.last).toEqual([
        ['done', '✓Serveur local — prêt'],
        ['done', '✓Base de données locale — chiffrée sur ce poste'],
        ['warning', "!Poste non activé — l'activation vous sera proposée"],
      ]);
    } finally {
      rmSync(f.root, { recursive: true, force: true });
    }
  }, 400_000);

  it('activates, signs in, locks after one minute without use and opens again with the password', async () => {
    const f = folders();
    provision(f.env, f.localServerData);
    const script = `${PAGE_HELPERS}
      await until(() => document.querySelector('[data-testid="terminal-activation"]'), 40000);
      type(field('Adresse du serveur ZELKO'), 'https://central.zelko.gn');
      type(field('Téléphone'), ${JSON.stringify(ADMIN.phone)});
      type(field('Mot de passe'), ${JSON.stringify(ADMIN.password)});
      byText('button', 'Activer ce poste').click();
      const signedIn = await until(() => location.pathname === '/' && document.body.textContent.includes(${JSON.stringify(ADMIN.name)}), 40000);
      localStorage.setItem('zelko.autoLock.minutes', '1');
      window.dispatchEvent(new Event('zelko:autolock-changed'));
      const start = Date.now();
      const lock = await until(() => document.querySelector('[data-testid="lock-screen"]'), 90000);
      const lockedAfter = Date.now() - start;
      const inert = document.getElementById('root').hasAttribute('inert');
      const password = await until(() => lock && lock.querySelector('input[placeholder="Mot de passe"]'), 15000);
      type(password, 'pas-le-bon');
      byText('button', 'Déverrouiller').click();
      const refused = (await until(() => lock.querySelector('[role="alert"]'), 15000))?.textContent;
      type(lock.querySelector('input[placeholder="Mot de passe"]'), ${JSON.stringify(ADMIN.password)});
      byText('button', 'Déverrouiller').click();
      const opened = await until(() => !document.querySelector('[data-testid="lock-screen"]'), 15000);
      return { signedIn: !!signedIn, lockedAfter, locked: !!lock, inert, refused, opened: !!opened,
               inertAfter: document.getElementById('root').hasAttribute('inert'),
               lockedUser: localStorage.getItem('zelko.autoLock.lockedUser') };`;
    try {
      const { result } = await runShell(SHELL, f.env, script, 200_000);
      const r = result as Record<string, unknown>;
      expect(r.signedIn).toBe(true);
      expect(r.locked).toBe(true);
      expect(r.lockedAfter).toBeGreaterThan(50_000);
      expect(r.lockedAfter).toBeLessThan(70_000);
      expect(r.inert).toBe(true);
      expect(r.refused).toBe('Mot de passe incorrect.');
      expect(r.opened).toBe(true);
      expect(r.inertAfter).toBe(false);
      expect(r.lockedUser).toBeNull();
    } finally {
      rmSync(f.root, { recursive: true, force: true });
    }
  }, 500_000);

  it('a locked session is locked again after the application restarts', async () => {
    const f = folders();
    provision(f.env, f.localServerData);
    const first = `${PAGE_HELPERS}
      await until(() => document.querySelector('[data-testid="terminal-activation"]'), 40000);
      type(field('Adresse du serveur ZELKO'), 'https://central.zelko.gn');
      type(field('Téléphone'), ${JSON.stringify(ADMIN.phone)});
      type(field('Mot de passe'), ${JSON.stringify(ADMIN.password)});
      byText('button', 'Activer ce poste').click();
      const signedIn = await until(() => location.pathname === '/' && document.body.textContent.includes(${JSON.stringify(ADMIN.name)}), 40000);
      await sleep(1000);
      window.dispatchEvent(new Event('zelko:lock-now'));
      const lock = await until(() => document.querySelector('[data-testid="lock-screen"]'), 15000);
      return { signedIn: !!signedIn, locked: !!lock };`;
    const again = `${PAGE_HELPERS}
      const lock = await until(() => document.querySelector('[data-testid="lock-screen"]'), 40000);
      // The signed-in frame is a lazy chunk: the start address gives way to the home once it has loaded.
      await until(() => location.pathname === '/', 20000);
      return { locked: !!lock, name: lock && lock.textContent.includes(${JSON.stringify(ADMIN.name)}),
               inert: document.getElementById('root').hasAttribute('inert'), path: location.pathname };`;
    try {
      const one = (await runShell(SHELL, f.env, first, 150_000)).result as Record<string, unknown>;
      expect(one).toEqual({ signedIn: true, locked: true });
      const two = (await runShell(SHELL, f.env, again, 120_000)).result as Record<string, unknown>;
      expect(two).toEqual({ locked: true, name: true, inert: true, path: '/' });
    } finally {
      rmSync(f.root, { recursive: true, force: true });
    }
  }, 560_000);
});
