// The register's set-up shared by the browser tests of the till: the shop of a file (a provisioned
// server, its seeded catalogue, the admin's session and one browser), a signed-in page on /pos, its
// cash session opened when there is none, the tiles of the catalogue and the sale the register holds.
//   const shop = tillShop({ tenant: 'Boutique Diallo' });
//   const page = await shop.open('/pos/history');   // signed in as the admin
import type { Browser, Page } from 'playwright-core';
import { beforeAll, expect } from 'vitest';
import { newContext } from '../support/browser';
import {
  seedShop,
  signIn,
  startProvisionedServer,
  useSession,
  type CatalogueSeed,
  type ProvisionedServer,
  type ProvisionOptions,
  type Session,
} from '../support/fixtures';
import type { TestServer } from '../support/server';
import { browserSuite } from '../support/suite';

export interface TillShop {
  readonly srv: ProvisionedServer;
  readonly browser: Browser;
  readonly admin: Session;
  readonly seed: CatalogueSeed;
  // A page at `path`, signed in as the admin.
  open: (path: string) => Promise<Page>;
}

// Made before the file's tests and stopped after; read its parts once the tests have begun.
export function tillShop(options: ProvisionOptions): TillShop {
  const suite = browserSuite(() => startProvisionedServer(options), 120_000);
  let admin: Session;
  let seed: CatalogueSeed;
  beforeAll(async () => {
    admin = await signIn(suite.server, suite.server.admin.phone, suite.server.admin.password);
    seed = await seedShop(suite.server, admin.accessToken);
  }, 120_000);
  return {
    get srv() {
      return suite.server;
    },
    get browser() {
      return suite.browser;
    },
    get admin() {
      return admin;
    },
    get seed() {
      return seed;
    },
    open: (path) => openTillPage(suite.browser, suite.server, admin, path),
  };
}

// A page of its own context at `path` (the register by default), signed in as that session.
export async function openTillPage(browser: Browser, srv: TestServer, session: Session, path = '/pos'): Promise<Page> {
  const context = await newContext(browser, srv);
  await useSession(context, session);
  const page = await context.newPage();
  await page.goto(srv.origin + path);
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
