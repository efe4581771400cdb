// The real desktop shell under Xvfb (WebKitGTK), with its own local server on the fixed port 8765:
// the sign-in page's wait and restart button without a server, the splash page's steps, the idle
// lock after one minute with its unlock, and a lock that outlives a restart. The checks run as
// scripts inside the shell's main window (the test build of the shell runs ZELKO_TEST_EVAL there
// and prints its result).
import { chmodSync, copyFileSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  ADMIN,
  shellUnavailable,
  skipReason,
  PAGE_HELPERS,
  provision,
  runShell,
  SHELL,
  shellFolders as folders,
} from '../support/realShell';
import { SHELL_SETUP_TIMEOUT, takeShellPort } from '../support/shellPort';

describe.skipIf(skipReason('session/real-shell.e2e.ts', shellUnavailable))('in the real shell under Xvfb', () => {
  let releasePort: (() => void) | undefined;
  beforeAll(async () => {
    releasePort = await takeShellPort();
  }, SHELL_SETUP_TIMEOUT);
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
