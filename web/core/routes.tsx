// The one table of routes: which path shows which screen, for which role, inside which frame.
import { Suspense, lazy, type ComponentType, type LazyExoticComponent, type ReactNode } from 'react';
import { Navigate, Route, Routes, useLocation } from 'react-router-dom';
import { LoginPage, useAuth } from './auth';
import { MainLayout } from './layout/MainLayout';

export type ScreenName =
  | 'VerifyPage'
  | 'AgentDispatchPage'
  | 'DashboardPage'
  | 'ReportsPage'
  | 'ProductListPage'
  | 'ProductCreatePage'
  | 'ProductDetailPage'
  | 'DistributionOrdersPage'
  | 'DistributionOrderCreatePage'
  | 'DistributionOrderDetailPage'
  | 'DistributionCreditPage'
  | 'DistributionTourneesPage'
  | 'DistributionTourneeDetailPage'
  | 'DeliveryListPage'
  | 'DeliveryCreatePage'
  | 'InvoicingPage'
  | 'NewSalePage'
  | 'CashRegisterPage'
  | 'SalesHistoryPage'
  | 'OnlineOrdersPage'
  | 'OnlineOrderDetailPage'
  | 'CustomersListPage'
  | 'CustomerDetailPage'
  | 'PromotionsPage'
  | 'LoyaltyPage'
  | 'ProductionOrdersPage'
  | 'BomsPage'
  | 'BomCreatePage'
  | 'BomEditPage'
  | 'ProductionBatchesPage'
  | 'ProductionConsolidatedPage'
  | 'ProductionPlanPage'
  | 'StockLevelsPage'
  | 'StockMovementsPage'
  | 'SupplierListPage'
  | 'SupplierDetailPage'
  | 'SupplierOrdersPage'
  | 'SupplierAccountsPage'
  | 'SupplierForecastPage'
  | 'TreasuryAccountsPage'
  | 'TreasuryLedgerPage'
  | 'TreasuryThirdPartiesPage'
  | 'ThirdPartyDetailPage'
  | 'FxDeskPage'
  | 'FxPartiesPage'
  | 'ExpensesPage'
  | 'ReprisePage'
  | 'CommissionsPage'
  | 'PayrollPage'
  | 'EmployeeDetailPage'
  | 'StoresListPage'
  | 'CatalogueSettingsPage'
  | 'VehicleFitmentPage'
  | 'CurrencyPage'
  | 'WhatsAppPage'
  | 'UsersPage'
  | 'CompanyProfilePage'
  | 'DataImportPage';

type ScreenModule = Record<string, unknown>;

// The module of each screen that exists, loaded the first time one of its routes is shown. A screen
// that is not listed here is not routed yet: its paths fall through to the catch-all of their set.
const SCREEN_MODULES: Partial<Record<ScreenName, () => Promise<ScreenModule>>> = {
  VerifyPage: () => import('./VerifyPage'),
};

export type RouteEntry = { path: string; screen: ScreenName } | { path: string; redirect: string };

export const CASHIER_ROUTES: RouteEntry[] = [
  { path: '/pos', screen: 'CashRegisterPage' },
  { path: '/pos/history', screen: 'SalesHistoryPage' },
  { path: '/customers', screen: 'CustomersListPage' },
  { path: '/customers/:id', screen: 'CustomerDetailPage' },
];

export const BACK_OFFICE_ROUTES: RouteEntry[] = [
  { path: '/', screen: 'DashboardPage' },
  { path: '/reports', screen: 'ReportsPage' },
  { path: '/products', screen: 'ProductListPage' },
  { path: '/products/new', screen: 'ProductCreatePage' },
  { path: '/products/:id', screen: 'ProductDetailPage' },
  { path: '/distribution', redirect: '/distribution/orders' },
  { path: '/distribution/orders', screen: 'DistributionOrdersPage' },
  { path: '/distribution/orders/new', screen: 'DistributionOrderCreatePage' },
  { path: '/distribution/orders/:id', screen: 'DistributionOrderDetailPage' },
  { path: '/distribution/customers', redirect: '/customers' },
  { path: '/distribution/credit', screen: 'DistributionCreditPage' },
  { path: '/distribution/tournees', screen: 'DistributionTourneesPage' },
  { path: '/distribution/tournees/:id', screen: 'DistributionTourneeDetailPage' },
  { path: '/delivery', screen: 'DeliveryListPage' },
  { path: '/delivery/new', screen: 'DeliveryCreatePage' },
  { path: '/invoicing', screen: 'InvoicingPage' },
  { path: '/sales/new', screen: 'NewSalePage' },
  { path: '/pos', screen: 'CashRegisterPage' },
  { path: '/pos/history', screen: 'SalesHistoryPage' },
  { path: '/online', redirect: '/online/orders' },
  { path: '/online/orders', screen: 'OnlineOrdersPage' },
  { path: '/online/orders/:id', screen: 'OnlineOrderDetailPage' },
  { path: '/customers', screen: 'CustomersListPage' },
  { path: '/customers/:id', screen: 'CustomerDetailPage' },
  { path: '/promotions', screen: 'PromotionsPage' },
  { path: '/loyalty', screen: 'LoyaltyPage' },
  { path: '/production', redirect: '/production/orders' },
  { path: '/production/orders', screen: 'ProductionOrdersPage' },
  { path: '/production/boms', screen: 'BomsPage' },
  { path: '/production/boms/new', screen: 'BomCreatePage' },
  { path: '/production/boms/:bomId/edit', screen: 'BomEditPage' },
  { path: '/production/batches', screen: 'ProductionBatchesPage' },
  { path: '/production/consolidated', screen: 'ProductionConsolidatedPage' },
  { path: '/production/plan', screen: 'ProductionPlanPage' },
  { path: '/stock', screen: 'StockLevelsPage' },
  { path: '/stock/movements', screen: 'StockMovementsPage' },
  { path: '/suppliers', screen: 'SupplierListPage' },
  { path: '/suppliers/:id', screen: 'SupplierDetailPage' },
  { path: '/suppliers/orders', screen: 'SupplierOrdersPage' },
  { path: '/suppliers/accounts', screen: 'SupplierAccountsPage' },
  { path: '/suppliers/forecast', screen: 'SupplierForecastPage' },
  { path: '/treasury', redirect: '/treasury/accounts' },
  { path: '/treasury/accounts', screen: 'TreasuryAccountsPage' },
  { path: '/treasury/ledger', screen: 'TreasuryLedgerPage' },
  { path: '/treasury/third-parties', screen: 'TreasuryThirdPartiesPage' },
  { path: '/treasury/third-parties/:thirdPartyId', screen: 'ThirdPartyDetailPage' },
  { path: '/fx', screen: 'FxDeskPage' },
  { path: '/fx/tiers', screen: 'FxPartiesPage' },
  { path: '/expenses', screen: 'ExpensesPage' },
  { path: '/reprise', screen: 'ReprisePage' },
  { path: '/commissions', screen: 'CommissionsPage' },
  { path: '/payroll', screen: 'PayrollPage' },
  { path: '/payroll/employees/:employeeId', screen: 'EmployeeDetailPage' },
  { path: '/stores', screen: 'StoresListPage' },
  { path: '/products/settings', screen: 'CatalogueSettingsPage' },
  { path: '/vehicles', screen: 'VehicleFitmentPage' },
  { path: '/currency', screen: 'CurrencyPage' },
  { path: '/whatsapp', screen: 'WhatsAppPage' },
  { path: '/users', screen: 'UsersPage' },
  { path: '/company', screen: 'CompanyProfilePage' },
  { path: '/settings/import', screen: 'DataImportPage' },
];

const loaded = new Map<ScreenName, LazyExoticComponent<ComponentType>>();

function screenComponent(name: ScreenName): LazyExoticComponent<ComponentType> | null {
  const load = SCREEN_MODULES[name];
  if (!load) return null;
  let component = loaded.get(name);
  if (!component) {
    component = lazy(async () => {
      const module = await load();
      return { default: module[name] as ComponentType };
    });
    loaded.set(name, component);
  }
  return component;
}

export function PageSpinner() {
  return (
    <div className="d-flex justify-content-center py-5">
      <div className="spinner-border text-primary" role="status" />
    </div>
  );
}

function LoadingFrame({ children }: { children: ReactNode }) {
  return <Suspense fallback={<PageSpinner />}>{children}</Suspense>;
}

// Every redirect replaces the history entry, so Back never returns to the redirected path. A
// catch-all whose target is the path already shown (its screen not routed yet) shows nothing.
function Redirect({ to }: { to: string }) {
  const { pathname } = useLocation();
  if (pathname === to) return null;
  return <Navigate to={to} replace />;
}

function routeElements(entries: RouteEntry[]): ReactNode[] {
  const elements: ReactNode[] = [];
  for (const entry of entries) {
    if ('redirect' in entry) {
      elements.push(<Route key={entry.path} path={entry.path} element={<Redirect to={entry.redirect} />} />);
      continue;
    }
    const Screen = screenComponent(entry.screen);
    if (Screen) elements.push(<Route key={entry.path} path={entry.path} element={<Screen />} />);
  }
  return elements;
}

function routeSet(entries: RouteEntry[], fallback: string): ReactNode {
  return (
    <Routes>
      {routeElements(entries)}
      <Route path="*" element={<Redirect to={fallback} />} />
    </Routes>
  );
}

export function AppRoutes() {
  const { user, loading } = useAuth();
  const { pathname } = useLocation();

  if (pathname.startsWith('/v/')) {
    return (
      <LoadingFrame>
        <Routes>{routeElements([{ path: '/v/:token', screen: 'VerifyPage' }])}</Routes>
      </LoadingFrame>
    );
  }
  if (loading) return <div className="center muted">Chargement...</div>;
  if (!user) {
    return (
      <Routes>
        <Route path="/login" element={<LoginPage />} />
        <Route path="*" element={<Redirect to="/login" />} />
      </Routes>
    );
  }
  if (user.role === 'agent') {
    return <LoadingFrame>{routeSet([{ path: '/dispatch', screen: 'AgentDispatchPage' }], '/dispatch')}</LoadingFrame>;
  }
  const cashier = user.role === 'cashier';
  return (
    <MainLayout>
      <LoadingFrame>{cashier ? routeSet(CASHIER_ROUTES, '/pos') : routeSet(BACK_OFFICE_ROUTES, '/')}</LoadingFrame>
    </MainLayout>
  );
}
