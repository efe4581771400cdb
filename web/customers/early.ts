// The customer list and the dashboard's two replies asked for on the way in (see earlyStart), handed
// to their screen's first load.
import { earlyStart } from '../core/early';
import { fetchCustomers, fetchDashboardSummary, fetchSalesTrends } from './api';
import type { Customer, DashboardSummary, ReportPeriod, SalesTrends } from './records';
import { isoDateDaysAgo } from './reports';

const list = earlyStart<Customer[]>();
const fetchAll = () => fetchCustomers();

export const startCustomersList = (): void => list.start(fetchAll);
export const takeCustomersList = (): Promise<Customer[]> => list.take(fetchAll);

const summary = earlyStart<DashboardSummary>();
const trends = earlyStart<SalesTrends>();

// The dashboard's curve: the 30 days ending today, today as it is when asked (a start made before
// midnight is not the window of a load after it).
function dashboardWindow(): ReportPeriod {
  return { from: isoDateDaysAgo(29), to: isoDateDaysAgo(0) };
}
const windowKey = (w: ReportPeriod) => w.from + '/' + w.to;
const fetchSummary = () => fetchDashboardSummary();

export function startDashboard(): void {
  summary.start(fetchSummary);
  const w = dashboardWindow();
  trends.start(() => fetchSalesTrends(w), windowKey(w));
}

export const takeDashboardSummary = (): Promise<DashboardSummary> => summary.take(fetchSummary);

export function takeDashboardTrends(): Promise<SalesTrends> {
  const w = dashboardWindow();
  return trends.take(() => fetchSalesTrends(w), windowKey(w));
}
