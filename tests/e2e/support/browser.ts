// Debian's Chromium driven by playwright-core; no test tool downloads a browser.
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import type { TestServer } from './server';

export const BROWSER_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
];

export const BROWSER_EXECUTABLE = process.env.CHROMIUM ?? '/usr/bin/chromium';

export function launchBrowser(): Promise<Browser> {
  return chromium.launch({ executablePath: BROWSER_EXECUTABLE, args: BROWSER_FLAGS });
}

// A browser on a profile folder of its own, as a user's browser is: unlike the contexts of
// launchBrowser, which live in memory, it keeps V8's compiled code of the scripts between loads.
export function launchProfile(userDataDir: string): Promise<BrowserContext> {
  return chromium.launchPersistentContext(userDataDir, {
    executablePath: BROWSER_EXECUTABLE,
    args: BROWSER_FLAGS,
    locale: 'fr-FR',
    timezoneId: 'Africa/Conakry',
  });
}

// The client calls its fixed API origin (port 8765); each test's server listens elsewhere, so
// those calls are sent to the test's own server.
export async function newContext(browser: Browser, server: TestServer): Promise<BrowserContext> {
  const context = await browser.newContext({ locale: 'fr-FR', timezoneId: 'Africa/Conakry' });
  await context.route(/^http:\/\/127\.0\.0\.1:8765\//, (route) => {
    const url = route.request().url().replace('http://127.0.0.1:8765', server.origin);
    return route.continue({ url });
  });
  return context;
}

export async function openPage(browser: Browser, server: TestServer, path = '/'): Promise<Page> {
  const context = await newContext(browser, server);
  const page = await context.newPage();
  await page.goto(server.origin + path);
  return page;
}
