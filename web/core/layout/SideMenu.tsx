// The side menu: the user's filtered menu in a scroll area, groups opening on the current path.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { NavLink, useLocation } from 'react-router-dom';
import SimpleBar from 'simplebar-react';
import { afterNextPaint } from '../idle';
import { filterMenu, isPathInGroup, type MenuGroup, type MenuItem } from '../menus';
import type { User } from '../records';
import { SIDEBAR_OVERLAY_CLASS } from './LayoutConfig';

function groupsHolding(menu: MenuItem[], path: string): string[] {
  return menu.filter((item): item is MenuGroup => item.kind === 'group' && isPathInGroup(item, path)).map((g) => g.key);
}

// The scroll bar measures the whole page when it starts (a forced layout of the frame): it starts
// once the frame and the page's first content are drawn, not in the commit that draws them. Until
// then the menu scrolls as a plain block of the same place and size.
function useDrawnOnce(): boolean {
  const [drawn, setDrawn] = useState(false);
  useEffect(() => afterNextPaint(() => setDrawn(true)), []);
  return drawn;
}

export function closeSidebarOverlay(): void {
  document.body.classList.remove(SIDEBAR_OVERLAY_CLASS);
}

export function SideMenu({ user, menu: fullMenu }: { user: User; menu: MenuItem[] }) {
  const { pathname } = useLocation();
  const menu = useMemo(() => filterMenu(fullMenu, user), [fullMenu, user]);
  const [openGroups, setOpenGroups] = useState<Set<string>>(() => new Set(groupsHolding(menu, pathname)));

  // Navigation opens the group of the new path; it never closes one.
  useEffect(() => {
    const holding = groupsHolding(menu, pathname);
    if (holding.length === 0) return;
    setOpenGroups((current) => (holding.every((k) => current.has(k)) ? current : new Set([...current, ...holding])));
  }, [menu, pathname]);

  const drawn = useDrawnOnce();

  const toggleGroup = (key: string) =>
    setOpenGroups((current) => {
      const next = new Set(current);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  return (
    <div className="app-menu navbar-menu">
      <div className="navbar-brand-box">
        <NavLink to="/" className="logo logo-dark">
          <img src="/brand/logo/zelko-logo-blanc.svg" alt="ZELKO" height={28} />
        </NavLink>
        <NavLink to="/" className="logo logo-light">
          <img src="/brand/logo/zelko-logo-blanc.svg" alt="ZELKO" height={28} />
        </NavLink>
      </div>
      <MenuScroll drawn={drawn}>
        <div className="container-fluid">
          <ul className="navbar-nav" id="navbar-nav" data-testid="side-menu">
            {menu.map((item, i) => {
              if (item.kind === 'title') {
                return (
                  <li key={`title-${i}`} className="menu-title">
                    <span>{item.label}</span>
                  </li>
                );
              }
              if (item.kind === 'link') {
                return (
                  <li key={item.to} className="nav-item">
                    <NavLink to={item.to} end={item.end} className="nav-link menu-link" onClick={closeSidebarOverlay}>
                      <i className={item.icon} />
                      <span className="menu-label">{item.label}</span>
                      <span className="shortcut-code">{item.code}</span>
                    </NavLink>
                  </li>
                );
              }
              const open = openGroups.has(item.key);
              return (
                <li key={item.key} className="nav-item">
                  <a
                    href={`#sidebar-${item.key}`}
                    className={`nav-link menu-link menu-group${open ? '' : ' collapsed'}`}
                    aria-expanded={open}
                    onClick={(e) => {
                      e.preventDefault();
                      toggleGroup(item.key);
                    }}
                  >
                    <i className={item.icon} />
                    <span className="menu-label">{item.label}</span>
                    <span className="shortcut-code">{item.code}</span>
                  </a>
                  {open && (
                    <div className="collapse menu-dropdown show" id={`sidebar-${item.key}`}>
                      <ul className="nav nav-sm flex-column">
                        {item.children.map((child) => (
                          <li key={child.to} className="nav-item">
                            <NavLink
                              to={child.to}
                              end={child.end}
                              className="nav-link"
                              title={child.hint}
                              onClick={closeSidebarOverlay}
                            >
                              <span className="menu-label">{child.label}</span>
                              <span className="shortcut-code">{child.code}</span>
                            </NavLink>
                          </li>
                        ))}
                      </ul>
                    </div>
                  )}
                </li>
              );
            })}
          </ul>
        </div>
      </MenuScroll>
    </div>
  );
}

const MENU_HEIGHT = { height: 'calc(100vh - 70px)' };

function MenuScroll({ drawn, children }: { drawn: boolean; children: ReactNode }) {
  if (!drawn) {
    return (
      <div id="scrollbar" style={{ ...MENU_HEIGHT, overflowY: 'auto' }}>
        {children}
      </div>
    );
  }
  return (
    <SimpleBar id="scrollbar" style={MENU_HEIGHT}>
      {children}
    </SimpleBar>
  );
}
