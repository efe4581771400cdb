// Wire records of the customers area: the customer, what the list and the page send, the
// sub-accounts, and the side lists the customer page reads. Money is decimal text throughout.
export type CustomerType = 'retail' | 'b2b';

export interface Customer {
  id: string;
  code: string | null;
  full_name: string;
  contact_name: string | null;
  phone: string;
  email: string | null;
  address: string | null;
  // The server may know segments this client does not.
  customer_type: CustomerType | (string & {});
  // Percent, in its shortest form ("10", "12.5"); shown as received.
  discount_rate: string;
  // "0" means no ceiling.
  credit_limit: string;
  // Above 0 the customer owes; below 0 the shop holds a credit for the customer.
  credit_balance: string;
  credit_available: string;
  payment_terms_days?: number;
  whatsapp_opt_in: boolean;
  is_active: boolean;
  recruited_by_employee_id: string | null;
  notes: string | null;
  loyalty_points: number;
}

// What the list screen shows of a customer.
export type CustomerListRow = Pick<
  Customer,
  | 'id'
  | 'code'
  | 'full_name'
  | 'contact_name'
  | 'phone'
  | 'email'
  | 'customer_type'
  | 'discount_rate'
  | 'credit_limit'
  | 'credit_balance'
  | 'payment_terms_days'
  | 'is_active'
>;

// The list in its short form: the fields' names once, then one array of values per customer.
export interface CustomerListReply {
  fields: string[];
  rows: unknown[][];
}

// The creation dialog's body: empty optional texts are left out.
export interface NewCustomer {
  full_name: string;
  contact_name?: string;
  phone: string;
  email?: string;
  address?: string;
  credit_limit: string;
  customer_type: CustomerType;
  discount_rate: string;
  payment_terms_days: number;
}

// The edit form's body: always every key, emptied texts as null.
export interface CustomerUpdate {
  full_name: string;
  contact_name: string | null;
  phone: string;
  email: string | null;
  address: string | null;
  customer_type: CustomerType;
  discount_rate: string;
  credit_limit: string;
  payment_terms_days: number;
  whatsapp_opt_in: boolean;
  is_active: boolean;
  recruited_by_employee_id: string | null;
}

// A sub-account ("chantier") of a customer.
export interface CustomerProject {
  id: string;
  name: string;
  reference: string | null;
  credit_balance: string;
  credit_limit: string;
}

export interface NewCustomerProject {
  name: string;
  reference: string | null;
  credit_limit: string;
}

export interface OpeningBalance {
  amount: string;
  project_id?: string;
  note?: string;
}

export interface CustomerLedgerEntry {
  id: string;
  created_at: string;
  entry_type: string;
  note: string | null;
  amount: string;
  balance_after: string;
  sale_id: string | null;
  sales_order_id: string | null;
  sales_order_invoice_id: string | null;
}

// An open receivable document; its key is its kind, a colon and its identifier.
export interface SettlementDocument {
  key: string;
  number: string | null;
  issued_at: string | null;
  due_date: string | null;
  outstanding: string;
  sale_id: string | null;
  sales_order_id: string | null;
  sales_order_invoice_id: string | null;
}

export interface LoyaltyEntry {
  id: string;
  entry_type: string;
  points: number;
  balance_after: number;
}

export interface LoyaltyAccount {
  loyalty_points: number;
  value_gnf: string;
  history: LoyaltyEntry[];
}

export interface LoyaltySettings {
  point_value_gnf: string;
}

// Invoices of customer orders are the distribution area's records.
export type { OrderInvoice } from '../distribution';

export interface TreasuryAccount {
  id: string;
  name: string;
}

export interface Employee {
  id: string;
  name: string;
  is_active: boolean;
}

// Each place names the segment in its own words.
export const SEGMENT_FILTER_LABELS = { all: 'Tous les segments', retail: 'Boutique', b2b: 'Grossistes' } as const;
export const CREATE_TYPE_LABELS: Record<CustomerType, string> = {
  retail: 'Particulier (boutique)',
  b2b: 'Grossiste / professionnel',
};
export const PROFILE_TYPE_LABELS: Record<CustomerType, string> = {
  retail: 'Boutique (particulier)',
  b2b: 'Grossiste / professionnel',
};

export type Segment = keyof typeof SEGMENT_FILTER_LABELS;

// One document a repayment settles: exactly one of the three identifiers is set.
export interface RepaymentAllocation {
  sale_id: string | null;
  sales_order_id: string | null;
  sales_order_invoice_id: string | null;
  amount: string;
}

export interface CustomerRepayment {
  amount: string;
  note?: string;
  account_id: string | null;
  method?: 'cash';
  project_id: string | null;
  allocations: RepaymentAllocation[];
}

export interface CustomerDeposit {
  amount: string;
  account_id: string | null;
  method: 'cash';
  project_id: string | null;
}

export interface CustomerWithdrawal {
  amount: string;
  account_id: string | null;
  method: 'cash';
}

export interface CustomerAdjustment {
  delta: string;
  note: string;
}

// ---- dashboard and reports ----------------------------------------------------------------------

// Money as decimal text (a number also reads); quantities and thresholds as numbers.
type WireMoney = string | number;

export interface DashboardSummary {
  revenue: WireMoney;
  sales_count: number;
  average_basket: WireMoney;
  credit_outstanding: WireMoney;
  estimated_margin: WireMoney;
  // A percentage, shown as sent.
  estimated_margin_rate: number | string;
  payments_by_method: { method: string; amount: WireMoney }[];
  top_products: { label: string; revenue: WireMoney }[];
  by_city: { city: string; store_count: number; sales_count: number; revenue: WireMoney }[];
  low_stock_count: number;
  low_stock: { product: string; variant: string; quantity: number | string; threshold: number | string }[];
}

export interface SalesTrends {
  total_revenue: WireMoney;
  total_sales: number;
  average_basket: WireMoney;
  series: { date: string; revenue: WireMoney }[];
  by_channel: { channel: string | null; count: number; revenue: WireMoney | null }[];
  by_payment_method: { method: string | null; count: number; amount: WireMoney | null }[];
  top_products: { label: string; quantity: number | string; revenue: WireMoney }[];
}

// The period of the ranged exports, each side YYYY-MM-DD or empty.
export interface ReportPeriod {
  from: string;
  to: string;
}

// A counter hand-over's line: the sale line and the quantity handed over, as typed.
export interface HandOverLine {
  sale_item_id: string;
  quantity: string;
}

// A document's introducer and its commission, a rate in percent or a fixed amount.
export interface IntroducerBody {
  third_party_id: string | null;
  employee_id: string | null;
  rate_pct: string | null;
  fixed_amount: string | null;
}
