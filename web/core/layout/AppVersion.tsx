// The version texts of the build, shown in the footer, the user menu and the About dialog.
import { useEffect, useState } from 'react';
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
// (30-70 ms here): the sign-in page would pay it before its first paint. The tooltip, only read on
// hover, gets its text in the task after the first frame.
function useTextAfterFirstFrame(make: () => string): string | undefined {
  const [text, setText] = useState<string>();
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setText(make()));
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [make]);
  return text;
}

export function AppVersion({ className = '' }: { className?: string }) {
  const title = useTextAfterFirstFrame(longVersionText);
  return (
    <span data-testid="app-version" className={className} title={title}>
      {isDesktopShell() ? 'Bureau ' : ''}
      {shortVersionText()}
    </span>
  );
}
