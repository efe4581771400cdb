// The sign-in page's markup is rendered at build time and adopted by React in the browser. While
// React adopts it, its first render must give that very markup: a value that only the browser knows
// (today's date, the time zone, whether the page runs inside the shell) is read through here. It is
// the build's value while the markup is adopted, then React renders again with the browser's; a
// page rendered in the browser from the start gets the browser's value at once.
import { useSyncExternalStore } from 'react';

const unchanging = () => () => {};

export function useBrowserValue<T>(browser: () => T, build: () => T): T {
  return useSyncExternalStore(unchanging, browser, build);
}

const yes = () => true;
const no = () => false;

// False only while React adopts the build's markup, when no handler is attached yet.
export function useInteractive(): boolean {
  return useBrowserValue(yes, no);
}
