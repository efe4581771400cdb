import { afterEach, describe, expect, it } from 'vitest';
import {
  backOfficeMenu,
  cashierMenu,
  filterMenu,
  flattenMenu,
  isPathInGroup,
  shortcutCodeOf,
  userShortcuts,
} from './menus';
import type { MenuGroup, MenuItem } from '../core/menus';
import type { User } from '../core/records';

function user(role: string, permissions: string[] = []): User {
  return { id: '1', full_name: 'Awa Camara', phone: '+224600000000', role, permissions } as unknown as User;
}

function inShell(on: boolean) {
  const w = window as unknown as Record<string, unknown>;
  if (on) w.__ZELKO_BRIDGE__ = { invoke: () => Promise.resolve(null) };
  else delete w.__ZELKO_BRIDGE__;
}

afterEach(() => inShell(false));

const codes = (u: User) => userShortcuts(u).map((e) => e.code);

describe('menus', () => {
  it('give the cashier the register, the history and the customers only', () => {
    expect(userShortcuts(user('cashier'))).toEqual([
      { code: 'ca', label: 'Caisse', to: '/pos', group: false },
      { code: 'hi', label: 'Historique des ventes', to: '/pos/history', group: false },
      { code: 'cl', label: 'Clients', to: '/customers', group: false },
    ]);
  });

  it('carry codes of two lower-case letters, unique within each menu', () => {
    for (const menu of [cashierMenu, backOfficeMenu]) {
      const all = flattenMenu(menu).map((e) => e.code);
      expect(new Set(all).size).toBe(all.length);
      for (const code of all) expect(code).toMatch(/^[a-z]{2}$/);
    }
    expect(flattenMenu(backOfficeMenu)).toHaveLength(51);
  });

  it.each([
    ['manager without permissions', user('manager'), { ep: false, us: false }],
    ['manager with settings.manage', user('manager', ['settings.manage']), { ep: true, us: false }],
    ['admin without any permission listed', user('admin'), { ep: true, us: true }],
  ])('show the permission-bound settings to a %s accordingly', (_, u, expected) => {
    const c = codes(u);
    expect(c.includes('ep')).toBe(expected.ep);
    expect(c.includes('us')).toBe(expected.us);
    // The data import and WhatsApp change the company's data and settings: the same right.
    expect(c.includes('im')).toBe(expected.ep);
    expect(c.includes('wa')).toBe(expected.ep);
  });

  it('leave out the entries of a module the company hides, and its group once nothing is left', () => {
    const withModules = (capabilities: Record<string, boolean>) => ({ ...user('admin'), capabilities }) as User;
    const c = codes(withModules({ production: false, payroll: false, loyalty: true }));
    for (const code of ['pd', 'of', 'lo', 'nm', 'pa', 'vc', 'pi']) expect(c).not.toContain(code);
    expect(c).toEqual(expect.arrayContaining(['fi', 'st', 'sn']));
    // A session without module states (an older server) keeps every entry.
    expect(codes(user('admin'))).toEqual(expect.arrayContaining(['pd', 'of', 'pi', 'fi', 'vh', 'cg']));
  });

  it('hide "Nouvelle vente" inside the desktop shell, so "ve" leads to the register', () => {
    const ve = () => userShortcuts(user('manager')).find((e) => e.code === 've');
    expect(ve()).toEqual({ code: 've', label: 'Ventes', to: '/sales/new', group: true });
    inShell(true);
    expect(ve()?.to).toBe('/pos');
    expect(codes(user('manager'))).not.toContain('nv');
  });

  it('drop empty groups and the headings left with nothing under them', () => {
    const menu: MenuItem[] = [
      { kind: 'title', label: 'A' },
      { kind: 'group', key: 'g', code: 'gg', label: 'G', icon: '', children: [{ code: 'xx', to: '/x', label: 'X', permission: 'x.manage' }] },
      { kind: 'title', label: 'B' },
      { kind: 'link', code: 'ln', to: '/l', label: 'L', icon: '' },
      { kind: 'title', label: 'C' },
      { kind: 'group', key: 'h', code: 'hh', label: 'H', icon: '', desktopHidden: true, children: [{ code: 'yy', to: '/y', label: 'Y' }] },
    ];
    expect(filterMenu(menu, user('manager')).map((i) => i.kind + ':' + ('label' in i ? i.label : ''))).toEqual([
      'title:B',
      'link:L',
      'title:C',
      'group:H',
    ]);
    inShell(true);
    expect(filterMenu(menu, user('manager')).map((i) => i.label)).toEqual(['B', 'L']);
    expect(filterMenu(menu, user('admin')).map((i) => i.label)).toEqual(['A', 'G', 'B', 'L']);
  });

  it('name a code only for the exact path of a link or child', () => {
    const entries = userShortcuts(user('manager'));
    expect(shortcutCodeOf(entries, '/pos')).toBe('ca');
    expect(shortcutCodeOf(entries, '/products')).toBe('pl');
    expect(shortcutCodeOf(entries, '/products/new')).toBeUndefined();
    expect(shortcutCodeOf(entries, '/')).toBe('td');
  });
});

describe('isPathInGroup', () => {
  const group = (key: string) => backOfficeMenu.find((i): i is MenuGroup => i.kind === 'group' && i.key === key)!;
  it.each([
    ['products', '/products', true],
    ['products', '/products/12', false],
    ['products', '/products/settings', true],
    ['production', '/production/boms', true],
    ['production', '/production/boms/7/edit', false],
    ['production', '/production/plan', true],
    ['production', '/production/batches/3', true],
    ['stock', '/stock/movements', true],
    ['stock', '/stocks', false],
    ['fx', '/fx/tiers', true],
    ['sales', '/pos/history', true],
    ['sales', '/pos/other', false],
  ])('group %s holds %s: %s', (key, path, expected) => {
    expect(isPathInGroup(group(key), path)).toBe(expected);
  });
});
