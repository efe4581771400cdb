// The single road from a page to the desktop shell. The shell injects its bridge into every page
// it serves; its presence is what running inside the shell means.

export interface DesktopBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    __ZELKO_BRIDGE__?: DesktopBridge;
  }
}

export const DESKTOP_UNAVAILABLE = 'Appli de bureau indisponible.';

function bridge(): DesktopBridge | null {
  if (typeof window === 'undefined') return null;
  const found = window.__ZELKO_BRIDGE__;
  return found && typeof found.invoke === 'function' ? found : null;
}

// Asked anew at each call: the bridge is injected before the page's scripts, but tests add it later.
export function isDesktopShell(): boolean {
  return bridge() !== null;
}

export function invokeDesktop<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  const found = bridge();
  if (!found) return Promise.reject(new Error(DESKTOP_UNAVAILABLE));
  try {
    return found.invoke(command, args ?? {}) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

export function restartLocalServer(): Promise<null> {
  return invokeDesktop<null>('restart_local_server');
}
