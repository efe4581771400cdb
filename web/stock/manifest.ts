// Stock and purchasing: the stock levels and their operations, the stock journal, suppliers and
// their accounts, purchase orders and the reorder forecast, for the back office.
import { lazy } from 'react';
import type { AreaManifest, MenuPlacement, ScreenRoute } from '../core/area';
import { BACK_OFFICE_ROLES as BACK_OFFICE } from '../core/auth';
import { loadable } from '../core/loadable';
import { startLevelsLists } from './early';

const StockLevelsPage = loadable(() => import('./StockLevelsPage').then((m) => m.StockLevelsPage));
const StockMovementsPage = lazy(() => import('./StockMovementsPage').then((m) => ({ default: m.StockMovementsPage })));
const SupplierListPage = lazy(() => import('./SupplierListPage').then((m) => ({ default: m.SupplierListPage })));
const SupplierDetailPage = lazy(() => import('./SupplierDetailPage').then((m) => ({ default: m.SupplierDetailPage })));
const SupplierOrdersPage = lazy(() => import('./SupplierOrdersPage').then((m) => ({ default: m.SupplierOrdersPage })));
const SupplierAccountsPage = lazy(() => import('./SupplierAccountsPage').then((m) => ({ default: m.SupplierAccountsPage })));
const SupplierForecastPage = lazy(() => import('./SupplierForecastPage').then((m) => ({ default: m.SupplierForecastPage })));

function backOffice(code: string, label: string, more: Partial<MenuPlacement> = {}): MenuPlacement {
  return { menu: 'backOffice', code, label, ...more };
}

function screen(path: string, component: ScreenRoute['screen'], ...menu: MenuPlacement[]): ScreenRoute {
  return menu.length > 0 ? { path, open: BACK_OFFICE, screen: component, menu } : { path, open: BACK_OFFICE, screen: component };
}

export const stockManifest: AreaManifest = {
  area: 'stock',
  routes: [
    {
      ...screen('/stock', StockLevelsPage, backOffice('sn', 'Niveaux de stock', { end: true })),
      // The levels are the page's longest wait: they come beside the page's code and the frame.
      preload: () => {
        startLevelsLists();
        void StockLevelsPage.preload();
      },
    },
    {
      ...screen('/stock/movements', StockMovementsPage, backOffice('sm', 'Mouvements')),
      quickAction: { id: 'stock-movements', label: 'Mouvements de stock', icon: 'ri-stack-line' },
    },
    screen('/suppliers', SupplierListPage, backOffice('fl', 'Liste fournisseurs', { end: true })),
    {
      ...screen('/suppliers/orders', SupplierOrdersPage, backOffice('bc', 'Bons de commande')),
      quickAction: { id: 'purchase-orders', label: 'Bons de commande', icon: 'ri-shopping-bag-3-line' },
    },
    screen('/suppliers/accounts', SupplierAccountsPage, backOffice('rg', 'Règlements & comptes')),
    screen('/suppliers/forecast', SupplierForecastPage, backOffice('pv', 'Prévision réappro')),
    screen('/suppliers/:id', SupplierDetailPage),
  ],
};
