// Signed-in pages of the frame, and a log of the history entries the client pushes or replaces.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterEach, expect } from 'vitest';
import { newContext } from '../support/browser';
import { signIn, startProvisionedServer, useSession, type Account, type ProvisionedServer, type Session } from '../support/fixtures';
import type { TestServer } from '../support/server';
import { browserSuite, type BrowserSuite } from '../support/suite';

export interface PageOptions {
  // Local storage written before the client starts (quick actions, layout...).
  storage?: Record<string, string>;
  // Stand in for the desktop shell's bridge, so the shell-only parts show.
  bridge?: boolean;
  width?: number;
  clock?: boolean;
  // Runs on the context before the first page opens (routes that hold or watch requests).
  prepare?: (context: BrowserContext) => Promise<unknown>;
}

export interface NavStep {
  how: 'push' | 'replace';
  path: string;
}

export async function sessionOf(server: TestServer, account: Account): Promise<Session> {
  return signIn(server, account.phone, account.password);
}

export async function framePage(
  browser: Browser,
  server: TestServer,
  session: Session | null,
  path: string,
  options: PageOptions = {},
): Promise<{ page: Page; context: BrowserContext }> {
  const context = await newContext(browser, server);
  if (session) await useSession(context, session);
  await context.addInitScript(
    ([storage, bridge]) => {
      if (!sessionStorage.getItem('frame.e2e.seeded')) {
        sessionStorage.setItem('frame.e2e.seeded', '1');
        for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
      }
      if (bridge) {
        (window as unknown as Record<string, unknown>).__ZELKO_BRIDGE__ = {
          invoke: () => Promise.reject(new Error('Commande inconnue.')),
        };
      }
      const log: { how: string; path: string }[] = [];
      (window as unknown as Record<string, unknown>).__navLog = log;
      for (const how of ['push', 'replace'] as const) {
        const original = history[`${how}State`].bind(history);
        history[`${how}State`] = (data: unknown, unused: string, url?: string | URL | null) => {
          if (url != null) log.push({ how, path: new URL(String(url), location.href).pathname });
          original(data, unused, url);
        };
      }
    },
    [options.storage ?? {}, !!options.bridge] as const,
  );
  await options.prepare?.(context);
  const page = await context.newPage();
  if (options.clock) await page.clock.install();
  await page.setViewportSize({ width: options.width ?? 1400, height: 900 });
  await page.goto(server.origin + path);
  return { page, context };
}

export interface FrameSuite extends BrowserSuite<ProvisionedServer> {
  // A page of the frame (framePage), whose context is closed after the test.
  open: (session: Session | null, path: string, options?: PageOptions) => Promise<{ page: Page; context: BrowserContext }>;
}

// A provisioned server and a browser for the describe block, and the frame pages of its tests.
export function frameSuite(): FrameSuite {
  const suite = browserSuite(() => startProvisionedServer());
  const pages: Page[] = [];
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((p) => p.context().close()));
  });
  return {
    get server() {
      return suite.server;
    },
    get browser() {
      return suite.browser;
    },
    async open(session, path, options = {}) {
      const opened = await framePage(suite.browser, suite.server, session, path, options);
      pages.push(opened.page);
      return opened;
    },
  };
}

export function navLog(page: Page): Promise<NavStep[]> {
  return page.evaluate(() => (window as unknown as { __navLog: NavStep[] }).__navLog.slice());
}

export function clearNavLog(page: Page): Promise<void> {
  return page.evaluate(() => {
    (window as unknown as { __navLog: NavStep[] }).__navLog.length = 0;
  });
}

export function pathOf(page: Page): string {
  return new URL(page.url()).pathname;
}

// The side menu as text lines: headings as "# label", entries as "label code", children indented.
// Every closed group is opened first so its children show.
export async function sideMenuLines(page: Page): Promise<string[]> {
  const menu = page.getByTestId('side-menu');
  await menu.waitFor();
  for (;;) {
    const closed = menu.locator('a.menu-link.collapsed');
    if ((await closed.count()) === 0) break;
    await closed.first().click();
  }
  return menu.evaluate((ul) => {
    const lines: string[] = [];
    for (const li of Array.from(ul.children)) {
      if (li.classList.contains('menu-title')) {
        lines.push('# ' + li.textContent!.trim());
        continue;
      }
      const top = li.querySelector(':scope > a')!;
      lines.push(`${top.querySelector('.menu-label')!.textContent} ${top.querySelector('.shortcut-code')!.textContent}`);
      for (const child of Array.from(li.querySelectorAll(':scope ul a'))) {
        lines.push(`  ${child.querySelector('.menu-label')!.textContent} ${child.querySelector('.shortcut-code')!.textContent}`);
      }
    }
    return lines;
  });
}

// Pages load and restore their session in a few seconds when several suites run at once.
export function poll<T>(fn: () => T | Promise<T>) {
  return expect.poll(fn, { timeout: 15_000, interval: 100 });
}
