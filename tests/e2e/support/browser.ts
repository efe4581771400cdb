// Debian's Chromium driven by playwright-core; no test tool downloads a browser.
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import type { TestServer } from './server';

const FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
];

export function launchBrowser(): Promise<Browser> {
  return chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: FLAGS });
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
