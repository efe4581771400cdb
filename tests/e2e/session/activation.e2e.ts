// Terminal activation from the sign-in page inside the shell, against the real server (which
// plays the central's part for its own company).
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { launchBrowser, newContext } from '../support/browser';
import { advanceClock, apiCall, startProvisionedServer, type ProvisionedServer } from '../support/fixtures';
import { injectBridge } from './bridge';

const activationBodies = (context: BrowserContext) => {
  const bodies: Record<string, unknown>[] = [];
  context.on('request', (r) => {
    if (r.url().endsWith('/api/v1/local/sync/activate')) bodies.push(JSON.parse(r.postData() ?? '{}'));
  });
  return bodies;
};

describe('terminal activation', () => {
  let srv: ProvisionedServer | undefined;
  let browser: Browser | undefined;
  afterEach(async () => {
    await browser?.close();
    await srv?.stop();
    browser = srv = undefined;
  });

  async function shellLogin(options: Parameters<typeof startProvisionedServer>[0] = {}) {
    srv = await startProvisionedServer(options);
    browser = await launchBrowser();
    const context = await newContext(browser, srv);
    await injectBridge(context);
    const bodies = activationBodies(context);
    const page = await context.newPage();
    return { srv, context, page, bodies };
  }

  async function fillFirstStep(page: Page, phone: string, password: string, name = '') {
    await page.getByLabel('Adresse du serveur ZELKO').fill('https://central.zelko.gn/');
    await page.getByLabel('Téléphone').fill(` ${phone} `);
    await page.getByLabel('Mot de passe').fill(password);
    await page.getByLabel('Nom du poste').fill(name);
    await page.getByRole('button', { name: 'Activer ce poste' }).click();
  }

  it('with one store: activates at once, then signs in with the same credentials', async () => {
    const { srv, page, bodies } = await shellLogin();
    await page.goto(srv.origin + '/login');
    await expect.poll(() => page.getByTestId('terminal-activation').isVisible()).toBe(true);
    expect(await page.getByText('Bienvenue !').isVisible()).toBe(true);
    expect(await page.getByText('Première utilisation : reliez ce poste à votre serveur ZELKO').isVisible()).toBe(true);
    expect(await page.getByLabel('Nom du poste').inputValue()).toBe('Poste de caisse');
    await fillFirstStep(page, srv.admin.phone, srv.admin.password);
    await expect.poll(() => new URL(page.url()).pathname).toBe('/');
    await expect.poll(() => page.getByText(srv.admin.fullName).first().isVisible()).toBe(true);
    expect(bodies).toEqual([
      {
        central_url: 'https://central.zelko.gn',
        phone: srv.admin.phone,
        password: srv.admin.password,
        name: 'Poste de caisse',
      },
    ]);
    const state = await apiCall<{ activated: boolean; terminal_code: string }>(srv, 'GET', '/local/sync/state');
    expect(state.body.activated).toBe(true);

    // Next time the sign-in page names the company and the terminal, and offers no activation.
    await page.evaluate(() => window.localStorage.clear());
    await page.goto(srv.origin + '/login');
    await expect.poll(() => page.getByTestId('login-form').isVisible()).toBe(true);
    expect((await page.getByTestId('login-tenant').innerText()).replace(/\s+/g, ' ')).toBe(
      `${srv.tenantName} Poste ${state.body.terminal_code}`,
    );
    expect(await page.getByText('Bon retour !').isVisible()).toBe(true);
    expect(
      await page.getByRole('button', { name: 'Premier lancement ? Activer ce poste avec votre serveur ZELKO' }).count(),
    ).toBe(0);
  });

  it('with two stores: asks for the store, goes back on "Retour", then sends only the activation and the store', async () => {
    const { srv, page, bodies } = await shellLogin({ stores: ['Magasin Centre', 'Dépôt Matoto'] });
    await page.goto(srv.origin + '/login');
    await expect.poll(() => page.getByTestId('terminal-activation').isVisible()).toBe(true);
    await fillFirstStep(page, srv.admin.phone, srv.admin.password, '  Caisse 2  ');
    const store = page.getByLabel('Magasin de ce poste');
    await expect.poll(() => store.isVisible()).toBe(true);
    expect(await store.locator('option').allInnerTexts()).toEqual(['Magasin Centre', 'Dépôt Matoto']);
    expect(await store.inputValue()).toBe(srv.stores[0].id);
    await page.getByRole('button', { name: 'Retour' }).click();
    expect(await page.getByLabel('Téléphone').inputValue()).toBe(` ${srv.admin.phone} `);
    await page.getByRole('button', { name: 'Activer ce poste' }).click();
    await expect.poll(() => store.isVisible()).toBe(true);
    await store.selectOption(srv.stores[1].id);
    await page.getByRole('button', { name: 'Activer ce poste' }).click();
    await expect.poll(() => new URL(page.url()).pathname).toBe('/');
    expect(bodies).toHaveLength(3);
    expect(bodies[2]).toEqual({
      central_url: 'https://central.zelko.gn',
      name: 'Caisse 2',
      activation: bodies[2].activation,
      store_id: srv.stores[1].id,
    });
    expect(typeof bodies[2].activation).toBe('string');
    const state = await apiCall<{ terminal_code: string }>(srv, 'GET', '/local/sync/state');
    expect(state.body.terminal_code).toContain(`-${String(srv.stores[1].id).padStart(2, '0')}-`);
  });

  it('an expired store question returns to the first step with the message, keeping what was typed', async () => {
    const { srv, page } = await shellLogin({
      stores: ['Magasin Centre', 'Dépôt Matoto'],
      env: { ZELKO_ACTIVATION_SECONDS: '60' },
      args: ['--test-controls'],
    });
    await page.goto(srv.origin + '/login');
    await expect.poll(() => page.getByTestId('terminal-activation').isVisible()).toBe(true);
    await fillFirstStep(page, srv.admin.phone, srv.admin.password);
    await expect.poll(() => page.getByLabel('Magasin de ce poste').isVisible()).toBe(true);
    await advanceClock(srv, 61);
    await page.getByRole('button', { name: 'Activer ce poste' }).click();
    const alert = page.getByTestId('terminal-activation').getByRole('alert');
    await expect.poll(() => alert.innerText()).toMatch(/^Activation expirée/);
    expect(await page.getByLabel('Magasin de ce poste').count()).toBe(0);
    expect(await page.getByLabel('Mot de passe').inputValue()).toBe(srv.admin.password);
    expect((await apiCall<{ activated: boolean }>(srv, 'GET', '/local/sync/state')).body.activated).toBe(false);
  });

  it('explains refused credentials with the central host', async () => {
    const { srv, page } = await shellLogin();
    await page.goto(srv.origin + '/login');
    await expect.poll(() => page.getByTestId('terminal-activation').isVisible()).toBe(true);
    await fillFirstStep(page, srv.admin.phone, 'pas-le-bon');
    const alert = page.getByTestId('terminal-activation').getByRole('alert');
    await expect.poll(() => alert.innerText()).toContain(
      ' Le serveur central.zelko.gn a refusé ce téléphone et ce mot de passe : vérifiez-les',
    );
    expect(await alert.innerText()).toContain(': contactez ZELKO (support@zelko.gn).');
    expect(await page.getByLabel('Téléphone').inputValue()).toBe(` ${srv.admin.phone} `);
  });

  it('a failed sign-in on a terminal found not activated opens the activation with the typed credentials', async () => {
    const { srv, context, page } = await shellLogin();
    // The local server stays silent through the whole wait, then answers.
    let probes = 0;
    await context.route('**/api/v1/local/sync/state', (route) => {
      probes += 1;
      return probes <= 90 ? route.abort('connectionrefused') : route.fallback();
    });
    await page.clock.install();
    await page.goto(srv.origin + '/login');
    const notice = page.getByTestId('local-server-silent');
    for (let i = 0; i < 400 && !(await notice.isVisible()); i++) await page.clock.runFor(500);
    await page.locator('#login-phone').fill(` ${srv.admin.phone}`);
    await page.locator('#login-password').fill('pas-le-bon');
    await page.getByRole('button', { name: 'Se connecter' }).click();
    await expect.poll(() => page.getByTestId('terminal-activation').isVisible()).toBe(true);
    expect(
      await page
        .getByText(
          "Ce poste n'est pas encore relié à votre serveur ZELKO : activation avec les identifiants que vous venez de saisir.",
        )
        .isVisible(),
    ).toBe(true);
    expect(await page.getByLabel('Téléphone').inputValue()).toBe(srv.admin.phone);
    expect(await page.getByLabel('Mot de passe').inputValue()).toBe('pas-le-bon');
    expect(await page.getByTestId('terminal-activation').getByRole('alert').count()).toBe(0);
  });
});
