// What the customer screens ask for on the way in (see earlyStart), handed to their first load: the
// list, a customer's file (its record, ledger, loyalty account, open documents and sub-accounts) and
// the dashboard's two replies.
import { earlyStart } from '../core/early';
import { FIRST_ROWS } from '../core/inSteps';
import {
  fetchCustomer,
  fetchCustomerEntries,
  fetchCustomerProjects,
  fetchCustomerList,
  fetchDashboardSummary,
  fetchLoyaltyAccount,
  fetchNewestEntries,
  fetchSalesTrends,
  fetchSettlementDocuments,
} from './api';
import type {
  Customer,
  CustomerLedgerEntry,
  CustomerListRow,
  CustomerProject,
  DashboardSummary,
  LoyaltyAccount,
  ReportPeriod,
  SalesTrends,
  SettlementDocument,
} from './records';
import { isoDateDaysAgo } from './reports';

const list = earlyStart<CustomerListRow[]>();
const fetchAll = () => fetchCustomerList(false);

export const startCustomersList = (): void => list.start(fetchAll);
export const takeCustomersList = (): Promise<CustomerListRow[]> => list.take(fetchAll);

// Each read of the file as its own call: the page sets each one as it sees fit.
export interface CustomerFileReads {
  customer: Promise<Customer>;
  entries: Promise<CustomerLedgerEntry[]>;
  // The ledger's first rows, and one more for the last one's shown amount: a page of the ledger
  // that comes long before the whole of it.
  newestEntries: Promise<CustomerLedgerEntry[]>;
  loyalty: Promise<LoyaltyAccount>;
  documents: Promise<SettlementDocument[]>;
  projects: Promise<CustomerProject[]>;
}

// The failures reach the page through the calls it is handed; the bundle itself never fails.
function quietly<T extends object>(calls: T): Promise<T> {
  for (const call of Object.values(calls) as Promise<unknown>[]) call.catch(() => undefined);
  return Promise.resolve(calls);
}

export const NEWEST_ENTRIES = FIRST_ROWS + 1;

const readFile = (id: string) =>
  quietly<CustomerFileReads>({
    customer: fetchCustomer(id),
    entries: fetchCustomerEntries(id),
    newestEntries: fetchNewestEntries(id, NEWEST_ENTRIES),
    loyalty: fetchLoyaltyAccount(id),
    documents: fetchSettlementDocuments(id),
    projects: fetchCustomerProjects(id),
  });

const file = earlyStart<CustomerFileReads>();

export const startCustomerFile = (id: string): void => file.start(() => readFile(id), id);
export const takeCustomerFile = (id: string): Promise<CustomerFileReads> => file.take(() => readFile(id), id);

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
