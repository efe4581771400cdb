// The server and the browser that the tests of one describe block share: started before its first
// test, stopped after its last. Read them in the block's hooks and tests, once it has begun:
//   const suite = browserSuite(startServer);
//   it('…', async () => { const page = await openPage(suite.browser, suite.server, '/'); });
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import { launchBrowser } from './browser';
import type { TestServer } from './server';

export interface BrowserSuite<S extends TestServer> {
  readonly server: S;
  readonly browser: Browser;
}

export function browserSuite<S extends TestServer>(start: () => Promise<S>, timeout?: number): BrowserSuite<S> {
  const suite = {} as { server: S; browser: Browser };
  beforeAll(async () => {
    suite.server = await start();
    suite.browser = await launchBrowser();
  }, timeout);
  afterAll(async () => {
    await suite.browser?.close();
    await suite.server?.stop();
  });
  return suite;
}
