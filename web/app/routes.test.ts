import { describe, expect, it, vi } from 'vitest';
import type { AreaRoute } from '../core/area';
import { STAFF_ROLES } from '../core/auth';
import { ALL_ROUTES, AREAS } from './areas';
import { buildMenu, menuCodesClosedTo, menuEntries } from './menus';
import { quickActionTable } from './quickActions';
import type { User } from '../core/records';
import { homeOf, preloadAhead, preloadOpening, publicPrefixes, routeOpening, routesFor, routesOf } from './routes';

const paths = (routes: AreaRoute[]) => routes.map((r) => r.path).sort();

describe('route table from the manifests', () => {
  it('gives each role its set: the agent one screen, the cashier four, the back office 61 routes', () => {
    expect(paths(routesOf('agent'))).toEqual(['/dispatch']);
    expect(paths(routesOf('cashier'))).toEqual(['/customers', '/customers/:id', '/pos', '/pos/history']);
    for (const role of ['manager', 'admin']) {
      const routes = routesOf(role);
      expect(routes).toHaveLength(61);
      // In any order: the areas' order in the table moves as screens arrive.
      expect(paths(routes.filter((r) => 'redirect' in r))).toEqual([
        '/distribution',
        '/distribution/customers',
        '/online',
        '/production',
        '/treasury',
      ]);
    }
    expect(routesOf('client')).toEqual([]);
    expect(ALL_ROUTES.filter((r) => r.open === 'signedOut').map((r) => r.path)).toEqual(['/login']);
    expect(publicPrefixes()).toEqual(['/v/']);
  });

  it('leaves out the routes of a module the company hides, so their paths fall back home', () => {
    const Screen = () => null;
    const routes: AreaRoute[] = [
      { path: '/paie', open: ['manager'], capability: 'payroll', screen: Screen },
      { path: '/autre', open: ['manager'], screen: Screen },
    ];
    const manager = (capabilities?: Record<string, boolean>) =>
      ({ id: '1', full_name: 'Awa Camara', phone: '+224600000000', role: 'manager', store_id: null, capabilities }) as User;
    expect(paths(routesFor(manager({ payroll: false }), routes))).toEqual(['/autre']);
    expect(paths(routesFor(manager({ payroll: true }), routes))).toEqual(['/autre', '/paie']);
    expect(paths(routesFor(manager(), routes))).toEqual(['/autre', '/paie']);
    const left = paths(routesFor(manager({ production: false, payroll: false })));
    expect(left.filter((p) => p.startsWith('/production') || p.startsWith('/payroll'))).toEqual([]);
    expect(left).toContain('/stock');
  });

  it('sends each role home on a path it may not open', () => {
    expect(['agent', 'cashier', 'manager', 'admin'].map(homeOf)).toEqual(['/dispatch', '/pos', '/', '/']);
    for (const role of STAFF_ROLES) expect(routesOf(role).some((r) => r.path === homeOf(role))).toBe(true);
  });

  it('declares a path once for any one audience, and redirects only to paths the same roles open', () => {
    for (const role of [...STAFF_ROLES, 'public', 'signedOut']) {
      const set = role === 'public' || role === 'signedOut' ? ALL_ROUTES.filter((r) => r.open === role) : routesOf(role);
      const all = set.map((r) => r.path);
      expect(new Set(all).size).toBe(all.length);
    }
    for (const route of ALL_ROUTES) {
      if (!('redirect' in route) || typeof route.open === 'string') continue;
      for (const role of route.open) expect(routesOf(role).map((r) => r.path)).toContain(route.redirect);
    }
    const areas = AREAS.map((a) => a.area);
    expect(new Set(areas).size).toBe(areas.length);
  });

  it('finds the screen a path opens, so it can start loading, and the home for a path the user has not', () => {
    const opened = (role: string, pathname: string) => routeOpening(pathname, routesOf(role), homeOf(role))?.path;
    expect(
      [
        ['cashier', '/pos'],
        ['cashier', '/'],
        ['cashier', '/stock'],
        ['cashier', '/customers/42'],
        ['manager', '/pos'],
        ['manager', '/'],
        ['manager', '/online'],
        ['manager', '/products/new'],
        ['manager', '/products/settings'],
        ['manager', '/products/12'],
        ['cashier', '/products/12'],
        ['agent', '/pos'],
      ].map(([role, pathname]) => [role, pathname, opened(role, pathname)]),
    ).toEqual([
      ['cashier', '/pos', '/pos'],
      ['cashier', '/', '/pos'],
      ['cashier', '/stock', '/pos'],
      ['cashier', '/customers/42', '/customers/:id'],
      ['manager', '/pos', '/pos'],
      ['manager', '/', '/'],
      ['manager', '/online', '/online'],
      ['manager', '/products/new', '/products/new'],
      ['manager', '/products/settings', '/products/settings'],
      ['manager', '/products/12', '/products/:id'],
      ['cashier', '/products/12', '/pos'],
      ['agent', '/pos', '/dispatch'],
    ]);
  });

  it('starts what a screen needs first once per user and screen, whichever of start-up and first render comes first', () => {
    const home = vi.fn();
    const other = vi.fn();
    // The agent's screens show without the frame, so nothing else is loaded here; its home is /dispatch.
    const routes = [
      { path: '/dispatch', open: ['agent'], screen: () => null, preload: home },
      { path: '/dispatch/:id', open: ['agent'], screen: () => null, preload: other },
    ] as AreaRoute[];
    const agent = { id: '7', role: 'agent' } as User;
    const steps: [User | null, string][] = [
      [agent, '/'], // the start-up, as soon as the user is known, on a path that opens the home
      [null, '/'], // the first render, still without the user
      [agent, '/'], // the render with the user
      [agent, '/dispatch'], // the redirect to the home
      [{ ...agent }, '/dispatch'], // the same account refreshed
      [agent, '/dispatch/4'],
      [agent, '/dispatch'],
    ];
    for (const [user, path] of steps) preloadOpening(user, path, routes);
    expect([home.mock.calls.length, other.mock.calls.length]).toEqual([2, 1]);
  });

  it("hands a screen's preload its path's parameters, and starts it again for another customer", () => {
    const file = vi.fn();
    const routes = [{ path: '/dispatch/:id', open: ['agent'], screen: () => null, preload: file }] as AreaRoute[];
    const agent = { id: '8', role: 'agent' } as User;
    for (const path of ['/dispatch/4', '/dispatch/4', '/dispatch/5']) preloadOpening(agent, path, routes);
    expect(file.mock.calls).toEqual([[{ id: '4' }], [{ id: '5' }]]);
  });

  it('before the user is known, starts only the screens that say their reads may go out ahead', () => {
    const ahead = vi.fn();
    const behind = vi.fn();
    const routes = [
      { path: '/login', open: 'signedOut', screen: () => null, preload: behind, preloadAhead: true },
      { path: '/customers/:id', open: ['cashier', 'admin'], screen: () => null, preload: ahead, preloadAhead: true },
      { path: '/stock', open: ['admin'], screen: () => null, preload: behind },
    ] as AreaRoute[];
    for (const path of ['/customers/12', '/stock', '/login', '/customers']) preloadAhead(path, routes);
    expect(ahead.mock.calls).toEqual([[{ id: '12' }]]);
    expect(behind).not.toHaveBeenCalled();
  });

  it('leads the menus only to paths their users may open', () => {
    expect(menuCodesClosedTo('cashier', 'cashier')).toEqual([]);
    expect(menuCodesClosedTo('backOffice', 'manager')).toEqual([]);
    expect(menuCodesClosedTo('backOffice', 'admin')).toEqual([]);
    expect(menuCodesClosedTo('backOffice', 'cashier')).toContain('td');
  });
});

describe('menu and quick-action assembly', () => {
  const route = (path: string, extra: Partial<AreaRoute>): AreaRoute =>
    ({ path, open: ['manager'], planned: 'XPage', ...extra }) as AreaRoute;
  const routes = [
    route('/a', { menu: [{ menu: 'backOffice', code: 'aa', label: 'A', icon: 'ri-a' }] }),
    route('/b', { menu: [{ menu: 'backOffice', code: 'bb', label: 'B' }] }),
  ];

  it('places the entries of the layout and refuses a missing, unplaced, doubled or icon-less entry', () => {
    const entries = menuEntries(routes, 'backOffice');
    expect(buildMenu(['aa', { group: 'g', code: 'gg', label: 'G', icon: 'ri-g', children: ['bb'] }], entries)).toEqual([
      { kind: 'link', code: 'aa', to: '/a', label: 'A', icon: 'ri-a' },
      { kind: 'group', key: 'g', code: 'gg', label: 'G', icon: 'ri-g', children: [{ code: 'bb', to: '/b', label: 'B' }] },
    ]);
    expect(() => buildMenu(['aa', { group: 'g', code: 'gg', label: 'G', icon: 'ri-g', children: ['bb', 'cc'] }], entries)).toThrow('Code de menu cc sans entrée');
    expect(() => buildMenu(['aa'], entries)).toThrow('Entrées de menu non placées : bb');
    expect(() => buildMenu(['aa', 'bb'], entries)).toThrow('Entrée de menu bb sans icône');
    expect(() => buildMenu(['aa'], [...entries, entries[0]])).toThrow('Code de menu aa déclaré deux fois');
  });

  it('takes a quick action\'s path and roles from its route, and refuses an action left out of the order', () => {
    const table = quickActionTable(ALL_ROUTES);
    expect(table.fixed.map((a) => [a.id, a.to, a.roles])).toEqual([
      ['sale', '/pos', ['cashier', 'manager', 'admin']],
      ['product', '/products/new', ['manager', 'admin']],
    ]);
    const extra = route('/x', { quickAction: { id: 'extra', label: 'X', icon: 'ri-x' } });
    expect(() => quickActionTable([...ALL_ROUTES, extra])).toThrow('Actions rapides non placées : extra');
    expect(() => quickActionTable(ALL_ROUTES.filter((r) => r.path !== '/expenses'))).toThrow('Action rapide expenses introuvable');
  });
});
