import { describe, expect, it } from 'vitest';
import { newContext } from '../support/browser';
import { startServer } from '../support/server';
import { browserSuite } from '../support/suite';

async function stepsOf(page: import('playwright-core').Page) {
  return page.locator('#steps li').evaluateAll((items) =>
    items.map((li) => [(li as HTMLElement).dataset.status, li.textContent?.replace(/\s+/g, ' ').trim()]),
  );
}

describe('splash page', () => {
  const suite = browserSuite(startServer);

  it('shows the product, version and build, then the steps from the local state', async () => {
    const context = await newContext(suite.browser, suite.server);
    const page = await context.newPage();
    let probes = 0;
    await context.route('**/api/v1/local/sync/state', (route) => {
      probes += 1;
      // The first two probes find nobody, as while the server starts.
      if (probes <= 2) return route.abort('connectionrefused');
      return route.fallback();
    });
    await page.goto(suite.server.origin + '/splash.html');
    expect(await page.title()).toBe('ZELKO Caisse');
    await expect.poll(() => page.locator('#version').textContent()).toBe('Version 0.7.0');
    expect(await page.locator('#product').textContent()).toBe('ZELKO Caisse');
    expect(await page.locator('#build').textContent()).toMatch(/^Build \S+ · \d{2} [a-zéû]+ \d{4}$/);
    await expect.poll(() => stepsOf(page), { timeout: 10_000 }).toEqual([
      ['done', '✓Serveur local — prêt'],
      ['done', '✓Base de données locale — chiffrée sur ce poste'],
      ['warning', "!Poste non activé — l'activation vous sera proposée"],
    ]);
    expect(probes).toBe(3);
    expect(await page.locator('footer').innerText()).toContain('Plateforme mise en place par ZELKO');
    await context.close();
  });

  it('ends with three warnings when the local server never answers', async () => {
    const context = await newContext(suite.browser, suite.server);
    const page = await context.newPage();
    await page.clock.install();
    await context.route('**/api/v1/local/sync/state', (route) => route.abort('connectionrefused'));
    await page.goto(suite.server.origin + '/splash.html');
    await expect.poll(() => stepsOf(page)).toEqual([
      ['pending', 'Démarrage du serveur local'],
      ['pending', 'Base de données locale'],
      ['pending', 'Poste de caisse'],
    ]);
    for (let i = 0; i < 80 && (await stepsOf(page))[0][0] === 'pending'; i++) await page.clock.runFor(600);
    expect(await stepsOf(page)).toEqual([
      ['warning', "!Serveur local — ne répond pas encore, l'application continue d'essayer"],
      ['warning', '!Base de données locale — non vérifiée'],
      ['warning', '!Poste de caisse — état inconnu'],
    ]);
    await context.close();
  });
});
