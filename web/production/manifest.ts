// Production: recipes, production orders, the plan, batches and the consolidated view; shown while
// the company's production module is on.
import { lazy } from 'react';
import type { AreaManifest, AreaRoute, MenuPlacement } from '../core/area';
import { BACK_OFFICE_ROLES as BACK_OFFICE } from '../core/auth';

const BomsPage = lazy(() => import('./BomsPage').then((m) => ({ default: m.BomsPage })));
const BomCreatePage = lazy(() => import('./BomCreatePage').then((m) => ({ default: m.BomCreatePage })));
const BomEditPage = lazy(() => import('./BomEditPage').then((m) => ({ default: m.BomEditPage })));
const ProductionOrdersPage = lazy(() => import('./ProductionOrdersPage').then((m) => ({ default: m.ProductionOrdersPage })));
const ProductionPlanPage = lazy(() => import('./ProductionPlanPage').then((m) => ({ default: m.ProductionPlanPage })));
const ProductionBatchesPage = lazy(() => import('./ProductionBatchesPage').then((m) => ({ default: m.ProductionBatchesPage })));
const ProductionConsolidatedPage = lazy(() =>
  import('./ProductionConsolidatedPage').then((m) => ({ default: m.ProductionConsolidatedPage })),
);

function backOffice(code: string, label: string, more: Partial<MenuPlacement> = {}): MenuPlacement {
  return { menu: 'backOffice', code, label, ...more };
}

const routes: AreaRoute[] = [
  { path: '/production', open: BACK_OFFICE, redirect: '/production/orders' },
  {
    path: '/production/orders',
    open: BACK_OFFICE,
    screen: ProductionOrdersPage,
    menu: [backOffice('of', 'Ordres de fabrication', { end: true })],
  },
  {
    path: '/production/boms',
    open: BACK_OFFICE,
    screen: BomsPage,
    menu: [
      backOffice('nm', 'Nomenclatures', {
        end: true,
        hint: 'Recette de fabrication : matières et quantités nécessaires pour produire un article.',
      }),
    ],
  },
  { path: '/production/boms/new', open: BACK_OFFICE, screen: BomCreatePage },
  { path: '/production/boms/:bomId/edit', open: BACK_OFFICE, screen: BomEditPage },
  { path: '/production/batches', open: BACK_OFFICE, screen: ProductionBatchesPage, menu: [backOffice('lo', 'Lots de production')] },
  {
    path: '/production/consolidated',
    open: BACK_OFFICE,
    screen: ProductionConsolidatedPage,
    menu: [backOffice('vc', 'Vue consolidée')],
  },
  { path: '/production/plan', open: BACK_OFFICE, screen: ProductionPlanPage, menu: [backOffice('pa', 'Plan de production')] },
];

export const productionManifest: AreaManifest = {
  area: 'production',
  routes: routes.map((route) => ({ ...route, capability: 'production' })),
};
