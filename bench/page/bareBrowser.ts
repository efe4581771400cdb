// Chromium on a profile folder of its own, driven over the DevTools pipe with no test tool between:
// as a user's browser, it keeps its HTTP cache and V8's compiled code between visits, and nothing
// watches its pages. Playwright's persistent context attaches to every page of the profile and
// injects its own script into each document, work that lands on the page's main thread before its
// first paint and that no user pays.
import { spawn, type ChildProcess } from 'node:child_process';
import type { Readable, Writable } from 'node:stream';
import { BROWSER_FLAGS, BROWSER_EXECUTABLE } from '../../tests/e2e/support/browser';
import { tab, type UnobservedContext } from './unobserved';

interface Reply {
  id?: number;
  sessionId?: string;
  method?: string;
  params?: unknown;
  result?: unknown;
  error?: { message: string };
}

export interface BareBrowser extends UnobservedContext {
  // A command to the browser itself (Tracing.start...), and its events.
  send<T>(method: string, params?: object): Promise<T>;
  on(method: string, listener: (params: unknown) => void): void;
}

// A tab made over the pipe counts as hidden to a headless browser, which then slows its timers and
// its frames: a user's tab is in front. The rest keeps the browser's own background work away.
const FOREGROUND = [
  '--disable-renderer-backgrounding',
  '--disable-backgrounding-occluded-windows',
  '--disable-background-timer-throttling',
  '--disable-extensions',
  '--disable-default-apps',
  '--no-default-browser-check',
  '--disable-breakpad',
  '--disable-hang-monitor',
  '--password-store=basic',
];

export async function bareBrowser(userDataDir: string): Promise<BareBrowser> {
  const child: ChildProcess = spawn(
    BROWSER_EXECUTABLE,
    [...BROWSER_FLAGS, ...FOREGROUND, `--user-data-dir=${userDataDir}`, '--remote-debugging-pipe', '--lang=fr-FR', 'about:blank'],
    // Chromium reads commands on fd 3 and writes replies on fd 4, each message ended by a NUL.
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] },
  );
  const toBrowser = child.stdio[3] as Writable;
  const fromBrowser = child.stdio[4] as Readable;
  let nextId = 0;
  const waiting = new Map<number, { done: (value: unknown) => void; fail: (error: Error) => void }>();
  const listeners = new Map<string, ((params: unknown) => void)[]>();
  let buffered = '';
  fromBrowser.setEncoding('utf8');
  fromBrowser.on('data', (chunk: string) => {
    buffered += chunk;
    let end;
    while ((end = buffered.indexOf('\0')) >= 0) {
      const reply = JSON.parse(buffered.slice(0, end)) as Reply;
      buffered = buffered.slice(end + 1);
      if (reply.method && !reply.sessionId) for (const listener of listeners.get(reply.method) ?? []) listener(reply.params);
      const wait = reply.id === undefined ? undefined : waiting.get(reply.id);
      if (!wait || reply.id === undefined) continue;
      waiting.delete(reply.id);
      if (reply.error) wait.fail(new Error(reply.error.message));
      else wait.done(reply.result);
    }
  });
  const exited = new Promise<void>((done) => child.once('exit', () => done()));
  void exited.then(() => {
    for (const wait of waiting.values()) wait.fail(new Error('Chromium exited'));
    waiting.clear();
  });
  const call = <T>(method: string, params: object = {}, sessionId?: string) =>
    new Promise<T>((done, fail) => {
      const id = ++nextId;
      waiting.set(id, { done: done as (value: unknown) => void, fail });
      toBrowser.write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + '\0');
    });

  return {
    send: (method, params) => call(method, params),
    on: (method, listener) => listeners.set(method, [...(listeners.get(method) ?? []), listener]),
    async newPage(script) {
      // A new tab of the profile's own (default) context, as a user opens one.
      const { targetId } = await call<{ targetId: string }>('Target.createTarget', { url: 'about:blank' });
      const { sessionId } = await call<{ sessionId: string }>('Target.attachToTarget', { targetId, flatten: true });
      await call('Page.bringToFront', {}, sessionId);
      return tab(
        (method, params) => call(method, params, sessionId),
        script,
        () => call('Target.closeTarget', { targetId }).then(() => undefined),
      );
    },
    async close() {
      await call('Browser.close').catch(() => undefined);
      await exited;
    },
  };
}
