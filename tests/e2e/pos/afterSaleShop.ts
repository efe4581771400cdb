// The shop the after-sale browser tests share: a provisioned server with its test controls, the
// seeded catalogue, the admin's session and one browser, made before the file's tests and stopped after.
//   const shop = afterSaleShop('Boutique Diallo');
//   const page = await shop.open('/pos/history');   // signed in as the admin
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import { launchBrowser, newContext } from '../support/browser';
import { seedShop, signIn, startProvisionedServer, useSession, type CatalogueSeed, type ProvisionedServer, type Session } from '../support/fixtures';

export interface AfterSaleShop {
  srv: ProvisionedServer;
  admin: Session;
  seed: CatalogueSeed;
  open: (path: string) => Promise<Page>;
}

export function afterSaleShop(tenant: string): AfterSaleShop {
  let browser: Browser | undefined;
  const shop = {
    open: async (path: string) => {
      const context = await newContext(browser!, shop.srv);
      await useSession(context, shop.admin);
      const page = await context.newPage();
      await page.goto(shop.srv.origin + path);
      return page;
    },
  } as AfterSaleShop;
  beforeAll(async () => {
    shop.srv = await startProvisionedServer({ tenant, args: ['--test-controls'] });
    shop.admin = await signIn(shop.srv, shop.srv.admin.phone, shop.srv.admin.password);
    shop.seed = await seedShop(shop.srv, shop.admin.accessToken);
    browser = await launchBrowser();
  }, 120_000);
  afterAll(async () => {
    await browser?.close();
    await shop.srv?.stop();
  });
  return shop;
}
