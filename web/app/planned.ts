// The areas whose screens are still to come, as minimal manifests: their paths, who may open them,
// their menu entries and quick actions are reserved here so that the menus are complete today.
// When an area's folder arrives, its block moves into web/<area>/manifest.ts, each `planned` name
// replaced by the screen itself, and leaves this file.
import type { AreaManifest, MenuPlacement } from '../core/area';
import { BACK_OFFICE_ROLES as BACK_OFFICE, COUNTER_ROLES as COUNTER } from '../core/auth';

// A back-office menu entry inside a group (no icon) or at the top (with one).
function backOffice(code: string, label: string, more: Partial<MenuPlacement> = {}): MenuPlacement {
  return { menu: 'backOffice', code, label, ...more };
}

function cashier(code: string, label: string, more: Partial<MenuPlacement> = {}): MenuPlacement {
  return { menu: 'cashier', code, label, ...more };
}

export const customersArea: AreaManifest = {
  area: 'customers',
  routes: [
    {
      path: '/',
      open: BACK_OFFICE,
      planned: 'DashboardPage',
      menu: [backOffice('td', 'Tableau de bord', { icon: 'ri-dashboard-2-line', end: true })],
      quickAction: { id: 'dashboard', label: 'Tableau de bord', icon: 'ri-dashboard-2-line' },
    },
    {
      path: '/reports',
      open: BACK_OFFICE,
      planned: 'ReportsPage',
      menu: [backOffice('rp', 'Rapports', { icon: 'ri-bar-chart-box-line' })],
    },
    { path: '/invoicing', open: BACK_OFFICE, planned: 'InvoicingPage', menu: [backOffice('fa', 'Devis & factures')] },
    {
      path: '/customers',
      open: COUNTER,
      planned: 'CustomersListPage',
      menu: [cashier('cl', 'Clients', { icon: 'ri-user-3-line' }), backOffice('cl', 'Clients', { icon: 'ri-user-3-line' })],
      quickAction: { id: 'customers', label: 'Clients', icon: 'ri-user-3-line' },
    },
    { path: '/customers/:id', open: COUNTER, planned: 'CustomerDetailPage' },
    {
      path: '/loyalty',
      open: BACK_OFFICE,
      planned: 'LoyaltyPage',
      menu: [backOffice('fi', 'Fidélité', { icon: 'ri-medal-line' })],
    },
  ],
};

export const catalogueArea: AreaManifest = {
  area: 'catalogue',
  routes: [
    {
      path: '/products',
      open: BACK_OFFICE,
      planned: 'ProductListPage',
      menu: [backOffice('pl', 'Liste des produits', { end: true })],
    },
    {
      path: '/products/new',
      open: BACK_OFFICE,
      planned: 'ProductCreatePage',
      quickAction: { id: 'product', label: 'Nouveau produit', icon: 'ri-add-box-line', fixed: true },
    },
    { path: '/products/:id', open: BACK_OFFICE, planned: 'ProductDetailPage' },
    {
      path: '/promotions',
      open: BACK_OFFICE,
      planned: 'PromotionsPage',
      menu: [backOffice('pm', 'Promotions', { icon: 'ri-price-tag-3-line' })],
    },
    {
      path: '/products/settings',
      open: BACK_OFFICE,
      planned: 'CatalogueSettingsPage',
      menu: [backOffice('pc', 'Catégories & Marques')],
    },
    { path: '/vehicles', open: BACK_OFFICE, planned: 'VehicleFitmentPage', menu: [backOffice('vh', 'Véhicules & compatibilité')] },
    { path: '/currency', open: BACK_OFFICE, planned: 'CurrencyPage', menu: [backOffice('tx', 'Taux & convertisseur')] },
  ],
};

export const distributionArea: AreaManifest = {
  area: 'distribution',
  routes: [
    { path: '/dispatch', open: ['agent'], planned: 'AgentDispatchPage' },
    { path: '/distribution', open: BACK_OFFICE, redirect: '/distribution/orders' },
    {
      path: '/distribution/orders',
      open: BACK_OFFICE,
      planned: 'DistributionOrdersPage',
      menu: [backOffice('cg', 'Commandes clients', { end: true })],
    },
    { path: '/distribution/orders/new', open: BACK_OFFICE, planned: 'DistributionOrderCreatePage' },
    { path: '/distribution/orders/:id', open: BACK_OFFICE, planned: 'DistributionOrderDetailPage' },
    { path: '/distribution/customers', open: BACK_OFFICE, redirect: '/customers' },
    {
      path: '/distribution/credit',
      open: BACK_OFFICE,
      planned: 'DistributionCreditPage',
      menu: [backOffice('en', 'Encours & créances')],
    },
    {
      path: '/distribution/tournees',
      open: BACK_OFFICE,
      planned: 'DistributionTourneesPage',
      menu: [
        backOffice('tn', 'Tournées', {
          hint: 'Vente itinérante (porte-à-porte) : sortie de stock, livraisons en route, clôture au retour.',
        }),
      ],
    },
    { path: '/distribution/tournees/:id', open: BACK_OFFICE, planned: 'DistributionTourneeDetailPage' },
    {
      path: '/delivery',
      open: BACK_OFFICE,
      planned: 'DeliveryListPage',
      menu: [
        backOffice('li', 'Bons de livraison', {
          end: true,
          hint: 'Toutes les livraisons (commandes et à domicile), suivi des livreurs.',
        }),
      ],
      quickAction: { id: 'delivery', label: 'Livraisons B2C', icon: 'ri-truck-line' },
    },
    { path: '/delivery/new', open: BACK_OFFICE, planned: 'DeliveryCreatePage' },
  ],
};

export const productionArea: AreaManifest = {
  area: 'production',
  routes: [
    { path: '/production', open: BACK_OFFICE, redirect: '/production/orders' },
    {
      path: '/production/orders',
      open: BACK_OFFICE,
      planned: 'ProductionOrdersPage',
      menu: [backOffice('of', 'Ordres de fabrication', { end: true })],
    },
    {
      path: '/production/boms',
      open: BACK_OFFICE,
      planned: 'BomsPage',
      menu: [
        backOffice('nm', 'Nomenclatures', {
          end: true,
          hint: 'Recette de fabrication : matières et quantités nécessaires pour produire un article.',
        }),
      ],
    },
    { path: '/production/boms/new', open: BACK_OFFICE, planned: 'BomCreatePage' },
    { path: '/production/boms/:bomId/edit', open: BACK_OFFICE, planned: 'BomEditPage' },
    {
      path: '/production/batches',
      open: BACK_OFFICE,
      planned: 'ProductionBatchesPage',
      menu: [backOffice('lo', 'Lots de production')],
    },
    {
      path: '/production/consolidated',
      open: BACK_OFFICE,
      planned: 'ProductionConsolidatedPage',
      menu: [backOffice('vc', 'Vue consolidée')],
    },
    { path: '/production/plan', open: BACK_OFFICE, planned: 'ProductionPlanPage', menu: [backOffice('pa', 'Plan de production')] },
  ],
};

export const stockArea: AreaManifest = {
  area: 'stock',
  routes: [
    { path: '/stock', open: BACK_OFFICE, planned: 'StockLevelsPage', menu: [backOffice('sn', 'Niveaux de stock', { end: true })] },
    {
      path: '/stock/movements',
      open: BACK_OFFICE,
      planned: 'StockMovementsPage',
      menu: [backOffice('sm', 'Mouvements')],
      quickAction: { id: 'stock-movements', label: 'Mouvements de stock', icon: 'ri-stack-line' },
    },
    {
      path: '/suppliers',
      open: BACK_OFFICE,
      planned: 'SupplierListPage',
      menu: [backOffice('fl', 'Liste fournisseurs', { end: true })],
    },
    { path: '/suppliers/:id', open: BACK_OFFICE, planned: 'SupplierDetailPage' },
    {
      path: '/suppliers/orders',
      open: BACK_OFFICE,
      planned: 'SupplierOrdersPage',
      menu: [backOffice('bc', 'Bons de commande')],
      quickAction: { id: 'purchase-orders', label: 'Bons de commande', icon: 'ri-shopping-bag-3-line' },
    },
    {
      path: '/suppliers/accounts',
      open: BACK_OFFICE,
      planned: 'SupplierAccountsPage',
      menu: [backOffice('rg', 'Règlements & comptes')],
    },
    {
      path: '/suppliers/forecast',
      open: BACK_OFFICE,
      planned: 'SupplierForecastPage',
      menu: [backOffice('pv', 'Prévision réappro')],
    },
  ],
};

export const financeArea: AreaManifest = {
  area: 'finance',
  routes: [
    { path: '/treasury', open: BACK_OFFICE, redirect: '/treasury/accounts' },
    {
      path: '/treasury/accounts',
      open: BACK_OFFICE,
      planned: 'TreasuryAccountsPage',
      menu: [backOffice('tc', 'Comptes', { end: true })],
    },
    { path: '/treasury/ledger', open: BACK_OFFICE, planned: 'TreasuryLedgerPage', menu: [backOffice('gl', 'Grand livre')] },
    {
      path: '/treasury/third-parties',
      open: BACK_OFFICE,
      planned: 'TreasuryThirdPartiesPage',
      menu: [backOffice('ti', 'Tiers (agents, cambistes)')],
    },
    { path: '/treasury/third-parties/:thirdPartyId', open: BACK_OFFICE, planned: 'ThirdPartyDetailPage' },
    { path: '/fx', open: BACK_OFFICE, planned: 'FxDeskPage', menu: [backOffice('oc', 'Opérations de change', { end: true })] },
    { path: '/fx/tiers', open: BACK_OFFICE, planned: 'FxPartiesPage', menu: [backOffice('dt', 'Tiers en devise')] },
    {
      path: '/expenses',
      open: BACK_OFFICE,
      planned: 'ExpensesPage',
      menu: [backOffice('dp', 'Dépenses', { icon: 'ri-bank-card-line' })],
      quickAction: { id: 'expenses', label: 'Dépenses', icon: 'ri-bank-card-line' },
    },
    {
      path: '/reprise',
      open: BACK_OFFICE,
      planned: 'ReprisePage',
      menu: [backOffice('rh', "Reprise d'historique", { icon: 'ri-history-line' })],
    },
    {
      path: '/commissions',
      open: BACK_OFFICE,
      planned: 'CommissionsPage',
      menu: [backOffice('cm', 'Commissions', { icon: 'ri-hand-coin-line' })],
    },
  ],
};

export const payrollArea: AreaManifest = {
  area: 'payroll',
  routes: [
    {
      path: '/payroll',
      open: BACK_OFFICE,
      planned: 'PayrollPage',
      menu: [backOffice('pi', 'Paie & primes', { icon: 'ri-user-settings-line' })],
    },
    { path: '/payroll/employees/:employeeId', open: BACK_OFFICE, planned: 'EmployeeDetailPage' },
  ],
};

export const PLANNED_AREAS: readonly AreaManifest[] = [
  customersArea,
  catalogueArea,
  distributionArea,
  productionArea,
  stockArea,
  financeArea,
  payrollArea,
];
