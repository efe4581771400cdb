// What the frame must keep readable and reachable at a desktop and a phone width: whole menu
// labels, the footer beside the quick-actions button, the phone menu's ways out, and icons drawn
// by the only icon fonts the page loads.
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import type { Session } from '../support/fixtures';
import { frameSuite, poll, sessionOf, sideMenuLines } from './helpers';

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

const overlaps = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

describe('the frame at desktop and phone widths', () => {
  const frame = frameSuite();
  let admin: Session;

  beforeAll(async () => {
    admin = await sessionOf(frame.server, frame.server.admin);
  });

  async function open(width: number, height = 768) {
    const { page } = await frame.open(admin, '/', { width });
    await page.setViewportSize({ width, height });
    await page.getByTestId('side-menu').waitFor();
    return page;
  }

  const menuOpen = (page: Page) => page.evaluate(() => document.body.classList.contains('vertical-sidebar-enable'));
  const menuLeft = (page: Page) => page.locator('.app-menu').evaluate((el) => Math.round(el.getBoundingClientRect().left));

  // Labels that don't fit their box, or that run into their shortcut code.
  const cutLabels = (page: Page) =>
    page.getByTestId('side-menu').evaluate((ul) =>
      Array.from(ul.querySelectorAll<HTMLElement>('.menu-label'))
        .filter((label) => {
          const code = label.parentElement!.querySelector('.shortcut-code')!.getBoundingClientRect();
          // A pixel of slack: a fractional line height rounds the two heights apart.
          return (
            label.scrollWidth > label.clientWidth + 1 ||
            label.scrollHeight > label.clientHeight + 1 ||
            label.getBoundingClientRect().right > code.left
          );
        })
        .map((label) => label.textContent),
    );

  it('shows every side menu label whole, wrapping the long ones', async () => {
    const desktop = await open(1366);
    const lines = await sideMenuLines(desktop); // opens every group
    expect(lines).toContain('Reprise d\'historique rh');
    expect(lines).toContain('  Historique des ventes hi');
    expect(await cutLabels(desktop)).toEqual([]);
    // The longest labels take a second line rather than an ellipsis.
    const change = desktop.getByTestId('side-menu').locator('.menu-label', { hasText: 'Bureau de change' });
    const lineHeight = await change.evaluate((el) => parseFloat(getComputedStyle(el).lineHeight));
    expect(await change.evaluate((el) => el.getBoundingClientRect().height)).toBeGreaterThan(lineHeight * 1.5);

    const phone = await open(375);
    await phone.getByRole('button', { name: 'Menu' }).click();
    await sideMenuLines(phone);
    expect(await cutLabels(phone)).toEqual([]);
  });

  it('keeps the footer text clear of the quick-actions button', async () => {
    for (const width of [1366, 768, 375]) {
      const page = await open(width);
      const button = await page.getByRole('button', { name: 'Actions rapides' }).evaluate((el) => el.getBoundingClientRect().toJSON() as Box);
      const texts = await page.locator('footer').evaluate((footer) => {
        const boxes: Box[] = [];
        const walker = document.createTreeWalker(footer, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          if (!node.textContent!.trim()) continue;
          const range = document.createRange();
          range.selectNodeContents(node);
          for (const r of Array.from(range.getClientRects())) if (r.width > 0) boxes.push(r.toJSON() as Box);
        }
        return boxes;
      });
      expect(texts.length, `width ${width}`).toBeGreaterThan(0);
      expect(texts.filter((t) => overlaps(t, button)), `width ${width}`).toEqual([]);
    }
  });

  it('at phone width, closes the open menu from the Menu button or a press beside it', async () => {
    const page = await open(375);
    const menuButton = page.getByRole('button', { name: 'Menu' });
    // Whatever lies at the button's centre once the menu is open is the button itself.
    const buttonOnTop = () =>
      menuButton.evaluate((button) => {
        const r = button.getBoundingClientRect();
        return button.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
      });

    await menuButton.click();
    await poll(() => menuLeft(page)).toBe(0);
    expect(await buttonOnTop()).toBe(true);
    await menuButton.click();
    expect(await menuOpen(page)).toBe(false);
    await poll(() => menuLeft(page)).toBeLessThan(0);

    await menuButton.click();
    await poll(() => menuLeft(page)).toBe(0);
    await page.mouse.click(330, 400); // the dimmed page beside the menu
    expect(await menuOpen(page)).toBe(false);
    await poll(() => menuLeft(page)).toBeLessThan(0);

    // A link of the menu leads there and closes it too.
    await menuButton.click();
    await poll(() => menuLeft(page)).toBe(0);
    await page.getByTestId('side-menu').getByRole('link', { name: /Clients/ }).click();
    expect(await menuOpen(page)).toBe(false);
  });

  it('draws its icons with the two icon fonts the screens use, and loads no other', async () => {
    const page = await open(1366);
    await page.getByRole('button', { name: 'Alertes' }).waitFor();
    const faces = await page.evaluate(async () => {
      await document.fonts.ready;
      const families = new Map<string, string>();
      document.fonts.forEach((f) => {
        const family = f.family.replace(/["']/g, '');
        if (!family.startsWith('Poppins')) families.set(family, f.status);
      });
      return Object.fromEntries(families);
    });
    expect(faces).toEqual({ remixicon: 'loaded', boxicons: 'loaded' });
    // Every icon of the frame has its glyph.
    const blank = await page.evaluate(() =>
      Array.from(document.querySelectorAll('i[class*="ri-"], i.bx'))
        .filter((i) => ['none', 'normal', ''].includes(getComputedStyle(i, '::before').content))
        .map((i) => i.className),
    );
    expect(blank).toEqual([]);
  });
});
