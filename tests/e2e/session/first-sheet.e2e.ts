// The page draws its first frame with a style sheet cut to the sign-in page, then applies the
// full sheet: the sign-in page must look the same with either, and the screens behind the sign-in
// must wait for the full sheet.
import type { BrowserContext, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { newContext } from '../support/browser';
import { signIn, startProvisionedServer, useSession } from '../support/fixtures';
import { browserSuite } from '../support/suite';

const FULL_SHEET = /\/assets\/index-[\w-]+\.css$/;

// The full sheet's request waits until the returned function is called. While it is held the page's
// load event may never come (fonts still loading when the client adds the sheet's link make load
// wait for it), so pages are opened up to DOMContentLoaded only.
async function holdFullSheet(context: BrowserContext): Promise<() => void> {
  let release = () => {};
  const held = new Promise<void>((done) => (release = done));
  await context.route(FULL_SHEET, async (route) => {
    await held;
    await route.continue();
  });
  return release;
}

// The style sheets that apply, by the start of their file name ("first", "index").
function sheets(page: Page): Promise<string[]> {
  return page.evaluate(() =>
    [...document.styleSheets].flatMap((s) => (s.href ? [s.href.replace(/.*\//, '').replace(/-.*/, '')] : [])),
  );
}

const nextFrames = (page: Page) =>
  page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

describe("the page's first style sheet", () => {
  const suite = browserSuite(() => startProvisionedServer());

  it.each([
    [1366, 768],
    [375, 740],
  ])('at %i × %i px the sign-in page looks the same with the cut sheet and with the full one', async (width, height) => {
    const context = await newContext(suite.browser, suite.server);
    const release = await holdFullSheet(context);
    const page = await context.newPage();
    await page.setViewportSize({ width, height });
    await page.goto(suite.server.origin + '/login', { waitUntil: 'domcontentloaded' });
    await page.getByRole('button', { name: 'Se connecter' }).waitFor();
    await page.evaluate(() => document.fonts.ready.then(() => undefined));
    expect(await sheets(page)).toEqual(['first']);
    const cut = await page.screenshot({ animations: 'disabled' });

    release();
    await expect.poll(() => sheets(page)).toEqual(['index']);
    // Faces the full sheet declares load only once its first layout asks for them: on a busy
    // machine that may come after a first wait for the fonts, so look again until it settles.
    await expect
      .poll(async () => {
        await nextFrames(page);
        await page.evaluate(() => document.fonts.ready.then(() => undefined));
        await nextFrames(page);
        return cut.equals(await page.screenshot({ animations: 'disabled' }));
      }, { message: 'the two screenshots differ' })
      .toBe(true);
    await context.close();
  });

  it('a restored session shows its screens only once the full sheet applies', async () => {
    const { admin } = suite.server;
    const context = await newContext(suite.browser, suite.server);
    await useSession(context, await signIn(suite.server, admin.phone, admin.password));
    const release = await holdFullSheet(context);
    const page = await context.newPage();
    const frameChunk = page.waitForResponse((r) => /\/assets\/SignedInFrame-[\w-]+\.js$/.test(r.url()));
    await page.goto(suite.server.origin + '/', { waitUntil: 'domcontentloaded' });
    // The user is known and the frame's code has come: only the sheet is missing.
    await frameChunk;
    await page.locator('.spinner-border').waitFor();
    await nextFrames(page);
    expect(await page.getByTestId('side-menu').count()).toBe(0);

    release();
    await page.getByTestId('side-menu').waitFor();
    expect(await sheets(page)).toEqual(['index']);
    await context.close();
  });
});
