// The catalogue: the product list, the creation (and duplication) form and the product sheet for
// the back office; promotions, the catalogue's settings, vehicles and currencies are still
// reserved paths.
import { lazy } from 'react';
import type { AreaManifest, AreaRoute, MenuPlacement, PlannedRoute } from '../core/area';
import { BACK_OFFICE_ROLES as BACK_OFFICE } from '../core/auth';
import { loadable } from '../core/loadable';
import { startProductList } from './early';

const ProductListPage = loadable(() => import('./ProductListPage').then((m) => m.ProductListPage));
const ProductCreatePage = lazy(() => import('./ProductCreatePage').then((m) => ({ default: m.ProductCreatePage })));
const ProductDetailPage = lazy(() => import('./ProductDetailPage').then((m) => ({ default: m.ProductDetailPage })));

function backOffice(code: string, label: string, more: Partial<MenuPlacement> = {}): MenuPlacement {
  return { menu: 'backOffice', code, label, ...more };
}

function later(path: string, planned: string, ...menu: MenuPlacement[]): PlannedRoute {
  return menu.length > 0 ? { path, open: BACK_OFFICE, planned, menu } : { path, open: BACK_OFFICE, planned };
}

// Routes of a module of the company's settings: hidden while the module is off.
function inModule(capability: string, routes: readonly AreaRoute[]): AreaRoute[] {
  return routes.map((route) => ({ ...route, capability }));
}

export const catalogueManifest: AreaManifest = {
  area: 'catalogue',
  routes: [
    {
      path: '/products',
      open: BACK_OFFICE,
      screen: ProductListPage,
      // The list is the page's longest wait: it comes beside the page's code and the frame.
      preload: () => {
        startProductList();
        void ProductListPage.preload();
      },
      menu: [backOffice('pl', 'Liste des produits', { end: true })],
    },
    {
      path: '/products/new',
      open: BACK_OFFICE,
      screen: ProductCreatePage,
      quickAction: { id: 'product', label: 'Nouveau produit', icon: 'ri-add-box-line', fixed: true },
    },
    // Before the id: the first match starts a screen's loading, and "settings" is no product.
    later('/products/settings', 'CatalogueSettingsPage', backOffice('pc', 'Catégories & Marques')),
    { path: '/products/:id', open: BACK_OFFICE, screen: ProductDetailPage },
    later('/promotions', 'PromotionsPage', backOffice('pm', 'Promotions', { icon: 'ri-price-tag-3-line' })),
    ...inModule('vehicles', [later('/vehicles', 'VehicleFitmentPage', backOffice('vh', 'Véhicules & compatibilité'))]),
    later('/currency', 'CurrencyPage', backOffice('tx', 'Taux & convertisseur')),
  ],
};
