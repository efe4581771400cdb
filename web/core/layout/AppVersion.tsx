// The version texts of the build, shown in the footer, the user menu and the About dialog.
import type { SyntheticEvent } from 'react';
import { isDesktopShell } from '../desktop';
import { formatDateTime } from '../format';

export function shortVersionText(): string {
  return `v${APP_VERSION} · ${BUILD_COMMIT}`;
}

export function longVersionText(): string {
  const edition = isDesktopShell() ? 'Caisse (appli de bureau)' : '(navigateur)';
  return `ZELKO ${edition} — version ${APP_VERSION}, commit ${BUILD_COMMIT}, construite le ${formatDateTime(BUILD_TIME)}`;
}

// The long text formats the build's date, and a page's first date format loads the locale's data
// (30-70 ms here), which the sign-in page would pay around its first paint. The tooltip, only read
// on hover, gets its text when the pointer or the focus comes to the version.
function fillTitle(e: SyntheticEvent<HTMLElement>) {
  if (!e.currentTarget.title) e.currentTarget.title = longVersionText();
}

export function AppVersion({ className = '' }: { className?: string }) {
  return (
    <span data-testid="app-version" className={className} onPointerEnter={fillTitle} onFocus={fillTitle}>
      {isDesktopShell() ? 'Bureau ' : ''}
      {shortVersionText()}
    </span>
  );
}
