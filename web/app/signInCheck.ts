// The sign-in page's markup fits only the visit whose first render is that form: at its own
// address, in a plain browser (the shell first waits for its local server), with no session to
// restore. The page's head runs this check before anything is drawn and, when it fails, marks the
// page so that the markup stays hidden and the client renders the page anew (main.tsx).
import { DEVICE_KEYS } from '../core/storage';

export const STALE_MARKUP_ATTRIBUTE = 'data-stale-markup';

// An unreadable storage counts as a misfit: the client then renders as on any other page.
export function signInCheckScript(path: string): string {
  return `(function () {
  var fits = false;
  try {
    fits = location.pathname === ${JSON.stringify(path)} && !window.__ZELKO_BRIDGE__ &&
      localStorage.getItem(${JSON.stringify(DEVICE_KEYS.accessToken)}) === null;
  } catch (e) {}
  if (!fits) document.documentElement.setAttribute(${JSON.stringify(STALE_MARKUP_ATTRIBUTE)}, '');
})();`;
}
