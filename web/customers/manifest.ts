// Customers: the list and the customer's file, open at the counter and in the back office; the
// invoicing page, the dashboard, the reports and the loyalty list of the back office.
import { lazy } from 'react';
import type { AreaManifest, AreaRoute, MenuPlacement } from '../core/area';
import { BACK_OFFICE_ROLES as BACK_OFFICE, COUNTER_ROLES as COUNTER } from '../core/auth';
import { loadable } from '../core/loadable';
import { startCustomerFile, startCustomersList, startDashboard } from './early';

const CustomersListPage = loadable(() => import('./CustomersListPage').then((m) => m.CustomersListPage));
const InvoicingPage = lazy(() => import('./InvoicingPage').then((m) => ({ default: m.InvoicingPage })));
const CustomerDetailPage = loadable(() => import('./CustomerDetailPage').then((m) => m.CustomerDetailPage));
// Both bring the chart module, and with it the charting library, which the start never loads.
const DashboardPage = loadable(() => import('./DashboardPage').then((m) => m.DashboardPage));
const ReportsPage = lazy(() => import('./ReportsPage').then((m) => ({ default: m.ReportsPage })));
const LoyaltyPage = lazy(() => import('./LoyaltyPage').then((m) => ({ default: m.LoyaltyPage })));

function backOffice(code: string, label: string, more: Partial<MenuPlacement> = {}): MenuPlacement {
  return { menu: 'backOffice', code, label, ...more };
}

function cashier(code: string, label: string, more: Partial<MenuPlacement> = {}): MenuPlacement {
  return { menu: 'cashier', code, label, ...more };
}

// Routes of a module of the company's settings: hidden while the module is off.
function inModule(capability: string, routes: readonly AreaRoute[]): AreaRoute[] {
  return routes.map((route) => ({ ...route, capability }));
}

export const customersManifest: AreaManifest = {
  area: 'customers',
  routes: [
    {
      path: '/',
      open: BACK_OFFICE,
      screen: DashboardPage,
      // Its two replies and its code (the charting library's with it) come beside the frame.
      preload: () => {
        startDashboard();
        void DashboardPage.preload();
      },
      menu: [backOffice('td', 'Tableau de bord', { icon: 'ri-dashboard-2-line', end: true })],
      quickAction: { id: 'dashboard', label: 'Tableau de bord', icon: 'ri-dashboard-2-line' },
    },
    {
      path: '/reports',
      open: BACK_OFFICE,
      screen: ReportsPage,
      menu: [backOffice('rp', 'Rapports', { icon: 'ri-bar-chart-box-line' })],
    },
    { path: '/invoicing', open: BACK_OFFICE, screen: InvoicingPage, menu: [backOffice('fa', 'Devis & factures')] },
    {
      path: '/customers',
      open: COUNTER,
      screen: CustomersListPage,
      // The list is the page's longest wait: it comes beside the page's code and the frame.
      preloadAhead: true,
      preload: () => {
        startCustomersList();
        void CustomersListPage.preload();
      },
      menu: [cashier('cl', 'Clients', { icon: 'ri-user-3-line' }), backOffice('cl', 'Clients', { icon: 'ri-user-3-line' })],
      quickAction: { id: 'customers', label: 'Clients', icon: 'ri-user-3-line' },
    },
    {
      path: '/customers/:id',
      open: COUNTER,
      screen: CustomerDetailPage,
      // The customer's ledger and open documents are the page's longest wait.
      preloadAhead: true,
      preload: (params) => {
        if (params?.id) startCustomerFile(params.id);
        void CustomerDetailPage.preload();
      },
    },
    ...inModule('loyalty', [
      { path: '/loyalty', open: BACK_OFFICE, screen: LoyaltyPage, menu: [backOffice('fi', 'Fidélité', { icon: 'ri-medal-line' })] },
    ]),
  ],
};
