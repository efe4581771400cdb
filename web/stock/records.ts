// Records of the stock and purchasing API, with the server's field names. Quantities and amounts
// may come as JSON numbers or decimal texts: they are read with the core's parsers, never as floats.

export type WireQuantity = string | number;

// The stock of one variant in one store (rows of GET /stock/); the register reads it too.
export interface StockLevel {
  id: string;
  store_id: string;
  variant_id: string;
  product: string;
  variant: string;
  sku?: string | null;
  quantity: WireQuantity;
  unit: string;
  reserved?: WireQuantity | null;
  threshold: WireQuantity;
  stock_value: string;
  needs_reorder: boolean;
}

export type StockMovementType =
  | 'sale'
  | 'return'
  | 'restock'
  | 'adjustment'
  | 'loss'
  | 'transfer_in'
  | 'transfer_out'
  | 'production_in'
  | 'production_out'
  | 'opening'
  | 'merge_in'
  | 'merge_out';

// One entry of the stock journal (GET /stock/movements, newest first).
export interface StockMovement {
  id: string;
  created_at: string;
  product: string;
  variant: string;
  sku?: string | null;
  store_id: string;
  movement_type: StockMovementType | (string & {});
  quantity: WireQuantity;
  quantity_after: WireQuantity;
  note: string | null;
  transfer_ref: string | null;
}

export type LossReason = 'casse' | 'perte' | 'démarque' | 'péremption' | 'vol' | 'autre';
export type TransferChargeKind = 'transport' | 'handling_source' | 'handling_destination' | 'other';

export interface TransferCharge {
  kind: TransferChargeKind;
  amount: string;
  category_id?: string;
  account_id: string;
  description?: string;
}

export interface RestockBody {
  store_id: string;
  variant_id: string;
  quantity: number;
  packaging_id?: string;
  note?: string;
  supplier_id?: string;
  unit_cost?: string;
  reference?: string;
}
export interface InventoryBody {
  store_id: string;
  variant_id: string;
  counted_quantity: number;
  note?: string;
}
export interface TransferBody {
  source_store_id: string;
  target_store_id: string;
  variant_id: string;
  quantity: number;
  note?: string;
  charges: TransferCharge[];
}
export interface LossBody {
  store_id: string;
  variant_id: string;
  quantity: number;
  reason?: LossReason;
  note?: string;
}

export interface Supplier {
  id: string;
  code?: string | null;
  name: string;
  phone: string | null;
  email: string | null;
  notes: string | null;
  is_active: boolean;
  currency_code?: string | null;
  balance: string;
  payment_terms_days: number;
}

export type PurchaseOrderStatus = 'draft' | 'sent' | 'partially_received' | 'received' | 'cancelled';

export interface PurchaseOrderItem {
  id: string;
  variant_id: string | null;
  label: string;
  quantity: WireQuantity;
  received_qty: WireQuantity;
  unit_cost: string;
  unit_cost_fx: string | null;
  line_note: string | null;
}

export interface PurchaseOrder {
  id: string;
  reference?: string | null;
  supplier_id: string;
  store_id: string;
  expected_date: string | null;
  supplier_reference: string | null;
  payment_terms_days: number | null;
  currency_code: string;
  fx_rate: string | null;
  total_amount: string;
  status: PurchaseOrderStatus | (string & {});
  sent_at: string | null;
  received_at: string | null;
  created_at: string;
  delivery_note_ref: string | null;
  items: PurchaseOrderItem[];
}

export type SupplierInvoiceStatus = 'open' | 'partially_paid' | 'paid' | 'cancelled';

export interface SupplierInvoice {
  id: string;
  number: string | null;
  invoice_date: string;
  due_date: string | null;
  amount: string;
  paid_amount: string;
  outstanding: string;
  status: SupplierInvoiceStatus | (string & {});
  currency_code: string;
  fx_amount: string | null;
  fx_rate: string | null;
  outstanding_fx: string | null;
}

export type SupplierLedgerEntryType = 'invoice' | 'payment' | 'adjustment';

export interface SupplierLedgerEntry {
  id: string;
  entry_date: string;
  entry_type: SupplierLedgerEntryType | (string & {});
  amount: string;
  balance_after: string;
  note: string | null;
}

export interface SupplierPayment {
  id: string;
  reference: string;
}

export type SupplierPaymentMethod = 'bank' | 'cash' | 'emoney' | 'cheque' | 'other';

export interface ForecastRow {
  store_id: string;
  variant_id: string;
  label: string;
  quantity_on_hand: WireQuantity;
  daily_sales: number;
  days_remaining: number | null;
  recommended_quantity: number;
  unit_cost: string;
  preferred_supplier_id: string | null;
}

export interface AutoReorderReply {
  orders: unknown[];
  unassigned: unknown[];
}

export interface NewSupplierBody {
  name: string;
  phone?: string;
  email?: string;
  currency_code?: string;
}
export interface SupplierChange {
  name: string;
  phone: string | null;
  email: string | null;
  notes: string | null;
  is_active: boolean;
  currency_code?: string;
  payment_terms_days?: number;
}
export interface InvoiceBody {
  amount: string;
  number: string | null;
  invoice_date: string;
  due_date: string | null;
  currency_code?: string;
  fx_rate?: string;
}
export interface PaymentBody {
  amount: string;
  method: SupplierPaymentMethod | null;
  account_id: string | null;
  payment_date: string;
  note: string | null;
  idempotency_key: string;
  currency_code?: 'GNF';
  fx_currency?: string | null;
  fx_amount?: string | null;
  fx_rate?: string | null;
}

// A line of the order bodies.
export interface OrderLineBody {
  variant_id?: string;
  label?: string;
  quantity: number;
  unit_cost?: string;
  line_note?: string;
  packaging_id?: string;
  price_confirmed?: true;
}
export interface NewOrderBody {
  supplier_id: string;
  store_id: string;
  expected_date?: string;
  supplier_reference?: string;
  payment_terms_days?: number;
  currency_code: string;
  fx_rate?: string;
  lines: OrderLineBody[];
}
export interface OrderChange {
  expected_date: string | null;
  supplier_reference: string | null;
  payment_terms_days: number | null;
  currency_code: string;
  fx_rate: string | null;
  lines: OrderLineBody[];
}
export interface SendBody {
  supplier_reference?: string;
  note?: string;
}
export interface ReceiveBody {
  received_at?: string;
  delivery_note_ref?: string;
  note?: string;
  lines: { variant_id: string; received_qty: string }[];
}

// Records of other areas that these screens read.
export interface NamedStore {
  id: string;
  name: string;
}
export interface TreasuryAccount {
  id: string;
  name: string;
  currency_code?: string | null;
}
export interface ExpenseCategory {
  id: string;
  name: string;
}
export interface CurrencyRate {
  currency_code: string;
  rate_to_base: string;
}
export interface FxPartyBalance {
  party_id: string;
  currency_code: string;
  fx_balance: string;
  book_gnf: string;
  unrealized_gnf?: string | null;
}
export interface FiscalSettings {
  debt_acknowledgment_enabled?: boolean;
}
