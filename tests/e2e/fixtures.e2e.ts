import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { rmSync } from 'node:fs';
import { launchBrowser, newContext } from './support/browser';
import {
  activateTerminal,
  addStore,
  createUser,
  resetPassword,
  apiCall,
  signIn,
  staffOfEveryRole,
  startProvisionedServer,
  useSession,
  type ProvisionedServer,
} from './support/fixtures';
import { newHome, startServer } from './support/server';

describe('fixtures: a provisioned server and its accounts', () => {
  let server: ProvisionedServer;
  beforeAll(async () => {
    server = await startProvisionedServer({ stores: ['Magasin Centre', 'Dépôt Matoto'] });
  });
  afterAll(async () => {
    await server?.stop();
  });

  it('provisions the tenant, its two stores and a signed-in admin', async () => {
    expect(server.stores.map((s) => s.name)).toEqual(['Magasin Centre', 'Dépôt Matoto']);
    const s = await signIn(server, server.admin.phone, server.admin.password);
    expect(s.user.role).toBe('admin');
    expect(s.user.tenant_name).toBe('Boutique Témoin');
    const store = await addStore(server, s.accessToken, { name: 'Dépôt Kaloum', city: 'Conakry' });
    expect(store.city).toBe('Conakry');
  });

  it('makes one account of each role; staff sign in, the client is refused', async () => {
    const crew = await staffOfEveryRole(server, { pin: '2468' });
    for (const role of ['manager', 'cashier', 'agent'] as const) {
      const s = await signIn(server, crew[role].phone, crew[role].password);
      expect(s.user.role).toBe(role);
      const me = await apiCall<{ id: string }>(server, 'GET', '/auth/me', undefined, s.accessToken);
      expect(me.body.id).toBe(crew[role].id);
    }
    const refused = await apiCall<{ message: string }>(server, 'POST', '/auth/login', {
      phone: crew.client.phone,
      password: crew.client.password,
    });
    expect(refused.status).toBe(403);
    expect(refused.body.message).toBe('Accès réservé au personnel autorisé.');
  });

  it('gives a temporary password and activates the terminal on a chosen store', async () => {
    const admin = await signIn(server, server.admin.phone, server.admin.password);
    const cashier = await createUser(server, admin.accessToken, { role: 'cashier' });
    const temporary = await resetPassword(server, admin.accessToken, cashier.id);
    expect((await signIn(server, cashier.phone, temporary)).passwordChangeRequired).toBe(true);

    const code = await activateTerminal(server, server.admin, { storeId: server.stores[1].id });
    expect(code).toBe('POSTE-02-01');
    const state = await apiCall<{ activated: boolean; terminal_code: string }>(server, 'GET', '/local/sync/state');
    expect(state.body).toMatchObject({ activated: true, terminal_code: 'POSTE-02-01' });
  });

  it('does not take another server on its port for itself started', async () => {
    const home = newHome();
    try {
      await expect(startServer({ home, port: server.port })).rejects.toThrow(/déjà utilisé/);
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });

  it('seeds a browser context with a session', async () => {
    const browser = await launchBrowser();
    try {
      const s = await signIn(server, server.admin.phone, server.admin.password);
      const context = await newContext(browser, server);
      await useSession(context, s);
      const page = await context.newPage();
      await page.goto(server.origin + '/');
      expect(await page.evaluate(() => localStorage.getItem('durnam_access'))).toBe(s.accessToken);
      await page.evaluate(() => localStorage.removeItem('durnam_access'));
      await page.reload();
      expect(await page.evaluate(() => localStorage.getItem('durnam_access'))).toBeNull();
    } finally {
      await browser.close();
    }
  });
});
