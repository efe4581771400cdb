// Records of the point of sale as the local server sends them. Money fields are decimal strings,
// quantities JSON numbers with at most three decimals.
import type { DeliveryChoice, PaymentMethod, SaleChannel, SaleStatus } from '../core/vocabulary';

export type { DeliveryChoice, PaymentMethod, SaleChannel, SaleStatus };

export interface SaleItem {
  id: string;
  variant_id: string | null;
  label: string;
  quantity: number;
  packaging_id: string | null;
  unit_price: string;
  unit_display_price: string;
  line_total: string;
  is_misc: boolean;
  delivered_qty?: number;
  remaining_qty: number;
  // Taken back by returns and exchanges so far (absent counts as 0).
  returned_qty?: number;
}

export interface SalePayment {
  id: string;
  method: PaymentMethod | (string & {});
  amount: string;
  status: string;
  external_reference: string | null;
}

export interface Sale {
  id: string;
  store_id: string;
  status: SaleStatus | (string & {});
  channel: SaleChannel | (string & {});
  receipt_number: string | null;
  invoice_number: string | null;
  created_at: string;
  customer_id: string | null;
  customer_name: string | null;
  customer_loyalty_points: number | null;
  pricing_mode: string;
  discount_amount: string;
  total_amount: string;
  paid_amount: string;
  balance_due: string;
  stock_mode: string;
  fully_delivered: boolean;
  delivery_pct?: number;
  has_returns: boolean;
  // What the returns credited so far (absent counts as 0).
  returned_amount?: string;
  items: SaleItem[];
  payments: SalePayment[];
}

export interface CreditNote {
  id: string;
  credit_note_number: string;
  balance: string;
}

// A sale still open that holds payments booked into the session.
export interface OpenPaidSale {
  id: string;
  created_at: string;
  total: string;
  paid: string;
}

export interface CashSession {
  id: string;
  store_id: string;
  opened_at: string;
  opening_float: string;
  // In the reply of the current session only.
  open_sales_with_payments?: OpenPaidSale[];
}

// Sales booked into a closed session after its closing (offline sales uploaded late).
export interface ZAfterClose {
  sales_count: number;
  total_sales: string;
  by_method: Record<string, string>;
  cash: string;
  expected_cash: string;
  cash_variance: string | null;
}

// The cash lines add up: float + cash_sales + cash_open_sales − cash_refunds − cash_returns − cash_other_out
// = expected_cash. Reports frozen before these lines existed lack them.
export interface ZReport {
  sales_count: number;
  items_sold: number;
  average_basket: string;
  by_method: Record<string, string>;
  by_channel: Record<string, string>;
  total_sales: string;
  total_discount: string;
  refunds?: string;
  returns?: string;
  open_sales_by_method?: Record<string, string>;
  opening_float: string;
  cash_sales?: string;
  cash_open_sales?: string;
  cash_refunds?: string;
  cash_returns?: string;
  cash_other_out?: string;
  expected_cash: string;
  counted_cash: string | null;
  cash_variance: string | null;
  after_close?: ZAfterClose;
}

// A sale in one of these can still take lines and payments, and is the one the register resumes.
export const OPEN_SALE_STATUSES: readonly string[] = ['draft', 'awaiting_payment'];

export function isOpenSale(sale: Pick<Sale, 'status'> | null | undefined): boolean {
  return sale != null && OPEN_SALE_STATUSES.includes(sale.status);
}

// The fields of a customer that the till shows and attaches.
export interface Customer {
  id: string;
  code: string | null;
  full_name: string;
  phone: string;
  customer_type: 'retail' | 'b2b' | (string & {});
  discount_rate: string;
  loyalty_points: number;
}

export interface ExpenseCategory {
  id: string;
  name: string;
}

export interface TreasuryAccount {
  id: string;
  name: string;
}

// A line posted at a price other than the catalogue's.
export interface NegotiatedLine {
  variant_id: string;
  quantity: number;
  packaging_id: string | null;
  negotiated_price: string;
  reason?: string;
  manager_pin?: string;
}

export interface MiscItemRequest {
  label: string;
  quantity: string;
  unit_price: string;
  expense_category_id: string | null;
  expense_amount: string | null;
  expense_account_id: string | null;
  expense_note: string | null;
}
