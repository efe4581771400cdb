// The users screen's place in the administration area: its path, who opens it, its menu entry.
import { lazy } from 'react';
import type { ScreenRoute } from '../../core/area';
import { BACK_OFFICE_ROLES } from '../../core/auth';

const UsersPage = lazy(() => import('./UsersPage').then((m) => ({ default: m.UsersPage })));

export const usersRoute: ScreenRoute = {
  path: '/users',
  open: BACK_OFFICE_ROLES,
  screen: UsersPage,
  menu: [{ menu: 'backOffice', code: 'us', label: 'Utilisateurs', permission: 'users.manage' }],
};
