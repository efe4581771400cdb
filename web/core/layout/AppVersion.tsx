// The version texts of the build, shown in the footer, the user menu and the About dialog.
import { isDesktopShell } from '../desktop';
import { formatDateTime } from '../format';

export function shortVersionText(): string {
  return `v${APP_VERSION} · ${BUILD_COMMIT}`;
}

export function longVersionText(): string {
  const edition = isDesktopShell() ? 'Caisse (appli de bureau)' : '(navigateur)';
  return `ZELKO ${edition} — version ${APP_VERSION}, commit ${BUILD_COMMIT}, construite le ${formatDateTime(BUILD_TIME)}`;
}

export function AppVersion({ className = '' }: { className?: string }) {
  return (
    <span data-testid="app-version" className={className} title={longVersionText()}>
      {isDesktopShell() ? 'Bureau ' : ''}
      {shortVersionText()}
    </span>
  );
}
