// What the finance browser tests share: French number spacing made plain, a row menu's entry, the
// success alert, and pages opened signed in and closed after each test.
import type { Browser, Page } from 'playwright-core';
import { afterEach } from 'vitest';
import { newContext } from '../support/browser';
import { useSession, type ProvisionedServer, type Session } from '../support/fixtures';

export const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ').replace(/\s+/g, ' ').trim();

// A row menu's entry by the end of its name (its icon's glyph comes first).
export const menuItem = (page: Page, label: string) =>
  page.getByRole('menuitem', { name: new RegExp('(^|\\W)' + label.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '$') });

export const success = (page: Page, text: string) => page.locator('.alert-success', { hasText: text }).waitFor();

// Call inside a describe block: the pages it opens are closed after each of its tests.
export function signedPages(shared: () => { browser: Browser; srv: ProvisionedServer }) {
  const pages: Page[] = [];
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((p) => p.context().close()));
  });
  return async (path: string, who: Session, viewport?: { width: number; height: number }): Promise<Page> => {
    const { browser, srv } = shared();
    const context = await newContext(browser, srv);
    await useSession(context, who);
    const page = await context.newPage();
    pages.push(page);
    if (viewport) await page.setViewportSize(viewport);
    await page.goto(srv.origin + path);
    return page;
  };
}
