// Finance: the history takeover.
import { lazy } from 'react';
import type { AreaManifest } from '../core/area';
import { BACK_OFFICE_ROLES as BACK_OFFICE } from '../core/auth';

const ReprisePage = lazy(() => import('./reprise/ReprisePage').then((m) => ({ default: m.ReprisePage })));

export const financeManifest: AreaManifest = {
  area: 'finance',
  routes: [
    {
      path: '/reprise',
      open: BACK_OFFICE,
      screen: ReprisePage,
      menu: [{ menu: 'backOffice', code: 'rh', label: "Reprise d'historique", icon: 'ri-history-line', permission: 'settings.manage' }],
    },
  ],
};
