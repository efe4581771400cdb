// The version texts of the build, shown in the footer, the user menu and the About dialog.
import { isDesktopShell } from '../desktop';
import { formatDateTime } from '../format';
import { useBrowserValue } from '../hydration';

export function shortVersionText(): string {
  return `v${APP_VERSION} · ${BUILD_COMMIT}`;
}

export function longVersionText(): string {
  const edition = isDesktopShell() ? 'Caisse (appli de bureau)' : '(navigateur)';
  return `ZELKO ${edition} — version ${APP_VERSION}, commit ${BUILD_COMMIT}, construite le ${formatDateTime(BUILD_TIME)}`;
}

const noTitle = () => undefined;
const notInShell = () => false;

// The title's date is in the browser's time zone, which the build does not know.
export function AppVersion({ className = '' }: { className?: string }) {
  const title = useBrowserValue<string | undefined>(longVersionText, noTitle);
  const shell = useBrowserValue(isDesktopShell, notInShell);
  return (
    <span data-testid="app-version" className={className} title={title}>
      {shell ? 'Bureau ' : ''}
      {shortVersionText()}
    </span>
  );
}
