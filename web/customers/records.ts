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
