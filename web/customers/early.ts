// What the customer screens ask for on the way in (see earlyStart), handed to their first load: the
// list, and a customer's file (its record, ledger, loyalty account, open documents and
// sub-accounts).
import { earlyStart } from '../core/early';
import {
  fetchCustomer,
  fetchCustomerEntries,
  fetchCustomerProjects,
  fetchCustomers,
  fetchLoyaltyAccount,
  fetchSettlementDocuments,
} from './api';
import type { Customer, CustomerLedgerEntry, CustomerProject, LoyaltyAccount, SettlementDocument } from './records';

const list = earlyStart<Customer[]>();
const fetchAll = () => fetchCustomers();

export const startCustomersList = (): void => list.start(fetchAll);
export const takeCustomersList = (): Promise<Customer[]> => list.take(fetchAll);

// Each read of the file as its own call: the page sets each one as it sees fit.
export interface CustomerFileReads {
  customer: Promise<Customer>;
  entries: Promise<CustomerLedgerEntry[]>;
  loyalty: Promise<LoyaltyAccount>;
  documents: Promise<SettlementDocument[]>;
  projects: Promise<CustomerProject[]>;
}

// The failures reach the page through the calls it is handed; the bundle itself never fails.
function quietly<T extends object>(calls: T): Promise<T> {
  for (const call of Object.values(calls) as Promise<unknown>[]) call.catch(() => undefined);
  return Promise.resolve(calls);
}

const readFile = (id: string) =>
  quietly<CustomerFileReads>({
    customer: fetchCustomer(id),
    entries: fetchCustomerEntries(id),
    loyalty: fetchLoyaltyAccount(id),
    documents: fetchSettlementDocuments(id),
    projects: fetchCustomerProjects(id),
  });

const file = earlyStart<CustomerFileReads>();

export const startCustomerFile = (id: string): void => file.start(() => readFile(id), id);
export const takeCustomerFile = (id: string): Promise<CustomerFileReads> => file.take(() => readFile(id), id);
