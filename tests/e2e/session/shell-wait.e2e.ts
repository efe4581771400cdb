// The sign-in page inside the shell while its local server stays silent.
import type { BrowserContext, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { newContext } from '../support/browser';
import { startServer } from '../support/server';
import { browserSuite } from '../support/suite';
import { bridgeCalls, injectBridge } from './bridge';

describe('sign-in page in the shell, local server silent', () => {
  const suite = browserSuite(startServer);

  async function silentShell(restartReply: string): Promise<{ context: BrowserContext; page: Page; probes: () => number }> {
    const context = await newContext(suite.browser, suite.server);
    await injectBridge(context, restartReply);
    let probes = 0;
    await context.route('**/api/v1/local/sync/state', (route) => {
      probes += 1;
      return route.abort('connectionrefused');
    });
    const page = await context.newPage();
    await page.clock.install();
    await page.goto(suite.server.origin + '/login');
    return { context, page, probes: () => probes };
  }

  async function waitOut(page: Page) {
    const notice = page.getByTestId('local-server-silent');
    for (let i = 0; i < 400 && !(await notice.isVisible()); i++) await page.clock.runFor(500);
  }

  it('waits for 90 probes, then shows the form with the notice; the restart reloads the page', async () => {
    const { context, page, probes } = await silentShell('ok');
    await expect.poll(() => page.getByTestId('login-waiting').innerText()).toContain('Démarrage du serveur local…');
    expect(await page.getByTestId('login-form').count()).toBe(0);
    await waitOut(page);
    expect(probes()).toBe(90);
    expect(await page.getByTestId('login-form').isVisible()).toBe(true);
    expect(await page.getByTestId('local-server-silent').innerText()).toContain(
      'Le serveur local de ce poste ne répond pas. Vos données sont conservées sur ce poste.',
    );
    expect(await page.getByTestId('local-server-silent').innerText()).toContain(
      'Si cela persiste, contactez ZELKO (support@zelko.gn).',
    );
    expect(await page.getByRole('link', { name: "Télécharger l'appli de bureau (Windows)" }).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Premier lancement ? Activer ce poste avec votre serveur ZELKO' }).isVisible()).toBe(true);

    await page.evaluate(() => ((window as unknown as Record<string, unknown>).__beforeReload = true));
    await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: 'Relancer le serveur local' }).click()]);
    expect(await page.evaluate(() => (window as unknown as Record<string, unknown>).__beforeReload)).toBeUndefined();
    // The new page waits for the local server again.
    await expect.poll(() => probes()).toBeGreaterThan(90);
    await context.close();
  });

  it('shows the shell text when the restart fails, and the button comes back', async () => {
    const { context, page } = await silentShell('Cette version n\'embarque pas de serveur local.');
    await waitOut(page);
    await page.getByRole('button', { name: 'Relancer le serveur local' }).click();
    await expect
      .poll(() => page.getByTestId('login-form').getByRole('alert').innerText())
      .toBe("Cette version n'embarque pas de serveur local.");
    expect(await bridgeCalls(page)).toEqual(['restart_local_server']);
    expect(await page.getByRole('button', { name: 'Relancer le serveur local' }).isEnabled()).toBe(true);
    await context.close();
  });

  it('in a plain browser shows the form at once, and the download link only where the installer is served', async () => {
    const installer = '/app/ZELKO-Caisse-setup.exe';
    const linkOf = (page: Page) => page.getByRole('link', { name: "Télécharger l'appli de bureau (Windows)" });
    // The test server serves the web client only: the installer's address answers 404.
    const context = await newContext(suite.browser, suite.server);
    const page = await context.newPage();
    const asked = page.waitForResponse((r) => r.url().endsWith(installer));
    await page.goto(suite.server.origin + '/login');
    await expect.poll(() => page.getByTestId('login-form').isVisible()).toBe(true);
    expect((await asked).status()).toBe(404);
    await nextFrames(page);
    expect(await linkOf(page).count()).toBe(0);
    expect(await page.getByTestId('local-server-silent').count()).toBe(0);
    expect(await page.getByText('Connexion gerant / administrateur').isVisible()).toBe(true);

    await page.route('**' + installer, (route) =>
      route.fulfill({ status: 200, contentType: 'application/octet-stream', body: 'MZ' }),
    );
    await page.reload();
    await expect.poll(() => linkOf(page).getAttribute('href')).toBe(installer);
    await context.close();
  });
});

const nextFrames = (page: Page) =>
  page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
