// A desktop bridge for Chromium: the pages then behave as inside the shell. Its one real command
// here, the local server's restart, is recorded and answered as the shell answers a success.
import type { BrowserContext, Page } from 'playwright-core';

export async function injectBridge(context: BrowserContext, restartReply: 'ok' | string = 'ok'): Promise<void> {
  await context.addInitScript((reply: string) => {
    const calls: string[] = [];
    const w = window as unknown as Record<string, unknown>;
    w.__bridgeCalls = calls;
    w.__ZELKO_BRIDGE__ = {
      invoke(command: string) {
        calls.push(command);
        if (command === 'restart_local_server') return reply === 'ok' ? Promise.resolve(null) : Promise.reject(reply);
        return Promise.reject(`Commande inconnue : ${command}`);
      },
    };
  }, restartReply);
}

export function bridgeCalls(page: Page): Promise<string[]> {
  return page.evaluate(() => (window as unknown as { __bridgeCalls: string[] }).__bridgeCalls);
}
