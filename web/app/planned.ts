// The areas whose screens are still to come, as minimal manifests: their paths, who may open them,
// their menu entries and quick actions are reserved here so that the menus are complete today.
// When an area's folder arrives, its block moves into web/<area>/manifest.ts, each `planned` name
// replaced by the screen itself, and leaves this file.
import type { AreaManifest, AreaRoute, MenuPlacement, PlannedRoute, RedirectRoute } from '../core/area';
import { BACK_OFFICE_ROLES as BACK_OFFICE } from '../core/auth';

// A back-office menu entry inside a group (no icon) or at the top (with one).
function backOffice(code: string, label: string, more: Partial<MenuPlacement> = {}): MenuPlacement {
  return { menu: 'backOffice', code, label, ...more };
}

// A back-office screen to come at `path`, with the menu entries that lead there.
function later(path: string, planned: string, ...menu: MenuPlacement[]): PlannedRoute {
  return menu.length > 0 ? { path, open: BACK_OFFICE, planned, menu } : { path, open: BACK_OFFICE, planned };
}

function moved(path: string, redirect: string): RedirectRoute {
  return { path, open: BACK_OFFICE, redirect };
}

// Routes of a module of the company's settings: hidden while the module is off.
function inModule(capability: string, routes: readonly AreaRoute[]): AreaRoute[] {
  return routes.map((route) => ({ ...route, capability }));
}

export const productionArea: AreaManifest = {
  area: 'production',
  routes: inModule('production', [
    moved('/production', '/production/orders'),
    later('/production/orders', 'ProductionOrdersPage', backOffice('of', 'Ordres de fabrication', { end: true })),
    later(
      '/production/boms',
      'BomsPage',
      backOffice('nm', 'Nomenclatures', {
        end: true,
        hint: 'Recette de fabrication : matières et quantités nécessaires pour produire un article.',
      }),
    ),
    later('/production/boms/new', 'BomCreatePage'),
    later('/production/boms/:bomId/edit', 'BomEditPage'),
    later('/production/batches', 'ProductionBatchesPage', backOffice('lo', 'Lots de production')),
    later('/production/consolidated', 'ProductionConsolidatedPage', backOffice('vc', 'Vue consolidée')),
    later('/production/plan', 'ProductionPlanPage', backOffice('pa', 'Plan de production')),
  ]),
};

export const financeArea: AreaManifest = {
  area: 'finance',
  routes: [
    moved('/treasury', '/treasury/accounts'),
    later('/treasury/accounts', 'TreasuryAccountsPage', backOffice('tc', 'Comptes', { end: true })),
    later('/treasury/ledger', 'TreasuryLedgerPage', backOffice('gl', 'Grand livre')),
    later('/treasury/third-parties', 'TreasuryThirdPartiesPage', backOffice('ti', 'Tiers (agents, cambistes)')),
    later('/treasury/third-parties/:thirdPartyId', 'ThirdPartyDetailPage'),
    later('/fx', 'FxDeskPage', backOffice('oc', 'Opérations de change', { end: true })),
    later('/fx/tiers', 'FxPartiesPage', backOffice('dt', 'Tiers en devise')),
    {
      ...later('/expenses', 'ExpensesPage', backOffice('dp', 'Dépenses', { icon: 'ri-bank-card-line' })),
      quickAction: { id: 'expenses', label: 'Dépenses', icon: 'ri-bank-card-line' },
    },
    later('/reprise', 'ReprisePage', backOffice('rh', "Reprise d'historique", { icon: 'ri-history-line' })),
    later('/commissions', 'CommissionsPage', backOffice('cm', 'Commissions', { icon: 'ri-hand-coin-line' })),
  ],
};

export const PLANNED_AREAS: readonly AreaManifest[] = [
  productionArea,
  financeArea,
];
