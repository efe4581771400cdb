// A page the test tool does not watch. Playwright enables the DevTools network domain on every page
// of its own contexts, and that domain keeps a copy of each response body: for the register's
// 18 MB product list this holds the page's main thread some 250 ms after the reply, which no user
// pays. This page lives in a browser context made through the DevTools protocol, which Playwright
// leaves alone, and is driven with Runtime.evaluate only.
import type { Browser, CDPSession } from 'playwright-core';

export interface UnobservedPage {
  goto(url: string): Promise<void>;
  evaluate<T>(expression: string): Promise<T>;
  close(): Promise<void>;
}

export interface UnobservedTab extends UnobservedPage {
  // The page loaded again in the same tab (as F5): the tab's renderer and its caches stay.
  reload(): Promise<void>;
}

export interface UnobservedContext {
  // A page that runs `script` at the start of every document it loads.
  newPage(script?: string): Promise<UnobservedTab>;
  close(): Promise<void>;
}

export async function unobservedContext(browser: Browser): Promise<UnobservedContext> {
  const cdp: CDPSession = await browser.newBrowserCDPSession();
  const { browserContextId } = await cdp.send('Target.createBrowserContext', { disposeOnDetach: true });
  let nextId = 0;
  const waiting = new Map<number, { done: (value: unknown) => void; fail: (error: Error) => void }>();
  cdp.on('Target.receivedMessageFromTarget', ({ message }) => {
    const reply = JSON.parse(message) as { id?: number; result?: unknown; error?: { message: string } };
    const wait = reply.id === undefined ? undefined : waiting.get(reply.id);
    if (!wait || reply.id === undefined) return;
    waiting.delete(reply.id);
    if (reply.error) wait.fail(new Error(reply.error.message));
    else wait.done(reply.result);
  });
  return {
    async newPage(script) {
      const { targetId } = await cdp.send('Target.createTarget', { url: 'about:blank', browserContextId });
      // The old, unflattened form: the messages go through this browser session.
      const { sessionId } = await cdp.send('Target.attachToTarget', { targetId, flatten: false });
      const call = <T>(method: string, params: object = {}) =>
        new Promise<T>((done, fail) => {
          const id = ++nextId;
          waiting.set(id, { done: done as (value: unknown) => void, fail });
          void cdp.send('Target.sendMessageToTarget', { sessionId, message: JSON.stringify({ id, method, params }) });
        });
      return tab(call, script, () => cdp.send('Target.closeTarget', { targetId }).then(() => undefined));
    },
    close: async () => {
      await cdp.send('Target.disposeBrowserContext', { browserContextId });
      await cdp.detach();
    },
  };
}

// A command to one page's DevTools session.
export type PageCall = <T>(method: string, params?: object) => Promise<T>;

// The page of a tab driven through `call` only, running `script` at the start of every document.
export async function tab(call: PageCall, script: string | undefined, close: () => Promise<void>): Promise<UnobservedTab> {
  if (script) {
    await call('Page.enable');
    await call('Page.addScriptToEvaluateOnNewDocument', { source: script });
  }
  const evaluate = async <T>(expression: string): Promise<T> => {
    const reply = await call<{ result: { value: T }; exceptionDetails?: { text: string; exception?: { description?: string } } }>('Runtime.evaluate', {
      expression,
      awaitPromise: true,
      returnByValue: true,
    });
    if (reply.exceptionDetails) throw new Error(reply.exceptionDetails.exception?.description ?? reply.exceptionDetails.text);
    return reply.result.value;
  };
  // Waits for a document that is not the one marked before the navigation.
  const loaded = async (url: string) => {
    const deadline = Date.now() + 60_000;
    const ready = `location.href === ${JSON.stringify(url)} && !window.__zelkoLeft && document.readyState !== 'loading'`;
    while (!(await evaluate<boolean>(ready).catch(() => false))) {
      if (Date.now() > deadline) throw new Error('page not loaded: ' + url);
      await new Promise((r) => setTimeout(r, 20));
    }
  };
  return {
    async goto(url) {
      await evaluate('window.__zelkoLeft = true');
      await call('Page.navigate', { url });
      await loaded(url);
    },
    async reload() {
      const url = await evaluate<string>('(window.__zelkoLeft = true, location.href)');
      await call('Page.reload');
      await loaded(url);
    },
    evaluate,
    close,
  };
}
