// The WhatsApp page against the real server and a fake provider: settings saved with and without a
// token, the simulation banner, a test send in simulation and its log row, a refused send's error.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { launchBrowser, newContext } from '../support/browser';
import { startFakeWhatsApp, type FakeWhatsApp } from '../support/fakeWhatsApp';
import { apiCall, signIn, startProvisionedServer, useSession, type ProvisionedServer, type Session } from '../support/fixtures';

describe('WhatsApp page', () => {
  let provider: FakeWhatsApp;
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;

  beforeAll(async () => {
    provider = await startFakeWhatsApp();
    srv = await startProvisionedServer({ env: { ZELKO_WHATSAPP_API_BASE: provider.base } });
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    for (const [full_name, phone, whatsapp_opt_in] of [
      ['Ana Diallo', '620112233', true],
      ['Ibrahima Sow', '620445566', false],
    ] as const) {
      const made = await apiCall(srv, 'POST', '/customers', { full_name, phone, whatsapp_opt_in }, admin.accessToken);
      expect(made.status).toBe(201);
    }
    browser = await launchBrowser();
  }, 120_000);
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
    await provider?.stop();
  });

  async function openPage(): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, admin);
    const page = await context.newPage();
    await page.goto(srv.origin + '/whatsapp');
    await page.getByRole('heading', { level: 4, name: /^WhatsApp/ }).waitFor();
    return page;
  }

  const alert = (page: Page, tone: 'success' | 'danger') => page.locator('.alert-' + tone);
  const token = (page: Page) => page.locator('#wa-token');

  it('saves the settings with and without a token, which never comes back', async () => {
    const page = await openPage();
    await expect.poll(() => page.getByTestId('whatsapp-simulation').textContent()).toContain(
      "Mode simulation : aucun message n'est réellement envoyé.",
    );
    await expect.poll(() => page.getByLabel('Indicatif pays').inputValue()).toBe('224');
    expect(await token(page).getAttribute('placeholder')).toBe('Coller le token Meta');
    expect(await page.locator('label[for="wa-token"]').textContent()).toBe("Jeton d'accès permanent");

    await page.getByLabel('Identifiant du numéro (phone_number_id)').fill('1098765');
    await token(page).fill('EAAGsecretE2E');
    await page.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => alert(page, 'success').textContent()).toContain('Configuration enregistrée.');
    expect(await token(page).inputValue()).toBe('');
    expect(await page.locator('label[for="wa-token"]').textContent()).toBe("Jeton d'accès permanent (déjà configuré)");
    expect(await token(page).getAttribute('placeholder')).toBe('•••••••• (laisser vide pour garder)');

    // Saved again with the field empty: the token stays, real sending goes on.
    await page.getByLabel("Activer l'envoi réel (sinon simulation)").check();
    await page.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => page.getByTestId('whatsapp-simulation').count()).toBe(0);
    const config = await apiCall<Record<string, unknown>>(srv, 'GET', '/messaging/config', undefined, admin.accessToken);
    expect(config.body).toEqual({
      business_name: null,
      phone_number_id: '1098765',
      default_country_code: '224',
      enabled: true,
      has_token: true,
    });
    expect(JSON.stringify(config.body)).not.toContain('EAAGsecret');
    expect(await blockingViolations(page)).toEqual([]);

    // Back to simulation for the next test.
    await page.getByLabel("Activer l'envoi réel (sinon simulation)").uncheck();
    await page.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => page.getByTestId('whatsapp-simulation').count()).toBe(1);
    await page.context().close();
  });

  it('sends a test message in simulation, then shows a refused send in the log', async () => {
    const page = await openPage();
    await page.getByRole('button', { name: 'Envoyer' }).click();
    await expect.poll(() => alert(page, 'danger').textContent()).toContain('Choisissez un client.');

    // Only the customer who accepted WhatsApp is offered.
    await page.locator('#wa-customer').click();
    await expect.poll(() => page.getByRole('option').allTextContents()).toEqual([expect.stringContaining('Ana Diallo')]);
    await page.getByRole('option', { name: /Ana Diallo/ }).click();
    expect(await page.locator('#wa-text').inputValue()).toBe('Bonjour, votre document est disponible.');
    await page.getByRole('button', { name: 'Envoyer' }).click();
    await expect.poll(() => alert(page, 'success').textContent()).toContain('Message envoyé (ou simulé).');
    const rows = page.locator('tbody tr');
    await expect.poll(() => rows.first().textContent()).toContain('+224620112233');
    expect(await rows.count()).toBe(1);
    expect(await rows.first().locator('.badge').textContent()).toBe('Simulé');
    expect(provider.requests).toEqual([]);

    // Real sending, refused by the provider: the error shows in red in place of the body.
    const live = await apiCall(srv, 'PUT', '/messaging/config', { enabled: true }, admin.accessToken);
    expect(live.status).toBe(200);
    provider.refuse('Re-engagement message');
    await page.reload();
    await page.getByRole('heading', { level: 4, name: /^WhatsApp/ }).waitFor();
    await page.locator('#wa-customer').click();
    await page.getByRole('option', { name: /Ana Diallo/ }).click();
    await page.getByRole('button', { name: 'Envoyer' }).click();
    const refusal = 'Refus du service WhatsApp : Re-engagement message (code 131030).';
    await expect.poll(() => alert(page, 'danger').textContent()).toContain(refusal);
    await expect.poll(() => rows.count()).toBe(2);
    expect(await rows.first().locator('.badge').textContent()).toBe('Échec');
    expect(await rows.first().locator('td:last-child .text-danger').textContent()).toBe(refusal);
    expect(provider.requests).toHaveLength(1);
    expect(provider.requests[0].authorization).toBe('Bearer EAAGsecretE2E');
    await page.context().close();
  });
});
