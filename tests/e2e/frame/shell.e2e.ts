// The frame inside the real desktop shell (WebKitGTK under Xvfb): the About dialog's shell rows,
// the desktop edition and the shell-only entries. The shell's server takes the fixed port 8765
// that the embedded client calls, so this file takes its turn with the other shell checks.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { newHome, REPO, SERVER_EXE } from '../support/server';
import { SHELL_SETUP_TIMEOUT, takeShellPort } from '../support/shellPort';

const SHELL = process.env.ZELKO_TESTABLE_SHELL ?? join(REPO, 'build/src/zelko-caisse-testable');
const PHONE = '+224620000001';
const PASSWORD = 'admin-mot-de-passe';

// Runs the shell once with a script in its main window and gives back what the script returned.
function runShell(env: NodeJS.ProcessEnv, script: string): Promise<unknown> {
  return new Promise((done, fail) => {
    const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1400x900x24', SHELL], {
      env: { ...env, ZELKO_SPLASH_MS: '0', ZELKO_TEST_EVAL: script, ZELKO_TEST_CLOSE_MAIN: '1' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    let result: unknown;
    let failure: string | null = null;
    child.stdout.on('data', (d: Buffer) => {
      out += d.toString();
      for (const line of out.split('\n')) {
        if (line.startsWith('ZELKO-TEST eval ')) result = JSON.parse(line.slice('ZELKO-TEST eval '.length));
        if (line.startsWith('ZELKO-TEST eval-error ')) failure = line;
      }
    });
    child.stderr.on('data', (d: Buffer) => (out += d.toString()));
    // A deadline for a hung shell, not a wait: a busy machine can take a minute to bring one up.
    const timer = setTimeout(() => child.kill('SIGTERM'), 150_000);
    child.once('exit', (code) => {
      clearTimeout(timer);
      if (failure || result === undefined || code !== 0) fail(new Error(`shell: exit ${code} ${failure ?? ''}\n${out}`));
      else done(result);
    });
  });
}

const WAIT = `
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const wait = async (fn, what) => {
    for (let i = 0; i < 600; i++) { const v = fn(); if (v) return v; await sleep(100); }
    throw new Error('attente : ' + what);
  };
`;

const SIGN_IN = `${WAIT}
  const base = 'http://127.0.0.1:8765/api/v1';
  await wait(() => true);
  for (let i = 0; i < 100; i++) {
    try { if ((await fetch(base + '/local/sync/state')).ok) break; } catch (e) {}
    await sleep(200);
  }
  const post = (path, body) => fetch(base + path, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  const activated = await post('/local/sync/activate',
    { central_url: 'https://central.zelko.gn', phone: ${JSON.stringify(PHONE)}, password: ${JSON.stringify(PASSWORD)} });
  const login = await (await post('/auth/login', { phone: ${JSON.stringify(PHONE)}, password: ${JSON.stringify(PASSWORD)} })).json();
  localStorage.setItem('durnam_access', login.access_token);
  localStorage.setItem('durnam_refresh', login.refresh_token);
  return { activated: activated.status, ...(activated.ok ? {} : { body: await activated.text() }) };
`;

const READ_FRAME = `${WAIT}
  const q = (s) => document.querySelector(s);
  const entries = () => [...document.querySelectorAll('[data-testid=user-menu] .dropdown-item')];
  const button = await wait(() => q('[data-testid=user-menu-button]'), 'menu');
  const version = q('footer [data-testid=app-version]').textContent;
  button.click();
  await wait(() => q('[data-testid=user-menu]'), 'menu ouvert');
  const menu = entries().map((e) => e.textContent);
  entries().find((e) => e.textContent === 'Réglages du poste').click();
  await wait(() => q('[data-testid=poste-settings]'), 'réglages');
  const lockBox = !!q('[data-testid=lock-settings]');
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  await wait(() => !q('[data-testid=poste-settings]'), 'réglages fermés');
  q('[data-testid=user-menu-button]').click();
  await wait(() => q('[data-testid=user-menu]'), 'menu rouvert');
  entries().find((e) => e.textContent.startsWith('À propos')).click();
  const about = await wait(() => q('[data-testid=about-dialog]'), 'à propos');
  const rows = () => [...about.querySelectorAll('tr')].map((r) => [r.cells[0].textContent, r.cells[1].textContent]);
  await wait(() => rows().some(([k, v]) => k === 'Poste' && v !== 'non activé'), 'poste');
  return { title: q('.modal-header h5').textContent, version, menu, lockBox, rows: rows() };
`;

describe('the frame inside the desktop shell', () => {
  let home: string;
  let env: NodeJS.ProcessEnv;
  let releasePort: (() => void) | undefined;

  beforeAll(async () => {
    expect(existsSync(SHELL), `${SHELL} manque : construisez le projet`).toBe(true);
    releasePort = await takeShellPort();
    home = newHome();
    env = {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_RUNTIME_DIR: join(home, 'run'),
    };
    delete env.ZELKO_DATA_DIR;
    delete env.ZELKO_LOCAL_PORT;
    mkdirSync(join(home, 'run'), { mode: 0o700 });
    const provision = spawnSync(
      SERVER_EXE,
      ['provision', '--tenant', 'Boutique Témoin', '--admin-name', 'Awa Camara', '--admin-phone', PHONE, '--password-stdin'],
      {
        env: { ...env, ZELKO_DATA_DIR: join(home, 'data/com.zelko.caisse/local-server') },
        input: PASSWORD + '\n',
        encoding: 'utf8',
      },
    );
    expect(provision.status, provision.stdout + provision.stderr).toBe(0);
  }, SHELL_SETUP_TIMEOUT);
  afterAll(() => {
    releasePort?.();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  it('shows the desktop edition, the terminal rows and the shell-only entries', async () => {
    expect(await runShell(env, SIGN_IN)).toEqual({ activated: 200 });
    const frame = (await runShell(env, READ_FRAME)) as {
      title: string;
      version: string;
      menu: string[];
      lockBox: boolean;
      rows: [string, string][];
    };
    expect(frame.title).toBe('À propos de ZELKO Caisse');
    expect(frame.version).toMatch(/^Bureau v0\.7\.0 · \S+$/);
    expect(frame.menu.slice(0, 4)).toEqual(['Mon profil', 'Réglages du poste', 'Verrouiller', 'Deconnexion']);
    expect(frame.lockBox).toBe(true);
    const rows = Object.fromEntries(frame.rows);
    expect(rows).toMatchObject({
      Édition: 'Appli de bureau (Windows)',
      Poste: 'POSTE-01-01',
      'Serveur ZELKO': 'central.zelko.gn',
      "En attente d'envoi": '0 vente(s), 0 autre(s) modification(s)',
      'Données locales': 'Chiffrées sur ce poste',
    });
    expect(rows.Construction).toMatch(/^\d{2}\/\d{2}\/\d{4} \d{2}:\d{2}$/);
    expect(rows['Dernier échange']).toMatch(/^\d{2}\/\d{2}\/\d{4} \d{2}:\d{2}$/);
  }, 330_000);
});
