// The point of sale: the cash register, the sale-kind chooser, the sales history and the web shop's orders.
import { lazy } from 'react';
import { loadable } from '../core/loadable';
import type { AreaManifest, MenuPlacement } from '../core/area';
import { BACK_OFFICE_ROLES as BACK_OFFICE, COUNTER_ROLES as COUNTER } from '../core/auth';
import { startRegister } from './catalogue/lists';

const CashRegisterPage = loadable(() => import('./CashRegisterPage').then((m) => m.CashRegisterPage));
const NewSalePage = lazy(() => import('./newsale/NewSalePage').then((m) => ({ default: m.NewSalePage })));
const SalesHistoryPage = lazy(() => import('./history/SalesHistoryPage').then((m) => ({ default: m.SalesHistoryPage })));
const OnlineOrdersPage = lazy(() => import('./orders/OnlineOrdersPage').then((m) => ({ default: m.OnlineOrdersPage })));
const OnlineOrderDetailPage = lazy(() =>
  import('./orders/OnlineOrderDetailPage').then((m) => ({ default: m.OnlineOrderDetailPage })),
);

function backOffice(code: string, label: string, more: Partial<MenuPlacement> = {}): MenuPlacement {
  return { menu: 'backOffice', code, label, ...more };
}

function cashier(code: string, label: string, more: Partial<MenuPlacement> = {}): MenuPlacement {
  return { menu: 'cashier', code, label, ...more };
}

export const posManifest: AreaManifest = {
  area: 'pos',
  routes: [
    {
      path: '/sales/new',
      open: BACK_OFFICE,
      screen: NewSalePage,
      menu: [
        backOffice('nv', 'Nouvelle vente', {
          end: true,
          desktopHidden: true,
          hint: 'Choisir le client, puis vente comptoir, devis/facture ou commande à livrer.',
        }),
      ],
    },
    {
      path: '/pos',
      open: COUNTER,
      screen: CashRegisterPage,
      // The catalogue's products are the register's longest wait: they come beside its code, with
      // the cash session and its store's lists.
      preload: () => {
        startRegister();
        void CashRegisterPage.preload();
      },
      menu: [cashier('ca', 'Caisse', { icon: 'ri-cash-line', end: true }), backOffice('ca', 'Caisse (comptoir)', { end: true })],
      quickAction: { id: 'sale', label: 'Nouvelle vente', icon: 'ri-cash-line', fixed: true },
    },
    {
      path: '/pos/history',
      open: COUNTER,
      screen: SalesHistoryPage,
      menu: [
        cashier('hi', 'Historique des ventes', { icon: 'ri-history-line' }),
        backOffice('hi', 'Historique des ventes'),
      ],
    },
    { path: '/online', open: BACK_OFFICE, redirect: '/online/orders' },
    {
      path: '/online/orders',
      open: BACK_OFFICE,
      screen: OnlineOrdersPage,
      menu: [backOffice('co', 'Commandes en ligne')],
      quickAction: { id: 'online-orders', label: 'Commandes en ligne', icon: 'ri-shopping-cart-2-line' },
    },
    { path: '/online/orders/:id', open: BACK_OFFICE, screen: OnlineOrderDetailPage },
  ],
};
