// The session area: the sign-in page for whoever is not signed in, and the public page that a
// printed document's QR code leads to.
import { lazy } from 'react';
import type { AreaManifest } from '../core/area';
import { LoginPage } from './LoginPage';

// The sign-in page is the first screen of most starts: it comes with the client, not on demand.
const VerifyPage = lazy(() => import('./VerifyPage').then((m) => ({ default: m.VerifyPage })));

export const sessionManifest: AreaManifest = {
  area: 'session',
  routes: [
    { path: '/login', open: 'signedOut', screen: LoginPage },
    { path: '/v/:token', open: 'public', screen: VerifyPage },
  ],
};
