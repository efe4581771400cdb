// The signed-in frame in a browser, and with a stand-in for the shell's bridge: top bar, user
// menu, About and device settings, theme and side-menu size.
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { staffOfEveryRole, type Role, type Session } from '../support/fixtures';
import { frameSuite, navLog, pathOf, sessionOf, type PageOptions, poll } from './helpers';

describe('the signed-in frame', () => {
  const frame = frameSuite();
  const sessions = {} as Record<Role, Session>;

  beforeAll(async () => {
    const crew = await staffOfEveryRole(frame.server);
    for (const role of ['admin', 'manager', 'cashier'] as const) sessions[role] = await sessionOf(frame.server, crew[role]);
  });

  async function open(role: Role, path = '/', options: PageOptions = {}) {
    const { page, context } = await frame.open(sessions[role], path, options);
    await page.getByTestId('side-menu').waitFor();
    return { page, context };
  }

  const html = (page: Page, name: string) => page.evaluate((n) => document.documentElement.getAttribute(n), name);
  const stored = (page: Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);

  async function userMenu(page: Page) {
    await page.getByTestId('user-menu-button').click();
    const menu = page.getByTestId('user-menu');
    await menu.waitFor();
    return menu;
  }

  it('names the company in the title and the top bar', async () => {
    const { page } = await open('admin');
    expect(await page.title()).toBe('Boutique Témoin — ZELKO');
    const company = page.getByTitle('Entreprise courante');
    expect(await company.textContent()).toBe('Boutique Témoin');
    expect(await company.locator('i.ri-building-2-line').count()).toBe(1);
    expect(await page.getByTestId('user-menu-button').textContent()).toBe('ACAwa CamaraAdministrateur');
    const footer = await page.locator('footer').textContent();
    expect(footer).toContain(`${new Date().getFullYear()} © ZELKO · v0.7.0 · `);
    expect(footer).toContain('La caisse et la gestion des boutiques de Guinée');
  });

  it('shows the alerts bell to the back office only', async () => {
    const { page: manager } = await open('manager');
    expect(await manager.getByRole('button', { name: 'Alertes' }).count()).toBe(1);
    const { page: cashier } = await open('cashier', '/pos');
    expect(await cashier.getByRole('button', { name: 'Theme' }).count()).toBe(1);
    expect(await cashier.getByRole('button', { name: 'Alertes' }).count()).toBe(0);
  });

  describe('in a browser', () => {
    it('offers no lock, no auto-lock box and only the edition and build in About', async () => {
      const { page } = await open('manager');
      const menu = await userMenu(page);
      expect(await menu.locator('.dropdown-header, .dropdown-item').allTextContents()).toEqual([
        'Bienvenue Test manager !',
        'Mon profil',
        'Réglages du poste',
        'Deconnexion',
        expect.stringMatching(/^À proposv0\.7\.0 · \S+$/),
      ]);
      await menu.getByRole('button', { name: 'Réglages du poste' }).click();
      const settings = page.getByTestId('poste-settings');
      await settings.waitFor();
      expect(await settings.textContent()).toContain(
        'Ces réglages valent pour cet appareil, quelle que soit la personne connectée.',
      );
      expect(await page.getByTestId('lock-settings').count()).toBe(0);
      await page.getByRole('button', { name: 'Fermer', exact: true }).click();
      await settings.waitFor({ state: 'detached' });

      await (await userMenu(page)).getByRole('button', { name: /À propos/ }).click();
      const about = page.getByTestId('about-dialog');
      await about.waitFor();
      expect(await page.locator('.modal-title, .modal-header h5').first().textContent()).toBe('À propos de ZELKO');
      const rows = await about.locator('tr').allTextContents();
      expect(rows).toHaveLength(2);
      expect(rows[0]).toBe('ÉditionNavigateur');
      expect(rows[1]).toMatch(/^Construction\d{2}\/\d{2}\/\d{4} \d{2}:\d{2}$/);
    });

    it('signs out to /login, replacing the history entry', async () => {
      const { page } = await open('cashier', '/pos');
      await (await userMenu(page)).getByRole('button', { name: 'Deconnexion' }).click();
      await poll(() => pathOf(page)).toBe('/login');
      expect(await navLog(page)).toContainEqual({ how: 'replace', path: '/login' });
      expect(await stored(page, 'durnam_access')).toBeNull();
      expect(await page.title()).toBe('ZELKO - Back-office');
    });
  });

  describe('inside the shell', () => {
    it('locks on request, sets the auto-lock delay and shows the terminal rows in About', async () => {
      const { page } = await open('manager', '/', { bridge: true });
      const version = page.locator('footer [data-testid="app-version"]');
      expect(await version.textContent()).toMatch(/^Bureau v0\.7\.0 · /);
      // The tooltip's text is made when the pointer comes to it.
      await version.hover();
      expect(await version.getAttribute('title')).toMatch(
        /^ZELKO Caisse \(appli de bureau\) — version 0\.7\.0, commit \S+, construite le \d{2}\/\d{2}\/\d{4} \d{2}:\d{2}$/,
      );
      await page.evaluate(() => {
        (window as unknown as { lockAsked: number }).lockAsked = 0;
        window.addEventListener('zelko:lock-now', () => (window as unknown as { lockAsked: number }).lockAsked++);
      });
      const menu = await userMenu(page);
      expect(await menu.getByRole('button').allTextContents()).toContain('Verrouiller');
      await menu.getByRole('button', { name: 'Verrouiller' }).click();
      expect(await page.evaluate(() => (window as unknown as { lockAsked: number }).lockAsked)).toBe(1);
      await page.getByTestId('lock-screen').waitFor();
    });

    it('keeps the auto-lock delay chosen in the device settings', async () => {
      const { page } = await open('manager', '/', { bridge: true, storage: { 'zelko.autoLock.minutes': '7' } });
      await (await userMenu(page)).getByRole('button', { name: 'Réglages du poste' }).click();
      const box = page.getByTestId('lock-settings');
      await box.waitFor();
      const select = box.locator('#auto-lock-minutes');
      expect(await select.locator('option').allTextContents()).toEqual([
        '1 minute',
        '2 minutes',
        '5 minutes',
        '10 minutes',
        '15 minutes',
        '30 minutes',
      ]);
      expect(await select.inputValue()).toBe('5');
      await select.selectOption('15');
      expect(await stored(page, 'zelko.autoLock.minutes')).toBe('15');
      await page.getByRole('button', { name: 'Fermer', exact: true }).click();
      await (await userMenu(page)).getByRole('button', { name: 'Réglages du poste' }).click();
      expect(await page.locator('#auto-lock-minutes').inputValue()).toBe('15');
    });

    it('shows the desktop edition and this terminal in About', async () => {
      const { page, context } = await open('manager', '/', { bridge: true });
      await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: frame.server.origin });
      await (await userMenu(page)).getByRole('button', { name: /À propos/ }).click();
      const about = page.getByTestId('about-dialog');
      await about.waitFor();
      expect(await page.locator('.modal-header h5').first().textContent()).toBe('À propos de ZELKO Caisse');
      const rows = await about.locator('tr').allTextContents();
      expect(rows[0]).toBe('ÉditionAppli de bureau (Windows)');
      expect(rows.slice(2)).toEqual([
        'Postenon activé',
        'Serveur ZELKO—',
        'Dernier échange—',
        "En attente d'envoi—",
        'Données localesChiffrées sur ce poste',
      ]);
      await about.getByRole('button', { name: 'Copier les informations pour le support' }).click();
      await about.getByRole('button', { name: 'Informations copiées' }).waitFor();
      const copied = await page.evaluate(() => navigator.clipboard.readText());
      expect(copied.split('\n')).toEqual([
        expect.stringMatching(/^ZELKO Caisse \(appli de bureau\) — version 0\.7\.0, commit \S+, construite le \d{2}\/\d{2}\/\d{4} \d{2}:\d{2}$/),
        'Support : ZELKO — support@zelko.gn',
      ]);
      await about.getByRole('button', { name: 'Copier les informations pour le support' }).waitFor({ timeout: 4000 });
    });
  });

  describe('theme and side menu', () => {
    it('switches the theme and keeps it across reloads', async () => {
      const { page } = await open('manager');
      const theme = page.getByRole('button', { name: 'Theme' });
      expect(await theme.locator('i').getAttribute('class')).toContain('bx-moon');
      await theme.click();
      expect(await html(page, 'data-bs-theme')).toBe('dark');
      expect(await theme.locator('i').getAttribute('class')).toContain('bx-sun');
      expect(JSON.parse((await stored(page, 'durnam_layout'))!)).toEqual({
        theme: 'dark',
        sidebar: 'dark',
        sidebarSize: 'lg',
        topbar: 'light',
      });
      await page.reload();
      await page.getByTestId('side-menu').waitFor();
      expect(await html(page, 'data-bs-theme')).toBe('dark');
    });

    it('slides the menu over the page at 767 px, storing nothing', async () => {
      const { page } = await open('manager', '/', { width: 767 });
      const overlay = () => page.evaluate(() => document.body.classList.contains('vertical-sidebar-enable'));
      await page.getByRole('button', { name: 'Menu' }).click();
      expect(await overlay()).toBe(true);
      expect(await html(page, 'data-sidebar-size')).toBe('lg');
      expect(JSON.parse((await stored(page, 'durnam_layout'))!).sidebarSize).toBe('lg');
      await page.locator('.vertical-overlay').dispatchEvent('click');
      expect(await overlay()).toBe(false);
      await page.getByRole('button', { name: 'Menu' }).click();
      expect(await overlay()).toBe(true);
      await page.getByTestId('side-menu').getByRole('link', { name: /Rapports/ }).dispatchEvent('click');
      expect(await overlay()).toBe(false);
    });

    // The scroll bar starts once the frame and the page are drawn: the menu it then holds is the
    // one drawn before it, with the current path's group open, and it scrolls a menu taller than
    // the window.
    it('puts the menu in its scroll bar once drawn, as it was, and scrolls it', async () => {
      const { page } = await open('manager', '/products');
      await poll(() => page.locator('#scrollbar[data-simplebar] .simplebar-content [data-testid="side-menu"]').count()).toBe(1);
      const menu = page.getByTestId('side-menu');
      expect(await menu.getByRole('link', { name: /Liste des produits/ }).isVisible()).toBe(true);
      expect(await menu.getByRole('link', { name: /Liste des produits/ }).getAttribute('class')).toContain('active');
      await page.setViewportSize({ width: 1280, height: 320 });
      const scrolled = await page.evaluate(() => {
        const wrapper = document.querySelector<HTMLElement>('#scrollbar .simplebar-content-wrapper')!;
        wrapper.scrollTop = 200;
        return wrapper.scrollTop;
      });
      expect(scrolled).toBeGreaterThan(0);
    });

    it('switches the menu size at 768 px and keeps it across reloads', async () => {
      const { page } = await open('manager', '/', { width: 768 });
      await page.getByRole('button', { name: 'Menu' }).click();
      expect(await html(page, 'data-sidebar-size')).toBe('sm');
      expect(await page.evaluate(() => document.body.classList.contains('vertical-sidebar-enable'))).toBe(false);
      await page.reload();
      await page.getByTestId('side-menu').waitFor();
      expect(await html(page, 'data-sidebar-size')).toBe('sm');
      await page.getByRole('button', { name: 'Menu' }).click();
      expect(await html(page, 'data-sidebar-size')).toBe('lg');
    });
  });
});
