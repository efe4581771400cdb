// The catalogue for the back office: the product list, the creation (and duplication) form, the
// product sheet, the reference lists, promotions and promo codes, vehicles and exchange rates.
import { lazy } from 'react';
import type { AreaManifest, AreaRoute, MenuPlacement } from '../core/area';
import { BACK_OFFICE_ROLES as BACK_OFFICE } from '../core/auth';
import { loadable } from '../core/loadable';
import { startProductList } from './early';

const ProductListPage = loadable(() => import('./ProductListPage').then((m) => m.ProductListPage));
const ProductCreatePage = lazy(() => import('./ProductCreatePage').then((m) => ({ default: m.ProductCreatePage })));
const ProductDetailPage = lazy(() => import('./ProductDetailPage').then((m) => ({ default: m.ProductDetailPage })));
const CatalogueSettingsPage = lazy(() => import('./CatalogueSettingsPage').then((m) => ({ default: m.CatalogueSettingsPage })));
const PromotionsPage = lazy(() => import('./PromotionsPage').then((m) => ({ default: m.PromotionsPage })));
const VehicleFitmentPage = lazy(() => import('./VehicleFitmentPage').then((m) => ({ default: m.VehicleFitmentPage })));
const CurrencyPage = lazy(() => import('./CurrencyPage').then((m) => ({ default: m.CurrencyPage })));

function backOffice(code: string, label: string, more: Partial<MenuPlacement> = {}): MenuPlacement {
  return { menu: 'backOffice', code, label, ...more };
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
      preloadAhead: true,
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
    {
      path: '/products/settings',
      open: BACK_OFFICE,
      screen: CatalogueSettingsPage,
      menu: [backOffice('pc', 'Catégories & Marques')],
    },
    { path: '/products/:id', open: BACK_OFFICE, screen: ProductDetailPage },
    {
      path: '/promotions',
      open: BACK_OFFICE,
      screen: PromotionsPage,
      menu: [backOffice('pm', 'Promotions', { icon: 'ri-price-tag-3-line' })],
    },
    ...inModule('vehicles', [
      { path: '/vehicles', open: BACK_OFFICE, screen: VehicleFitmentPage, menu: [backOffice('vh', 'Véhicules & compatibilité')] },
    ]),
    { path: '/currency', open: BACK_OFFICE, screen: CurrencyPage, menu: [backOffice('tx', 'Taux & convertisseur')] },
  ],
};
