// The two side menus, assembled from the entries that the areas' routes declare. This file fixes
// only the order, the headings and the groups (a group gathers entries of several areas); each
// entry's path, label and code come from its route.
import { opensFor, type AreaRoute, type MenuName, type MenuPlacement } from '../core/area';
import {
  filterMenu,
  flattenMenu,
  isMenuEntryVisible,
  isPathInGroup,
  shortcutCodeOf,
  shortcutsOf,
  type MenuChild,
  type MenuGroup,
  type MenuItem,
  type MenuLink,
  type ShortcutEntry,
} from '../core/menus';
import type { User } from '../core/records';
import { ALL_ROUTES } from './areas';

export { filterMenu, flattenMenu, isMenuEntryVisible, isPathInGroup, shortcutCodeOf };

type LayoutItem =
  | string
  | { title: string }
  | { group: string; code: string; label: string; icon: string; children: string[] };

const CASHIER_LAYOUT: LayoutItem[] = [{ title: 'Ventes' }, 'ca', 'hi', 'cl'];

const BACK_OFFICE_LAYOUT: LayoutItem[] = [
  'td',
  'rp',
  { title: 'Commerce' },
  { group: 'products', code: 'pr', label: 'Produits', icon: 'ri-box-3-line', children: ['pl', 'pc', 'vh'] },
  {
    group: 'sales',
    code: 've',
    label: 'Ventes',
    icon: 'ri-cash-line',
    children: ['nv', 'ca', 'fa', 'cg', 'li', 'en', 'hi', 'co', 'tn'],
  },
  'cl',
  'pm',
  'fi',
  { title: 'Operations' },
  { group: 'production', code: 'pd', label: 'Production', icon: 'ri-settings-4-line', children: ['of', 'lo', 'nm', 'pa', 'vc'] },
  { group: 'stock', code: 'st', label: 'Stock', icon: 'ri-stack-line', children: ['sn', 'sm'] },
  { group: 'suppliers', code: 'fo', label: 'Fournisseurs', icon: 'ri-shopping-bag-3-line', children: ['fl', 'bc', 'rg', 'pv'] },
  { title: 'Finances' },
  { group: 'treasury', code: 'tr', label: 'Trésorerie', icon: 'ri-wallet-3-line', children: ['tc', 'gl', 'ti'] },
  { group: 'fx', code: 'bd', label: 'Bureau de change', icon: 'ri-exchange-dollar-line', children: ['oc', 'dt', 'tx'] },
  'dp',
  'cm',
  'pi',
  'rh',
  { title: 'Paramètres' },
  { group: 'settings', code: 'pt', label: 'Paramètres', icon: 'ri-settings-3-line', children: ['ep', 'im', 'us', 'wa', 'ma'] },
];

export interface PlacedEntry extends MenuPlacement {
  to: string;
  route: AreaRoute;
}

export function menuEntries(routes: readonly AreaRoute[], menu: MenuName): PlacedEntry[] {
  return routes.flatMap((route) =>
    (route.menu ?? []).filter((p) => p.menu === menu).map((p) => ({ ...p, to: route.path, route })),
  );
}

// Only the options an entry sets: the menus compare and show entries as they are declared.
function withoutEmpty<T extends object>(value: T): T {
  return Object.fromEntries(Object.entries(value).filter(([, v]) => v !== undefined)) as T;
}

function child(entry: PlacedEntry): MenuChild {
  const { code, to, label, end, hint, permission, desktopHidden } = entry;
  return withoutEmpty({ code, to, label, end, hint, permission, capability: entry.route.capability, desktopHidden });
}

function link(entry: PlacedEntry): MenuLink {
  if (!entry.icon) throw new Error(`Entrée de menu ${entry.code} sans icône`);
  const { code, to, label, icon, end, permission, desktopHidden } = entry;
  const capability = entry.route.capability;
  return withoutEmpty({ kind: 'link', code, to, label, icon, end, permission, capability, desktopHidden });
}

// Every code of the layout must name exactly one entry, and every entry must be placed: a typo on
// either side fails here, at start, rather than leaving an entry out of the menu.
export function buildMenu(layout: LayoutItem[], entries: PlacedEntry[]): MenuItem[] {
  const byCode = new Map<string, PlacedEntry>();
  for (const entry of entries) {
    if (byCode.has(entry.code)) throw new Error(`Code de menu ${entry.code} déclaré deux fois`);
    byCode.set(entry.code, entry);
  }
  const placed = new Set<string>();
  const take = (code: string): PlacedEntry => {
    const entry = byCode.get(code);
    if (!entry) throw new Error(`Code de menu ${code} sans entrée`);
    placed.add(code);
    return entry;
  };
  const menu = layout.map((item): MenuItem => {
    if (typeof item === 'string') return link(take(item));
    if ('title' in item) return { kind: 'title', label: item.title };
    const group: MenuGroup = {
      kind: 'group',
      key: item.group,
      code: item.code,
      label: item.label,
      icon: item.icon,
      children: item.children.map((code) => child(take(code))),
    };
    return group;
  });
  const left = entries.filter((e) => !placed.has(e.code)).map((e) => e.code);
  if (left.length > 0) throw new Error(`Entrées de menu non placées : ${left.join(', ')}`);
  return menu;
}

export const cashierMenu: MenuItem[] = buildMenu(CASHIER_LAYOUT, menuEntries(ALL_ROUTES, 'cashier'));
export const backOfficeMenu: MenuItem[] = buildMenu(BACK_OFFICE_LAYOUT, menuEntries(ALL_ROUTES, 'backOffice'));

export function menuOf(user: User | null): MenuItem[] {
  return user?.role === 'cashier' ? cashierMenu : backOfficeMenu;
}

export function userShortcuts(user: User | null): ShortcutEntry[] {
  return shortcutsOf(menuOf(user), user);
}

// The codes of a menu whose path the role may not open (none, for the role the menu is for).
export function menuCodesClosedTo(menu: MenuName, role: string, routes: readonly AreaRoute[] = ALL_ROUTES): string[] {
  return menuEntries(routes, menu)
    .filter((entry) => !opensFor(entry.route.open, role))
    .map((entry) => entry.code);
}
