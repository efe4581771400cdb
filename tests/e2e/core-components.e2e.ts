import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, newContext } from './support/browser';
import { buildTestPages } from './support/pages';
import { apiCall, signIn, startProvisionedServer, useSession, type ProvisionedServer } from './support/fixtures';
import { startServer, type TestServer } from './support/server';

// The test-only page of tests/e2e/pages, built over the production client into a folder of this run.
// Chromium renders PDFs and fonts here; on a loaded machine that takes a while.
const SLOW = 120_000;

describe('core components in Chromium', () => {
  let outDir: string;
  let server: TestServer;
  let browser: Browser;

  beforeAll(async () => {
    outDir = mkdtempSync(join(tmpdir(), 'zelko-e2e-pages-'));
    await buildTestPages(outDir);
    server = await startServer({ args: ['--web-root', outDir] });
    browser = await launchBrowser();
  }, 120_000);
  afterAll(async () => {
    await browser?.close();
    await server?.stop();
    if (outDir) rmSync(outDir, { recursive: true, force: true });
  });

  async function open(view: string, setup?: (context: BrowserContext) => Promise<unknown>): Promise<Page> {
    const context = await newContext(browser, server);
    if (setup) await setup(context);
    const page = await context.newPage();
    await page.goto(`${server.origin}/e2e.html?view=${view}`);
    return page;
  }

  const shell = (context: BrowserContext) =>
    context.addInitScript(() => {
      (window as unknown as { __ZELKO_BRIDGE__: unknown }).__ZELKO_BRIDGE__ = { invoke: () => Promise.resolve(null) };
    });

  describe('DataTable', () => {
    it('sorts, searches and remembers its page size across reloads', async () => {
      const page = await open('table');
      const rows = page.locator('tbody tr');
      const count = page.getByTestId('datatable-count');
      await expect.poll(() => rows.count()).toBe(10);
      expect(await count.textContent()).toBe('30 ligne(s) — page 1/3');

      // Code-unit order: upper case first, "Zèbre" after "Zoo".
      await page.getByRole('columnheader', { name: 'Produit' }).click();
      const firstNames = () => page.locator('tbody tr td:nth-child(2)').allTextContents();
      expect((await firstNames()).slice(0, 3)).toEqual(['Banane 04', 'Banane 14', 'Banane 24']);
      await page.getByRole('columnheader', { name: 'Produit' }).click();
      expect(await firstNames()).toEqual([
        'abricot 23',
        'abricot 13',
        'abricot 03',
        'Zèbre 22',
        'Zèbre 12',
        'Zèbre 02',
        'Zoo 21',
        'Zoo 11',
        'Zoo 01',
        'Sucre 28',
      ]);

      await page.getByRole('searchbox').fill('  ZÈBRE ');
      expect(await firstNames()).toEqual(['Zèbre 22', 'Zèbre 12', 'Zèbre 02']);
      expect(await count.textContent()).toBe('3 ligne(s)');
      await page.getByRole('searchbox').fill('');

      await page.locator('tbody tr').first().click();
      expect(await page.getByTestId('clicked').textContent()).toBe('abricot 23');

      await page.getByLabel('Afficher').selectOption('25');
      await expect.poll(() => rows.count()).toBe(25);
      expect(await page.evaluate(() => localStorage.getItem('datatable:pageSize:/e2e.html'))).toBe('25');
      await page.reload();
      await expect.poll(() => rows.count()).toBe(25);
      expect(await page.getByLabel('Afficher').inputValue()).toBe('25');
      await page.getByLabel('Afficher').selectOption('0');
      await expect.poll(() => rows.count()).toBe(30);
      expect(await page.getByRole('button', { name: 'Suivant' }).count()).toBe(0);
      await page.context().close();
    }, SLOW);

    it('a row menu near the bottom opens upwards and a scroll closes it', async () => {
      const page = await open('table');
      await page.setViewportSize({ width: 1000, height: 500 });
      await page.getByLabel('Afficher').selectOption('0');
      // Scrolling before all 30 rows are drawn would bring up a row that is no longer the last.
      await expect.poll(() => page.locator('tbody tr').count()).toBe(30);
      // Fonts that arrive late change the rows' height and move the last one up again.
      await page.evaluate(() => document.fonts.ready.then(() => undefined));
      // Near the bottom and whole in the view: a row still below it (its scroll not yet drawn on a
      // busy machine) would be scrolled up by the click.
      const last = page.getByTestId('row-actions').last();
      await expect
        .poll(async () => {
          await last.evaluate((el) => el.scrollIntoView({ block: 'end' }));
          const b = (await last.boundingBox())!;
          return b.y > 500 - 120 && b.y + b.height <= 500 + 0.5;
        })
        .toBe(true);
      await last.click();
      const menu = page.getByTestId('row-actions-menu');
      await expect.poll(() => menu.evaluate((el) => getComputedStyle(el).visibility)).toBe('visible');
      const [button, box] = [await last.boundingBox(), await menu.boundingBox()];
      expect(box!.y + box!.height).toBeLessThanOrEqual(button!.y);
      expect(box!.x + box!.width).toBeLessThanOrEqual(1000 - 8 + 0.5);
      expect(await page.getByTestId('clicked').textContent()).toBe('');
      await page.mouse.wheel(0, -200);
      await expect.poll(() => menu.count()).toBe(0);
      await page.context().close();
    }, SLOW);
  });

  describe('document viewer', () => {
    it('inside the shell: two overlays, one Escape, and the page scrolls as before', async () => {
      const page = await open('viewer', shell);
      await page.evaluate(() => {
        document.body.style.overflow = 'auto';
        // The theme scrolls smoothly: an instant jump, so the overlays open on a page at rest.
        window.scrollTo({ top: 400, behavior: 'instant' });
      });
      await expect.poll(() => page.evaluate(() => window.scrollY)).toBe(400);
      // Opened as a screen would, without scrolling to the buttons (the first overlay covers them).
      await page.evaluate(() => {
        for (const name of ['Document 1', 'Document 2'])
          [...document.querySelectorAll('button')].find((b) => b.textContent === name)!.click();
      });
      const overlays = page.getByRole('dialog', { name: 'Document' });
      await expect.poll(() => overlays.count()).toBe(2);
      expect(await page.evaluate(() => document.body.style.overflow)).toBe('hidden');

      // The frame draws the PDF through our renderer page.
      const frame = page.frameLocator('iframe[title="Document"]').last();
      await expect.poll(() => frame.locator('body').getAttribute('data-rendered'), { timeout: 20_000 }).toBe('1');
      expect(await frame.locator('canvas').count()).toBe(1);
      const src = await page.locator('iframe[title="Document"]').last().getAttribute('src');
      expect(src).toMatch(/^\/pdf\.html\?src=blob%3A/);

      await page.keyboard.press('Escape');
      await expect.poll(() => overlays.count()).toBe(0);
      expect(await page.evaluate(() => [document.body.style.overflow, window.scrollY])).toEqual(['auto', 400]);
      await page.mouse.wheel(0, 300);
      await expect.poll(() => page.evaluate(() => window.scrollY)).toBeGreaterThan(400);
      await page.context().close();
    }, SLOW);

    it('Imprimer prints the frame; a dialog under an overlay gets its state back with one Escape', async () => {
      const page = await open('viewer', shell);
      await page.getByRole('button', { name: 'Dialogue' }).click();
      await page.getByRole('button', { name: 'Voir la facture' }).click();
      const overlay = page.getByRole('dialog', { name: 'Document' });
      await expect.poll(() => overlay.count()).toBe(1);
      const frame = page.frameLocator('iframe[title="Document"]');
      await expect.poll(() => frame.locator('body').getAttribute('data-rendered'), { timeout: 20_000 }).toBe('1');
      await page.evaluate(() => {
        const win = document.querySelector<HTMLIFrameElement>('iframe[title="Document"]')!.contentWindow!;
        (window as unknown as { printed: number }).printed = 0;
        win.print = () => {
          (window as unknown as { printed: number }).printed++;
        };
      });
      await overlay.getByRole('button', { name: 'Imprimer' }).click();
      expect(await page.evaluate(() => (window as unknown as { printed: number }).printed)).toBe(1);
      // The frame now has the focus: Escape pressed there still closes everything.
      await frame.locator('canvas').click();
      expect(await page.evaluate(() => [document.body.classList.contains('modal-open'), document.body.style.overflow])).toEqual([
        true,
        'hidden',
      ]);
      await page.keyboard.press('Escape');
      await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
      expect(await page.evaluate(() => [document.body.classList.contains('modal-open'), document.body.style.overflow])).toEqual([
        false,
        '',
      ]);
      await page.context().close();
    }, SLOW);

    it('in a browser: a new tab with the document', async () => {
      const page = await open('viewer');
      const [tab] = await Promise.all([page.context().waitForEvent('page'), page.getByRole('button', { name: 'Document 1' }).click()]);
      expect(tab.url()).toMatch(/^blob:http:\/\/127\.0\.0\.1:\d+\//);
      expect(await page.getByRole('dialog').count()).toBe(0);
      await page.context().close();
    }, SLOW);
  });

  describe('useAuthedBlobUrl', () => {
    it('sends the token only to the server, and revokes the old object URL on change', async () => {
      const page = await open('blob');
      await page.evaluate(() => localStorage.setItem('durnam_access', 'jeton-de-test'));
      const seen: Array<{ url: string; auth: string | undefined }> = [];
      page.on('request', (r) => seen.push({ url: r.url(), auth: r.headers()['authorization'] }));
      const input = page.getByLabel('Adresse');
      const out = page.getByTestId('blob-url');

      await input.fill('/favicon.svg');
      await expect.poll(() => out.textContent()).toMatch(/^blob:/);
      const first = (await out.textContent())!;
      const get = seen.find((s) => s.url === 'http://127.0.0.1:8765/favicon.svg' && s.auth);
      expect(get?.auth).toBe('Bearer jeton-de-test');

      await input.fill('/brand/logo/zelko-logo.svg');
      await expect.poll(() => out.textContent()).toMatch(/^blob:/);
      expect(await out.textContent()).not.toBe(first);
      const oldStillReadable = await page.evaluate((url) => fetch(url).then(() => true, () => false), first);
      expect(oldStillReadable).toBe(false);

      await input.fill('https://autre.example/logo.png');
      await expect.poll(() => out.textContent()).toBe('');
      await input.fill('//autre.example/logo.png');
      await page.waitForTimeout(300);
      expect(seen.filter((s) => s.url.includes('autre.example'))).toEqual([]);
      await page.context().close();
    }, SLOW);
  });

  describe('api against the real server', () => {
    let real: ProvisionedServer;
    beforeAll(async () => {
      // Three-second tokens: the replayed calls must fit in the renewed token's life on a busy machine.
      real = await startProvisionedServer({ env: { ZELKO_ACCESS_TOKEN_SECONDS: '3' }, args: ['--web-root', outDir] });
    }, 60_000);
    afterAll(async () => {
      await real?.stop();
    });
    // Waits until the server refuses the token, not for a fixed time.
    const expired = (token: string) =>
      expect.poll(async () => (await apiCall(real, 'GET', '/auth/me', undefined, token)).status).toBe(401);

    it('renews an expired access token once for a burst and replays every call', async () => {
      const session = await signIn(real, real.admin.phone, real.admin.password);
      const context = await newContext(browser, real);
      await useSession(context, session);
      const page = await context.newPage();
      await page.goto(`${real.origin}/e2e.html?view=blob`);
      const refreshes: string[] = [];
      page.on('request', (r) => {
        if (r.method() === 'POST' && r.url().endsWith('/api/v1/auth/refresh')) refreshes.push(r.url());
      });
      await expired(session.accessToken);

      type Zelko = { api: { get: (p: string) => Promise<{ data: { full_name: string } }> }; errorMessage: (e: unknown) => string };
      const names = await page.evaluate(async () => {
        const { api } = (window as unknown as { zelko: Zelko }).zelko;
        const replies = await Promise.all(['/auth/me', '/auth/me', '/auth/me'].map((p) => api.get(p)));
        return replies.map((r) => r.data.full_name);
      });
      expect(names).toEqual([real.admin.fullName, real.admin.fullName, real.admin.fullName]);
      expect(refreshes).toHaveLength(1);
      const stored = await page.evaluate(() => [localStorage.getItem('durnam_access'), localStorage.getItem('durnam_refresh')]);
      expect(stored[0]).not.toBe(session.accessToken);
      expect(stored[1]).toBe(session.refreshToken);

      // A refresh token the server refuses: both tokens go, the caller gets a French text.
      await page.evaluate(() => localStorage.setItem('durnam_refresh', 'inconnu'));
      await expired(stored[0]!);
      const text = await page.evaluate(async () => {
        const { api, errorMessage } = (window as unknown as { zelko: Zelko }).zelko;
        return api.get('/auth/me').then(() => 'ok', errorMessage);
      });
      expect(text).not.toBe('ok');
      expect(text.length).toBeGreaterThan(0);
      expect(await page.evaluate(() => [localStorage.getItem('durnam_access'), localStorage.getItem('durnam_refresh')])).toEqual([
        null,
        null,
      ]);
      await context.close();
    }, SLOW);
  });
});
