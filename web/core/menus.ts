// The shape of the side menus and the two-letter codes that every entry carries, and how a menu is
// filtered for a user. The menus themselves are built by web/app from the areas' manifests.
import { hasCapability, hasPermission } from './auth/session';
import { isDesktopShell } from './desktop';
import type { User } from './records';

export interface MenuTitle {
  kind: 'title';
  label: string;
}

export interface MenuLink {
  kind: 'link';
  code: string;
  to: string;
  label: string;
  icon: string;
  end?: boolean;
  permission?: string;
  capability?: string;
  desktopHidden?: boolean;
}

export interface MenuChild {
  code: string;
  to: string;
  label: string;
  end?: boolean;
  hint?: string;
  permission?: string;
  capability?: string;
  desktopHidden?: boolean;
}

export interface MenuGroup {
  kind: 'group';
  key: string;
  code: string;
  label: string;
  icon: string;
  children: MenuChild[];
  desktopHidden?: boolean;
}

export type MenuItem = MenuTitle | MenuLink | MenuGroup;

export interface ShortcutEntry {
  code: string;
  label: string;
  to: string;
  group: boolean;
}

type Visibility = Pick<MenuLink, 'permission' | 'capability' | 'desktopHidden'>;

export function isMenuEntryVisible(user: User | null, entry: Visibility): boolean {
  if (entry.desktopHidden && isDesktopShell()) return false;
  if (entry.permission && !hasPermission(user, entry.permission)) return false;
  return hasCapability(user, entry.capability);
}

export function filterMenu(menu: MenuItem[], user: User | null): MenuItem[] {
  const kept: MenuItem[] = [];
  for (const item of menu) {
    if (item.kind === 'title') {
      kept.push(item);
    } else if (item.kind === 'link') {
      if (isMenuEntryVisible(user, item)) kept.push(item);
    } else {
      if (item.desktopHidden && isDesktopShell()) continue;
      const children = item.children.filter((child) => isMenuEntryVisible(user, child));
      if (children.length > 0) kept.push({ ...item, children });
    }
  }
  // A heading with nothing under it is dropped.
  return kept.filter((item, i) => item.kind !== 'title' || (i + 1 < kept.length && kept[i + 1].kind !== 'title'));
}

export function flattenMenu(menu: MenuItem[]): ShortcutEntry[] {
  const entries: ShortcutEntry[] = [];
  for (const item of menu) {
    if (item.kind === 'link') {
      entries.push({ code: item.code, label: item.label, to: item.to, group: false });
    } else if (item.kind === 'group') {
      if (item.children.length === 0) continue;
      entries.push({ code: item.code, label: item.label, to: item.children[0].to, group: true });
      for (const child of item.children) entries.push({ code: child.code, label: child.label, to: child.to, group: false });
    }
  }
  return entries;
}

export function shortcutCodeOf(entries: ShortcutEntry[], path: string): string | undefined {
  return entries.find((entry) => !entry.group && entry.to === path)?.code;
}

// The codes a user may type: the user's menu, filtered, then flattened.
export function shortcutsOf(menu: MenuItem[], user: User | null): ShortcutEntry[] {
  return flattenMenu(filterMenu(menu, user));
}

// A child with `end` holds only its own path; another holds its path and everything below it.
export function isPathInGroup(group: MenuGroup, path: string): boolean {
  return group.children.some((child) =>
    child.end ? path === child.to : path === child.to || path.startsWith(child.to + '/'),
  );
}
