// Distribution: customer orders and their credit, tournées and the field agent's screen, delivery
// notes and home deliveries. The agent's screen opens for that role alone, without the frame.
import { lazy } from 'react';
import type { AreaManifest, AreaRoute, MenuPlacement, RedirectRoute } from '../core/area';
import { BACK_OFFICE_ROLES as BACK_OFFICE } from '../core/auth';
import { loadable } from '../core/loadable';
import { startOrdersLists } from './early';

const AgentDispatchPage = lazy(() => import('./AgentDispatchPage').then((m) => ({ default: m.AgentDispatchPage })));
const DistributionOrdersPage = loadable(() => import('./DistributionOrdersPage').then((m) => m.DistributionOrdersPage));
const DistributionOrderCreatePage = lazy(() => import('./DistributionOrderCreatePage').then((m) => ({ default: m.DistributionOrderCreatePage })));
const DistributionOrderDetailPage = lazy(() => import('./DistributionOrderDetailPage').then((m) => ({ default: m.DistributionOrderDetailPage })));
const DistributionCreditPage = lazy(() => import('./DistributionCreditPage').then((m) => ({ default: m.DistributionCreditPage })));
const DistributionTourneesPage = lazy(() => import('./DistributionTourneesPage').then((m) => ({ default: m.DistributionTourneesPage })));
const DistributionTourneeDetailPage = lazy(() => import('./DistributionTourneeDetailPage').then((m) => ({ default: m.DistributionTourneeDetailPage })));
const DeliveryListPage = lazy(() => import('./DeliveryListPage').then((m) => ({ default: m.DeliveryListPage })));
const DeliveryCreatePage = lazy(() => import('./DeliveryCreatePage').then((m) => ({ default: m.DeliveryCreatePage })));

function backOffice(code: string, label: string, more: Partial<MenuPlacement> = {}): MenuPlacement {
  return { menu: 'backOffice', code, label, ...more };
}

function moved(path: string, redirect: string): RedirectRoute {
  return { path, open: BACK_OFFICE, redirect };
}

// Routes of a module of the company's settings: hidden while the module is off.
function inModule(capability: string, routes: readonly AreaRoute[]): AreaRoute[] {
  return routes.map((route) => ({ ...route, capability }));
}

export const distributionManifest: AreaManifest = {
  area: 'distribution',
  routes: [
    { path: '/dispatch', open: ['agent'], screen: AgentDispatchPage },
    ...inModule('distribution', [
      moved('/distribution', '/distribution/orders'),
      {
        path: '/distribution/orders',
        open: BACK_OFFICE,
        screen: DistributionOrdersPage,
        // The lists are the page's longest wait: they come beside the page's code and the frame.
        preload: () => {
          startOrdersLists();
          void DistributionOrdersPage.preload();
        },
        menu: [backOffice('cg', 'Commandes clients', { end: true })],
      },
      { path: '/distribution/orders/new', open: BACK_OFFICE, screen: DistributionOrderCreatePage },
      { path: '/distribution/orders/:id', open: BACK_OFFICE, screen: DistributionOrderDetailPage },
    ]),
    moved('/distribution/customers', '/customers'),
    ...inModule('distribution', [
      { path: '/distribution/credit', open: BACK_OFFICE, screen: DistributionCreditPage, menu: [backOffice('en', 'Encours & créances')] },
      {
        path: '/distribution/tournees',
        open: BACK_OFFICE,
        screen: DistributionTourneesPage,
        menu: [
          backOffice('tn', 'Tournées', {
            hint: 'Vente itinérante (porte-à-porte) : sortie de stock, livraisons en route, clôture au retour.',
          }),
        ],
      },
      { path: '/distribution/tournees/:id', open: BACK_OFFICE, screen: DistributionTourneeDetailPage },
    ]),
    {
      path: '/delivery',
      open: BACK_OFFICE,
      screen: DeliveryListPage,
      menu: [
        backOffice('li', 'Bons de livraison', {
          end: true,
          hint: 'Toutes les livraisons (commandes et à domicile), suivi des livreurs.',
        }),
      ],
      quickAction: { id: 'delivery', label: 'Livraisons B2C', icon: 'ri-truck-line' },
    },
    { path: '/delivery/new', open: BACK_OFFICE, screen: DeliveryCreatePage },
  ],
};
