// The register's set-up shared by the browser tests of the till: a signed-in page on /pos, its cash
// session opened when there is none, the tiles of the catalogue and the sale the register holds.
import type { Browser, Page } from 'playwright-core';
import { expect } from 'vitest';
import { newContext } from '../support/browser';
import { useSession, type ProvisionedServer, type Session } from '../support/fixtures';
import type { TestServer } from '../support/server';

// A page of its own context on /pos, signed in as that session.
export async function openTillPage(browser: Browser, srv: TestServer, session: Session): Promise<Page> {
  const context = await newContext(browser, srv);
  await useSession(context, session);
  const page = await context.newPage();
  await page.goto(srv.origin + '/pos');
  return page;
}

// Opens the user's cash session on the store unless one is open already, then waits for the register.
export async function ensureCashSession(page: Page, storeId: string): Promise<void> {
  const register = page.getByTestId('register');
  const openButton = page.getByRole('button', { name: 'Ouvrir la caisse' });
  await expect.poll(async () => (await register.count()) + (await openButton.count())).toBeGreaterThan(0);
  if ((await register.count()) > 0) return;
  await page.getByLabel('Magasin').selectOption(storeId);
  await page.getByLabel('Fond de caisse (GNF)').fill('50000');
  await openButton.click();
  await register.waitFor();
}

export async function openTill(browser: Browser, srv: TestServer, session: Session, storeId: string): Promise<Page> {
  const page = await openTillPage(browser, srv, session);
  await ensureCashSession(page, storeId);
  return page;
}

export const tile = (page: Page, name: string) => page.getByTestId('register').locator('button.pos-tile', { hasText: name });

// The id of the open sale the register keeps for the store (its held draft), or null.
export async function heldSaleId(page: Page, storeId: string): Promise<string | null> {
  return page.evaluate((key) => window.localStorage.getItem(key), 'durnam_pos_draft_' + storeId);
}

// The client calls its fixed address; a route that fetches the reply itself sends it to the test's server.
export const toTestServer = (srv: ProvisionedServer, url: string) => url.replace('http://127.0.0.1:8765', srv.origin);
