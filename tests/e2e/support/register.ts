// The cash register at /pos in a new signed-in context, its cash session opened when none is.
import type { Browser, Page } from 'playwright-core';
import { expect } from 'vitest';
import { newContext } from './browser';
import { useSession, type Session } from './fixtures';
import type { TestServer } from './server';

export async function openRegister(browser: Browser, server: TestServer, session: Session, storeId: string): Promise<Page> {
  const context = await newContext(browser, server);
  await useSession(context, session);
  const page = await context.newPage();
  await page.goto(server.origin + '/pos');
  const register = page.getByTestId('register');
  const openButton = page.getByRole('button', { name: 'Ouvrir la caisse' });
  await expect.poll(async () => (await register.count()) + (await openButton.count())).toBeGreaterThan(0);
  if ((await openButton.count()) > 0) {
    await page.getByLabel('Magasin').selectOption(storeId);
    await page.getByLabel('Fond de caisse (GNF)').fill('50000');
    await openButton.click();
    await register.waitFor();
  }
  return page;
}
