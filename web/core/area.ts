// The shape every area folder exports (its manifest): the routes it owns with their screens and who
// may open them, the menu entries and quick actions that lead there. web/app builds the route
// table, the side menus and the quick-action panel from these; an area never edits them.
import type { ComponentType } from 'react';
import type { StaffRole } from './auth/roles';

// Who may open a route: anyone (the public pages, shown without the frame), only somebody not
// signed in (the sign-in page), or the signed-in staff of these roles.
export type Audience = 'public' | 'signedOut' | readonly StaffRole[];

// Which side menu an entry belongs to; the order and the groups are web/app's (app/menus.ts).
export type MenuName = 'cashier' | 'backOffice';

export interface MenuPlacement {
  menu: MenuName;
  code: string;
  label: string;
  // Top-level links carry an icon; entries inside a group have none.
  icon?: string;
  end?: boolean;
  hint?: string;
  permission?: string;
  desktopHidden?: boolean;
}

export interface QuickActionEntry {
  id: string;
  label: string;
  icon: string;
  // Fixed actions are always offered; the others are picked by the device's users.
  fixed?: boolean;
}

interface RouteBase {
  path: string;
  open: Audience;
  // The module of the company's settings the route belongs to: hidden, with its menu entries,
  // while the session's capabilities mark that module false.
  capability?: string;
  menu?: readonly MenuPlacement[];
  quickAction?: QuickActionEntry;
}

export type RouteParams = Readonly<Record<string, string | undefined>>;

// `screen` is the component itself: `lazy(() => import(...))` for a screen loaded on first use,
// `loadable(...)` for one whose code its `preload` asks for ahead.
export interface ScreenRoute extends RouteBase {
  screen: ComponentType;
  // Starts what the screen needs first (its code, its first lists) once a signed-in user is on its
  // path, so that it loads beside the frame instead of after it; handed the path's parameters.
  preload?: (params?: RouteParams) => void;
  // Its preload may also run with a stored session before the user is known (beside the call that
  // asks who they are): it reads nothing that depends on the user, and the server refuses its reads
  // to one who may not open the screen.
  preloadAhead?: boolean;
}

export interface RedirectRoute extends RouteBase {
  redirect: string;
}

// A path that is already reserved, and linked from the menus, for a screen that does not exist
// yet: it falls through to the catch-all until its area gives it a screen.
export interface PlannedRoute extends RouteBase {
  planned: string;
}

export type AreaRoute = ScreenRoute | RedirectRoute | PlannedRoute;

export interface AreaManifest {
  area: string;
  routes: readonly AreaRoute[];
}

export function opensFor(open: Audience, role: string): boolean {
  return typeof open !== 'string' && (open as readonly string[]).includes(role);
}
