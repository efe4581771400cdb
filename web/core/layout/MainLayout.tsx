// The signed-in frame around every screen but the field agent's: top bar, side menu, page area and
// footer, with the quick actions floating over the page.
import { useCallback, useEffect, useMemo, type ComponentType, type ReactNode } from 'react';
import { Link, useLocation } from 'react-router-dom';
import { useAuthedBlobUrl } from '../api';
import { ALERT_ROLES, hasRole, useAuth } from '../auth';
import { PRODUCT } from '../brand';
import { ShortcutCodeContext } from '../components';
import { GlobalSearch } from '../GlobalSearch';
import { shortcutCodeOf, shortcutsOf, type MenuItem } from '../menus';
import { NotificationsBell } from '../notifications/NotificationsBell';
import { QuickActions, type QuickActionTable } from '../QuickActions';
import type { User } from '../records';
import { AppVersion } from './AppVersion';
import { useLayoutConfig } from './LayoutConfig';
import { SideMenu, closeSidebarOverlay } from './SideMenu';
import { UserMenu } from './UserMenu';

export const DEFAULT_DOCUMENT_TITLE = 'ZELKO - Back-office';

// What the frame shows that the areas provide, wired by web/app: the user's menu, the quick
// actions and the profile dialog of the user menu.
export interface FrameParts {
  menuOf: (user: User) => MenuItem[];
  quickActions: QuickActionTable;
  ProfileDialog: ComponentType<{ open: boolean; onClose: () => void }>;
  // The ticket printer's panel of « Réglages du poste », and its notices over the page.
  TicketPrinterPanel?: ComponentType;
  TicketNotices?: ComponentType;
  // The synchronisation indicators of the top bar, and the offline and update banners over the page.
  SyncIndicators?: ComponentType<{ canRetry: boolean }>;
  OfflineBanner?: ComponentType;
  UpdateBanner?: ComponentType;
}

export function MainLayout({ parts, children }: { parts: FrameParts; children: ReactNode }) {
  const { user } = useAuth();
  const { config, toggleTheme, toggleSidebarSize } = useLayoutConfig();
  const { pathname } = useLocation();
  const tenantName = user?.tenant_name || '';
  const logoUrl = useAuthedBlobUrl(user?.tenant_logo_url || null);

  useEffect(() => {
    document.title = tenantName ? `${tenantName} — ZELKO` : DEFAULT_DOCUMENT_TITLE;
  }, [tenantName]);
  // Signed out, the sign-in page no longer names the company.
  useEffect(() => () => void (document.title = DEFAULT_DOCUMENT_TITLE), []);

  useEffect(() => {
    closeSidebarOverlay();
  }, [pathname]);

  const menu = useMemo(() => (user ? parts.menuOf(user) : []), [parts, user]);
  const shortcuts = useMemo(() => shortcutsOf(menu, user), [menu, user]);
  const codeOf = useCallback((path: string) => shortcutCodeOf(shortcuts, path), [shortcuts]);

  if (!user) return null;

  return (
    <div id="layout-wrapper">
      <header id="page-topbar">
        <div className="layout-width">
          <div className="navbar-header">
            <div className="d-flex align-items-center">
              <Link to="/" className="navbar-brand-box-topbar me-2">
                <img src="/brand/logo/zelko-logo.svg" alt="ZELKO" height={28} />
              </Link>
              {tenantName && (
                <div
                  className="d-none d-md-flex align-items-center gap-2 ps-3 me-2 current-company"
                  title="Entreprise courante"
                  style={{ borderLeft: '1px solid var(--vz-border-color, var(--bs-border-color))' }}
                >
                  {logoUrl ? (
                    <img src={logoUrl} alt="" width={22} height={22} style={{ objectFit: 'contain' }} />
                  ) : (
                    <i className="ri-building-2-line" />
                  )}
                  <span className="fw-semibold">{tenantName}</span>
                </div>
              )}
              <button
                type="button"
                className="btn btn-sm px-3 fs-16 header-item vertical-menu-btn topnav-hamburger"
                aria-label="Menu"
                onClick={toggleSidebarSize}
              >
                <span className="hamburger-icon">
                  <span />
                  <span />
                  <span />
                </span>
              </button>
              <GlobalSearch />
            </div>
            <div className="d-flex align-items-center">
              <div className="ms-1 header-item d-none d-sm-flex">
                <button
                  type="button"
                  className="btn btn-icon btn-topbar btn-ghost-secondary rounded-circle"
                  aria-label="Theme"
                  onClick={toggleTheme}
                >
                  <i className={`bx ${config.theme === 'dark' ? 'bx-sun' : 'bx-moon'} fs-22`} />
                </button>
              </div>
              {parts.SyncIndicators && <parts.SyncIndicators canRetry={user.role === 'manager' || user.role === 'admin'} />}
              {hasRole(user.role, ALERT_ROLES) && <NotificationsBell />}
              <UserMenu user={user} ProfileDialog={parts.ProfileDialog} TicketPrinterPanel={parts.TicketPrinterPanel} />
            </div>
          </div>
        </div>
      </header>

      <SideMenu user={user} menu={menu} />
      <div className="vertical-overlay" onClick={closeSidebarOverlay} />

      <div className="main-content">
        <main className="page-content">
          <div className="container-fluid">
            {parts.OfflineBanner && <parts.OfflineBanner />}
            {parts.UpdateBanner && <parts.UpdateBanner />}
            <ShortcutCodeContext.Provider value={codeOf}>{children}</ShortcutCodeContext.Provider>
          </div>
        </main>
        <footer className="footer">
          <div className="container-fluid">
            <div className="row">
              <div className="col-sm-6">
                {new Date().getFullYear()} © {PRODUCT.name} · <AppVersion />
              </div>
              <div className="col-sm-6">
                <div className="text-sm-end d-none d-sm-block text-muted">{PRODUCT.tagline}</div>
              </div>
            </div>
          </div>
        </footer>
      </div>
      <QuickActions user={user} table={parts.quickActions} shortcuts={shortcuts} />
      {parts.TicketNotices && <parts.TicketNotices />}
    </div>
  );
}
