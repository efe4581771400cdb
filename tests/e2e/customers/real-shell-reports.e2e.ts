// The reports screen in the real desktop shell under Xvfb (WebKitGTK): an export lands in the user's
// download folder under the screen's file name, the page says where, and the file is the server's
// CSV. The checks run as a script inside the shell's main window.
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { activateTerminal, apiCall, seedShop, signIn, type ProvisionedServer, type StoreRecord } from '../support/fixtures';
import {
  ADMIN,
  PAGE_HELPERS,
  provision,
  runShell,
  SHELL,
  shellFolders,
  shellUnavailable,
  skipReason,
  type ShellFolders,
} from '../support/realShell';
import { startServer } from '../support/server';
import { SHELL_SETUP_TIMEOUT, takeShellPort } from '../support/shellPort';

describe.skipIf(skipReason('customers/real-shell-reports.e2e.ts', shellUnavailable))('the reports in the real shell', () => {
  let releasePort: (() => void) | undefined;
  let f: ShellFolders;

  beforeAll(async () => {
    releasePort = await takeShellPort();
    f = shellFolders();
    provision(f.env, f.localServerData);
    // A customer who owes money, made through the API on a server of the shell's own data folder.
    const server = await startServer({ env: { ...f.env, ZELKO_DATA_DIR: f.localServerData } });
    try {
      const admin = await signIn(server, ADMIN.phone, ADMIN.password);
      const seed = await seedShop(server, admin.accessToken);
      const stores = (await apiCall<StoreRecord[]>(server, 'GET', '/stores/', undefined, admin.accessToken)).body;
      const srv: ProvisionedServer = Object.assign(server, {
        tenantName: 'Boutique Témoin',
        admin: { id: admin.user.id, fullName: ADMIN.name, phone: ADMIN.phone, password: ADMIN.password, role: 'admin' as const },
        stores,
      });
      await activateTerminal(srv, ADMIN, { storeId: seed.stores[0] });
      const customer = await apiCall<{ id: string }>(
        srv,
        'POST',
        '/customers/',
        { full_name: 'Mamadou Baldé', phone: '+224620999001' },
        admin.accessToken,
      );
      expect(customer.status).toBe(201);
      const opening = await apiCall(srv, 'POST', `/customers/${customer.body.id}/opening-balance`, { amount: '75000' }, admin.accessToken);
      expect(opening.status, JSON.stringify(opening.body)).toBe(200);
    } finally {
      await server.stop();
    }
  }, SHELL_SETUP_TIMEOUT);

  afterAll(() => {
    if (f) rmSync(f.root, { recursive: true, force: true });
    releasePort?.();
  });

  it('saves "Créances clients (CSV)" in the download folder and says so', async () => {
    const folder = join(f.env.HOME, 'Téléchargements');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(f.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Téléchargements"\n');
    const { result, transcript } = await runShell(
      SHELL,
      f.env,
      `${PAGE_HELPERS}
      const signedIn = () =>
        !document.querySelector('[data-testid="login-form"]') && document.body.textContent.includes(${JSON.stringify(ADMIN.name)});
      const form = await until(() => document.querySelector('[data-testid="login-form"]') || signedIn(), 120000);
      if (!form) return { step: 'sign-in page' };
      if (!signedIn()) {
        type(field('Telephone'), ${JSON.stringify(ADMIN.phone)});
        type(field('Mot de passe'), ${JSON.stringify(ADMIN.password)});
        byText('button', 'Se connecter').click();
        if (!(await until(signedIn, 40000))) return { step: 'signed in' };
      }
      const button = await until(() => {
        if (location.pathname !== '/reports') {
          history.pushState(null, '', '/reports');
          dispatchEvent(new PopStateEvent('popstate'));
        }
        const row = [...document.querySelectorAll('tr')].find((r) => r.textContent.includes('Créances clients (CSV)'));
        return row && row.querySelector('button');
      }, 60000);
      if (!button) return { step: 'reports page', page: document.body.innerText.slice(0, 2000) };
      button.click();
      const notice = await until(() => document.querySelector('.alert[role="status"]'), 60000);
      return { notice: notice && notice.textContent };`,
      300_000,
    );
    const r = result as Record<string, string | null>;
    expect(r.step, JSON.stringify(r)).toBeUndefined();
    expect(r.notice, transcript).toBe('Fichier « creances.csv » enregistré dans « Téléchargements ».');
    expect(readdirSync(folder)).toEqual(['creances.csv']);
    const text = readFileSync(join(folder, 'creances.csv'), 'utf8');
    expect(text.startsWith('\uFEFFcode;client;telephone;plafond;encours;credit_disponible;delai_jours\r\n')).toBe(true);
    expect(text).toContain(";Mamadou Baldé;'+224620999001;0;75000;0;0\r\n");
  }, 600_000);
});
