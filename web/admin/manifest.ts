// Administration: stores, the company profile, the users, WhatsApp and the data import.
import { lazy } from 'react';
import type { AreaManifest, MenuPlacement } from '../core/area';
import { BACK_OFFICE_ROLES as BACK_OFFICE } from '../core/auth';
import { usersRoute } from './users/route';

const StoresListPage = lazy(() => import('./StoresListPage').then((m) => ({ default: m.StoresListPage })));
const CompanyProfilePage = lazy(() => import('./CompanyProfilePage').then((m) => ({ default: m.CompanyProfilePage })));
const DataImportPage = lazy(() => import('./DataImportPage').then((m) => ({ default: m.DataImportPage })));
const WhatsAppPage = lazy(() => import('./WhatsAppPage').then((m) => ({ default: m.WhatsAppPage })));

// The settings group of the back-office menu: its entries carry no icon.
function settings(code: string, label: string, more: Partial<MenuPlacement> = {}): MenuPlacement {
  return { menu: 'backOffice', code, label, ...more };
}

export const adminManifest: AreaManifest = {
  area: 'admin',
  routes: [
    { path: '/stores', open: BACK_OFFICE, screen: StoresListPage, menu: [settings('ma', 'Magasins')] },
    {
      path: '/whatsapp',
      open: BACK_OFFICE,
      screen: WhatsAppPage,
      menu: [settings('wa', 'WhatsApp', { permission: 'settings.manage' })],
    },
    usersRoute,
    {
      path: '/company',
      open: BACK_OFFICE,
      screen: CompanyProfilePage,
      menu: [settings('ep', 'Profil entreprise', { end: true, permission: 'settings.manage' })],
    },
    {
      path: '/settings/import',
      open: BACK_OFFICE,
      screen: DataImportPage,
      menu: [settings('im', 'Import de données', { permission: 'settings.manage' })],
    },
  ],
};
