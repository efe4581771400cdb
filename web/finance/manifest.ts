// Finance: the treasury accounts and ledger, the third parties and their pages, the expenses and the
// commissions, for the back office, the currency desk and the history takeover. Every menu entry asks
// for the treasury right but the takeover's, which asks for the settings right.
import { lazy } from 'react';
import type { AreaManifest, MenuPlacement } from '../core/area';
import { BACK_OFFICE_ROLES as BACK_OFFICE } from '../core/auth';

const TreasuryAccountsPage = lazy(() => import('./TreasuryAccountsPage').then((m) => ({ default: m.TreasuryAccountsPage })));
const TreasuryLedgerPage = lazy(() => import('./TreasuryLedgerPage').then((m) => ({ default: m.TreasuryLedgerPage })));
const TreasuryThirdPartiesPage = lazy(() => import('./TreasuryThirdPartiesPage').then((m) => ({ default: m.TreasuryThirdPartiesPage })));
const ThirdPartyDetailPage = lazy(() => import('./ThirdPartyDetailPage').then((m) => ({ default: m.ThirdPartyDetailPage })));
const ExpensesPage = lazy(() => import('./ExpensesPage').then((m) => ({ default: m.ExpensesPage })));
const FxDeskPage = lazy(() => import('./FxDeskPage').then((m) => ({ default: m.FxDeskPage })));
const FxPartiesPage = lazy(() => import('./FxPartiesPage').then((m) => ({ default: m.FxPartiesPage })));
const ReprisePage = lazy(() => import('./reprise/ReprisePage').then((m) => ({ default: m.ReprisePage })));
const CommissionsPage = lazy(() => import('./CommissionsPage').then((m) => ({ default: m.CommissionsPage })));

function entry(code: string, label: string, more: Partial<MenuPlacement> = {}): MenuPlacement[] {
  return [{ menu: 'backOffice', code, label, permission: 'treasury.manage', ...more }];
}

export const financeManifest: AreaManifest = {
  area: 'finance',
  routes: [
    { path: '/treasury', open: BACK_OFFICE, redirect: '/treasury/accounts' },
    { path: '/treasury/accounts', open: BACK_OFFICE, screen: TreasuryAccountsPage, menu: entry('tc', 'Comptes', { end: true }) },
    { path: '/treasury/ledger', open: BACK_OFFICE, screen: TreasuryLedgerPage, menu: entry('gl', 'Grand livre') },
    {
      path: '/treasury/third-parties',
      open: BACK_OFFICE,
      screen: TreasuryThirdPartiesPage,
      menu: entry('ti', 'Tiers (agents, cambistes)'),
    },
    { path: '/treasury/third-parties/:thirdPartyId', open: BACK_OFFICE, screen: ThirdPartyDetailPage },
    { path: '/fx', open: BACK_OFFICE, screen: FxDeskPage, menu: entry('oc', 'Opérations de change', { end: true }) },
    { path: '/fx/tiers', open: BACK_OFFICE, screen: FxPartiesPage, menu: entry('dt', 'Tiers en devise') },
    {
      path: '/expenses',
      open: BACK_OFFICE,
      screen: ExpensesPage,
      menu: entry('dp', 'Dépenses', { icon: 'ri-bank-card-line' }),
      quickAction: { id: 'expenses', label: 'Dépenses', icon: 'ri-bank-card-line' },
    },
    {
      path: '/reprise',
      open: BACK_OFFICE,
      screen: ReprisePage,
      menu: [{ menu: 'backOffice', code: 'rh', label: "Reprise d'historique", icon: 'ri-history-line', permission: 'settings.manage' }],
    },
    { path: '/commissions', open: BACK_OFFICE, screen: CommissionsPage, menu: entry('cm', 'Commissions', { icon: 'ri-hand-coin-line' }) },
  ],
};
