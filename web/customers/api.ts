// The customers area's calls of the local server: the customers, their ledger and sub-accounts,
// and the side lists the customer page reads (order invoices, employees, accounts, the company's
// recruiter factor).
import axios from 'axios';
import { api } from '../core/api';
import type { TenantProfile } from '../core/records';
import type {
  Customer,
  CustomerAdjustment,
  CustomerListReply,
  CustomerListRow,
  CustomerDeposit,
  CustomerLedgerEntry,
  CustomerRepayment,
  CustomerWithdrawal,
  DashboardSummary,
  CustomerProject,
  HandOverLine,
  IntroducerBody,
  CustomerUpdate,
  Employee,
  LoyaltyAccount,
  LoyaltySettings,
  NewCustomer,
  NewCustomerProject,
  OpeningBalance,
  OrderInvoice,
  ReportPeriod,
  SalesTrends,
  SettlementDocument,
  TreasuryAccount,
} from './records';
import { listRowsOf } from './rules';

const customerPath = (id: string) => `/customers/${encodeURIComponent(id)}`;

// Every customer, or with a text of 2 characters or more those it matches.
export async function fetchCustomers(search?: string): Promise<Customer[]> {
  const params = search === undefined ? undefined : { search };
  return (await api.get<Customer[]>('/customers/', { params })).data;
}

// What the list screen shows of every customer, or of those who owe, in the list's short form.
export async function fetchCustomerList(debtors: boolean): Promise<CustomerListRow[]> {
  const path = debtors ? '/customers/debtors' : '/customers/';
  return listRowsOf((await api.get<CustomerListReply | CustomerListRow[]>(path, { params: { fields: 'list' } })).data);
}

export async function createCustomer(body: NewCustomer): Promise<Customer> {
  return (await api.post<Customer>('/customers/', body)).data;
}

export async function assignCustomerCodes(): Promise<void> {
  await api.post('/customers/assign-codes');
}

export async function fetchCustomer(id: string): Promise<Customer> {
  return (await api.get<Customer>(customerPath(id))).data;
}

export async function updateCustomer(id: string, body: CustomerUpdate): Promise<void> {
  await api.patch(customerPath(id), body);
}

export async function fetchCustomerEntries(id: string): Promise<CustomerLedgerEntry[]> {
  return (await api.get<CustomerLedgerEntry[]>(customerPath(id) + '/entries')).data;
}

// The ledger's newest `count` entries alone.
export async function fetchNewestEntries(id: string, count: number): Promise<CustomerLedgerEntry[]> {
  return (await api.get<CustomerLedgerEntry[]>(customerPath(id) + '/entries', { params: { limit: count } })).data;
}

export async function fetchSettlementDocuments(id: string): Promise<SettlementDocument[]> {
  return (await api.get<SettlementDocument[]>(customerPath(id) + '/settlement')).data;
}

export async function fetchCustomerProjects(id: string): Promise<CustomerProject[]> {
  return (await api.get<CustomerProject[]>(customerPath(id) + '/projects')).data;
}

export async function createCustomerProject(id: string, body: NewCustomerProject): Promise<CustomerProject> {
  return (await api.post<CustomerProject>(customerPath(id) + '/projects', body)).data;
}

export async function updateProjectLimit(id: string, projectId: string, creditLimit: string): Promise<void> {
  await api.patch(`${customerPath(id)}/projects/${encodeURIComponent(projectId)}`, { credit_limit: creditLimit });
}

export async function postOpeningBalance(id: string, body: OpeningBalance): Promise<void> {
  await api.post(customerPath(id) + '/opening-balance', body);
}

export async function postRepayment(id: string, body: CustomerRepayment): Promise<void> {
  await api.post(customerPath(id) + '/repayments', body);
}

export async function postDeposit(id: string, body: CustomerDeposit): Promise<void> {
  await api.post(customerPath(id) + '/deposits', body);
}

export async function postWithdrawal(id: string, body: CustomerWithdrawal): Promise<void> {
  await api.post(customerPath(id) + '/withdrawals', body);
}

export async function postAdjustment(id: string, body: CustomerAdjustment): Promise<void> {
  await api.post(customerPath(id) + '/adjustments', body);
}

// The customer's statement; an error reply is an error here, never a document.
export async function fetchStatementPdf(id: string): Promise<Blob> {
  const reply = await api.get<Blob>(customerPath(id) + '/statement.pdf', { responseType: 'blob' });
  return new Blob([reply.data], { type: 'application/pdf' });
}

export async function fetchLoyaltyAccount(id: string): Promise<LoyaltyAccount> {
  return (await api.get<LoyaltyAccount>(`/loyalty/customers/${encodeURIComponent(id)}`)).data;
}

// Points exchanged for a discount granted at the till; answers the discount's value.
export async function redeemLoyaltyPoints(id: string, points: number): Promise<string> {
  const path = `/loyalty/customers/${encodeURIComponent(id)}/redeem`;
  return (await api.post<{ value_gnf: string }>(path, { points })).data.value_gnf;
}

export async function fetchLoyaltySettings(): Promise<LoyaltySettings> {
  return (await api.get<LoyaltySettings>('/loyalty/settings')).data;
}

export async function fetchCustomerOrderInvoices(id: string): Promise<OrderInvoice[]> {
  return (await api.get<OrderInvoice[]>(`/distribution/customers/${encodeURIComponent(id)}/invoices`)).data;
}

// The PDF of an order invoice; an error reply is an error here, never a document.
export async function fetchOrderInvoicePdf(invoiceId: string): Promise<Blob> {
  const path = `/distribution/order-invoices/${encodeURIComponent(invoiceId)}/invoice.pdf`;
  const reply = await api.get<Blob>(path, { responseType: 'blob' });
  return new Blob([reply.data], { type: 'application/pdf' });
}

export async function fetchTreasuryAccounts(): Promise<TreasuryAccount[]> {
  return (await api.get<TreasuryAccount[]>('/treasury/accounts')).data;
}

export async function fetchEmployees(): Promise<Employee[]> {
  return (await api.get<Employee[]>('/payroll/employees')).data;
}

// The factor of a recruiter's distribution bonus, as the company profile states it.
export async function fetchRecruiterMultiplier(): Promise<string | undefined> {
  return (await api.get<TenantProfile>('/tenant/profile')).data.distribution_recruiter_multiplier;
}

export async function fetchDashboardSummary(): Promise<DashboardSummary> {
  return (await api.get<DashboardSummary>('/dashboard/summary')).data;
}

// Without a period, the server's default window (the 30 days ending today).
export async function fetchSalesTrends(period?: ReportPeriod): Promise<SalesTrends> {
  return (await api.get<SalesTrends>('/reports/trends', { params: period })).data;
}

// A CSV export as it came. A refusal's body arrives as binary data too: its JSON is read back into
// the error, so that the screen shows the server's own message.
export async function fetchReportFile(path: string, period?: ReportPeriod): Promise<Blob> {
  try {
    return (await api.get<Blob>(path, { params: period, responseType: 'blob' })).data;
  } catch (error) {
    const response = axios.isAxiosError(error) ? error.response : undefined;
    if (response && typeof Blob !== 'undefined' && response.data instanceof Blob) {
      try {
        response.data = JSON.parse(await response.data.text()) as unknown;
      } catch {
        // Not JSON: the text by status stands.
      }
    }
    throw error;
  }
}

// The actions on a saved invoicing document.
const documentPath = (id: string) => `/invoicing/documents/${encodeURIComponent(id)}`;

// Answers the sending's status: "simulated" while WhatsApp is not configured.
export async function sendInvoiceByWhatsApp(id: string): Promise<string> {
  return (await api.post<{ status: string }>(`/messaging/whatsapp/sale-invoice/${encodeURIComponent(id)}`, {})).data.status;
}

// No lines: the stock already left at issue, the goods are only marked handed over.
export async function postHandOver(id: string, lines?: HandOverLine[]): Promise<void> {
  await api.post(documentPath(id) + '/delivered', lines ? { lines } : {});
}

export async function postIntroducer(id: string, body: IntroducerBody | Record<string, never>): Promise<void> {
  await api.post(documentPath(id) + '/introducer', body);
}

export async function cancelProforma(id: string): Promise<void> {
  await api.delete(documentPath(id));
}

// Answers the new customer order's id.
export async function postToOrder(id: string, onCredit: boolean): Promise<string> {
  return (await api.post<{ id: string }>(documentPath(id) + '/to-order', { on_credit: onCredit })).data.id;
}
