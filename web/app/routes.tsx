// The route table, built from the areas' routes: which path shows which screen, for whom, inside
// which frame. A path and who may open it are declared once, in the area that owns the screen.
import { Suspense, useEffect, type ReactNode } from 'react';
import { matchPath, Navigate, Route, Routes, useLocation } from 'react-router-dom';
import { opensFor, type AreaRoute } from '../core/area';
import { hasCapability, isStaffRole, useAuth } from '../core/auth';
import { applyFullSheet, WithFullSheet } from '../core/layout/fullSheet';
import { loadable } from '../core/loadable';
import type { User } from '../core/records';
import { startRestore } from '../session';
import { ALL_ROUTES } from './areas';
import { FramelessFrame } from './FramelessFrame';

// Where each role lands on a path it may not open; the back office (any other role) lands on "/".
export const HOME_OF: Readonly<Record<string, string>> = { agent: '/dispatch', cashier: '/pos' };
export const BACK_OFFICE_HOME = '/';
export const SIGNED_OUT_HOME = '/login';

// The field agent's screen shows without the frame.
const FRAMELESS_ROLES: readonly string[] = ['agent'];

// The frame comes on demand: the sign-in page, the first screen of most starts, does not parse it.
// It shows once the full style sheet applies, asked for beside its code.
const SignedInFrame = loadable(() =>
  Promise.all([import('./SignedInFrame'), applyFullSheet()]).then(([m]) => m.SignedInFrame),
);

export function homeOf(role: string): string {
  return HOME_OF[role] ?? BACK_OFFICE_HOME;
}

export function routesOf(role: string, routes: readonly AreaRoute[] = ALL_ROUTES): AreaRoute[] {
  return routes.filter((route) => opensFor(route.open, role));
}

// The user's routes, less those of the modules the company has hidden: their paths fall back home.
export function routesFor(user: User, routes: readonly AreaRoute[] = ALL_ROUTES): AreaRoute[] {
  return routesOf(user.role, routes).filter((route) => hasCapability(user, route.capability));
}

// The fixed start of a public path ("/v/" of "/v/:token"): such paths show their page whatever the
// session, and nothing when no route of theirs matches.
export function publicPrefixes(routes: readonly AreaRoute[] = ALL_ROUTES): string[] {
  return routes.filter((r) => r.open === 'public').map((r) => r.path.split(':')[0]);
}

export function PageSpinner() {
  return (
    <div className="d-flex justify-content-center py-5">
      <div className="spinner-border text-primary" role="status" />
    </div>
  );
}

function LoadingFrame({ children }: { children: ReactNode }) {
  return <Suspense fallback={<PageSpinner />}>{children}</Suspense>;
}

// Every redirect replaces the history entry, so Back never returns to the redirected path. A
// catch-all whose target is the path already shown (its screen not routed yet) shows nothing.
function Redirect({ to }: { to: string }) {
  const { pathname } = useLocation();
  if (pathname === to) return null;
  return <Navigate to={to} replace />;
}

// A planned route has no screen yet: it is left out, so its path falls to the catch-all.
function routeElements(routes: readonly AreaRoute[]): ReactNode[] {
  return routes.flatMap((route) => {
    if ('redirect' in route) return [<Route key={route.path} path={route.path} element={<Redirect to={route.redirect} />} />];
    if ('screen' in route) {
      const Screen = route.screen;
      return [<Route key={route.path} path={route.path} element={<Screen />} />];
    }
    return [];
  });
}

function routeSet(routes: readonly AreaRoute[], fallback?: string): ReactNode {
  return (
    <Routes>
      {routeElements(routes)}
      {fallback && <Route path="*" element={<Redirect to={fallback} />} />}
    </Routes>
  );
}

// The route a signed-in user's path opens: its own, or the home the catch-all sends them to.
export function routeOpening(pathname: string, routes: readonly AreaRoute[], home: string): AreaRoute | undefined {
  return routes.find((r) => matchPath(r.path, pathname)) ?? routes.find((r) => r.path === home);
}

// The frame and the screen a path opens start loading once per user and screen, with what the
// screen needs first: the start-up and the first render with the user may come in either order, a
// render without a user between them is no new opening, and neither is the redirect of a path to
// the home it opens.
let opened = '';
export function preloadOpening(user: User | null, pathname: string, routes: readonly AreaRoute[] = ALL_ROUTES): void {
  if (!user) return;
  const route = routeOpening(pathname, routesFor(user, routes), homeOf(user.role));
  // The path's own parameters: none when it fell back to the home.
  const params = (route && matchPath(route.path, pathname)?.params) || {};
  const key = [user.id, user.role, route?.path ?? pathname, JSON.stringify(params)].join('\n');
  if (key === opened) return;
  opened = key;
  if (!FRAMELESS_ROLES.includes(user.role)) void SignedInFrame.preload();
  if (route && 'screen' in route) route.preload?.(params);
}

// With a stored session, before its user is known: the reads of the path's screen that may go out
// beside the call that asks who the user is.
export function preloadAhead(pathname: string, routes: readonly AreaRoute[] = ALL_ROUTES): void {
  for (const route of routes) {
    if (!('screen' in route) || !route.preloadAhead || !Array.isArray(route.open)) continue;
    const match = matchPath(route.path, pathname);
    if (!match) continue;
    route.preload?.(match.params);
    return;
  }
}

// At start, that is as soon as the stored session's user is known, before the first screen renders.
export function startOpening(): void {
  const restore = startRestore();
  if (restore) preloadAhead(window.location.pathname);
  restore?.then(
    (user) => {
      if (isStaffRole(user?.role)) preloadOpening(user, window.location.pathname);
    },
    () => undefined,
  );
}

export function AppRoutes() {
  const { user, loading } = useAuth();
  const { pathname } = useLocation();

  // Once the user is known, the screen of the path starts loading beside the frame.
  const userId = user?.id;
  const role = user?.role;
  useEffect(() => {
    preloadOpening(user, pathname);
    // A refresh of the same account gives a new user object: that is no new opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [userId, role, pathname]);

  // The sign-in page is drawn with the page's first, cut style sheet; every other screen waits for the full one.
  if (publicPrefixes().some((prefix) => pathname.startsWith(prefix))) {
    return (
      <LoadingFrame>
        <WithFullSheet>{routeSet(ALL_ROUTES.filter((r) => r.open === 'public'))}</WithFullSheet>
      </LoadingFrame>
    );
  }
  if (loading) return <div className="center muted">Chargement...</div>;
  if (!user) {
    return <LoadingFrame>{routeSet(ALL_ROUTES.filter((r) => r.open === 'signedOut'), SIGNED_OUT_HOME)}</LoadingFrame>;
  }
  const routes = <LoadingFrame>{routeSet(routesFor(user), homeOf(user.role))}</LoadingFrame>;
  return (
    <Suspense fallback={<PageSpinner />}>
      {FRAMELESS_ROLES.includes(user.role) ? (
        <WithFullSheet>
          <FramelessFrame>{routes}</FramelessFrame>
        </WithFullSheet>
      ) : (
        <SignedInFrame>{routes}</SignedInFrame>
      )}
    </Suspense>
  );
}
