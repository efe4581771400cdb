// Records of the distribution API: customer orders with their lines, delivery notes, invoices and
// settlement; tournées; the one delivery-note list and home deliveries. Ids are texts, money is
// decimal text, and quantities are JSON numbers or decimal texts: both are read with the core's
// parsers (web/core/money.ts, web/core/quantity.ts) before anything compares or adds them.

export type WireQuantity = number | string;

export type SalesOrderStatus = 'quote' | 'confirmed' | 'partially_delivered' | 'delivered' | 'cancelled';
export type OrderPayState = 'paid' | 'partial' | 'unpaid';
export type OrderSettlementStatus = 'unpaid' | 'partially_paid' | 'paid';
export type OrderInvoicePaymentStatus = 'unpaid' | 'partially_paid' | 'paid' | 'credit_note';
export type OrderRefundMode = 'credit' | 'cash';
export type DiscountType = 'percent' | 'amount';
export type TourneeStatus = 'in_progress' | 'closed' | 'cancelled';
export type HomeDeliveryStatus = 'pending' | 'assigned' | 'out_for_delivery' | 'delivered' | 'failed' | 'cancelled';
export type ShipmentKind = 'order' | 'home';
export type ShipmentBilling = 'invoiced' | 'to_invoice' | 'legacy';

// Progress figures of an order in the list.
export interface OrderTracking {
  paid: string;
  to_pay: string;
  pay_state: OrderPayState | (string & {});
  delivered_pct: number;
  left_to_deliver: string;
  prepaid_pending: boolean;
  age_days: number;
}

// One line of an order. Its quantities (`quantity`, `delivered_qty`, `remaining_qty`,
// `available_qty`) are counted in the variant's base unit, the unit the creation page's quantity
// field shows, whatever the packaging chosen. With a packaging, the price asked or typed at creation
// is the packaging's: the server prices quantity ÷ factor × price, and the detail shows each quantity
// with its packaging equivalent (quantity ÷ factor). `unit_price` is then the price of one base unit.
export interface SalesOrderItem {
  id: string;
  label: string;
  quantity: WireQuantity;
  delivered_qty: WireQuantity;
  remaining_qty: WireQuantity;
  available_qty: WireQuantity | null;
  unit_price: string;
  line_total: string;
  packaging_name: string | null;
  packaging_factor: WireQuantity | null;
  base_unit: string | null;
}

// A delivery note of an order.
export interface OrderDelivery {
  id: string;
  reference: string | null;
  delivered_at: string | null;
  invoice_id: string | null;
  legacy_accounted: boolean;
  total_amount: string;
  employee_id: string | null;
}

export interface SalesOrder {
  id: string;
  reference: string | null;
  status: SalesOrderStatus | (string & {});
  customer_id: string;
  customer_name?: string | null;
  store_id: string;
  store_name?: string | null;
  total_amount: string;
  discount_amount?: string | null;
  on_credit: boolean;
  due_date: string | null;
  invoice_number: string | null;
  has_legacy_invoice: boolean;
  has_uninvoiced_deliveries: boolean;
  refund_due?: string | null;
  availability_pct?: number | null;
  tracking?: OrderTracking | null;
  items?: SalesOrderItem[];
  deliveries?: OrderDelivery[];
}

// An invoice or a credit note of an order (`kind` "upfront": the whole order; "credit_note").
export interface OrderInvoice {
  id: string;
  number: string;
  kind: string;
  order_id: string | null;
  order_reference: string | null;
  issued_at: string;
  due_date: string | null;
  total_amount: string;
  outstanding: string;
  payment_status: OrderInvoicePaymentStatus | (string & {});
}

export interface OrderSettlement {
  status: OrderSettlementStatus | (string & {});
  amount_due: string;
  cash_paid: string;
  credit_outstanding: string;
}

export interface OrderPayment {
  id: string;
  payment_date: string;
  reference: string | null;
  note: string | null;
  amount: string;
}

export interface OrderDiscount {
  type: DiscountType;
  value: string;
}

// A line as the creation and the preview send it: `quantity` in base units, `unit_price` (per
// packaging when one is chosen) only when typed.
export interface OrderLineBody {
  variant_id: string;
  quantity: number;
  packaging_id?: string;
  unit_price?: string;
}

export interface OrderPreview {
  subtotal: string;
  discount_amount: string;
  total_amount: string;
  vat_amount: string;
  total_with_vat: string;
  lines: { line_total: string }[];
}

export interface OrderCreateBody {
  customer_id: string;
  store_id: string;
  on_credit: boolean;
  discount?: OrderDiscount;
  lines: OrderLineBody[];
}

// An order taken on a tournée for a shop, known or not by its phone.
export interface TourneeSaleBody {
  store_id: string;
  new_customer: { full_name: string; phone: string };
  lines: { variant_id: string; quantity: number }[];
}

export interface DeliverBody {
  lines: { item_id: string; qty: number }[];
  employee_id?: string;
}

export interface OrderAdjustment {
  order: SalesOrder;
  refund_due: string;
}

// Money recorded for an order: each carries a key made once and kept until the server has it, so
// a retry after a lost reply is the same payment.
export interface OrderPaymentBody {
  amount: string;
  account_id: string | null;
  note?: string;
  idempotency_key: string;
}

export interface CustomerRepaymentBody {
  amount: string;
  account_id: string | null;
  note?: string;
  allocations: { sales_order_id: string; amount: string }[];
  idempotency_key: string;
}

export interface OrderRefundBody {
  amount: string;
  mode: OrderRefundMode;
  note: string | null;
  account_id: string | null;
  idempotency_key: string;
}

export interface DistributionCustomer {
  id: string;
  name: string;
  customer_type: string;
}

export interface CustomerOutstanding {
  customer_id: string;
  name: string;
  credit_limit: string;
  credit_balance: string;
  next_due_date: string | null;
  overdue: boolean;
}

export interface TourneeLine {
  line_id: string;
  variant_id: string;
  label: string;
  quantity_out: WireQuantity;
  delivered: WireQuantity;
  book_remaining: WireQuantity;
  quantity_returned: WireQuantity | null;
  quantity_lost: WireQuantity | null;
}

export interface Tournee {
  id: string;
  reference: string | null;
  employee_id: string;
  store_id: string;
  mobile_store_id: string;
  status: TourneeStatus | (string & {});
  started_at: string;
  closed_at: string | null;
  note: string | null;
  lines: TourneeLine[];
}

export interface ManifestLineBody {
  variant_id: string;
  quantity: number;
}

export interface TourneeStartBody {
  employee_id: string;
  store_id: string;
  lines: ManifestLineBody[];
}

export interface TourneeCloseBody {
  returns: { variant_id: string; quantity_returned: string }[];
  note?: string;
}

export interface TourneeTransferBody {
  to_tournee_id: string;
  lines: ManifestLineBody[];
}

// One row of the delivery-note list: an order's note or a home delivery.
export interface Shipment {
  id: string;
  kind: ShipmentKind | (string & {});
  reference: string | null;
  date?: string | null;
  created_at: string;
  customer_name: string | null;
  source_id: string;
  source_reference: string | null;
  courier_name: string | null;
  total_amount: string;
  status: string;
  billing: ShipmentBilling | (string & {}) | null;
  invoice_number: string | null;
  pdf_url: string;
}

export interface HomeDelivery {
  id: string;
  status: HomeDeliveryStatus | (string & {});
  employee_id: string | null;
  recipient_name: string;
  recipient_phone: string;
  address: string;
  city: string | null;
  failure_reason: string | null;
  delivery_fee: string;
  sale_id: string;
}

export interface HomeDeliveryBody {
  sale_id: string;
  recipient_name: string;
  recipient_phone: string;
  address: string;
  city?: string;
  delivery_fee: string;
  lines: { sale_item_id: string; quantity: number }[];
}

// The sales a home delivery may carry: web-shop orders and paid sales, with what is left to hand over.
export interface DeliverableSale {
  id: string;
  status: string;
  channel: string;
  customer_id: string | null;
  store_id: string;
  total_amount: string;
  invoice_number: string | null;
  receipt_number: string | null;
  items: { id: string; label: string; remaining_qty: WireQuantity }[];
}

// The side lists the pages read from other families.
export interface NamedStore {
  id: string;
  name: string;
}

export interface TreasuryAccount {
  id: string;
  name: string;
}

export interface Employee {
  id: string;
  name: string;
  is_active: boolean;
}

export interface DeliveryCustomer {
  id: string;
  full_name: string;
  phone: string | null;
  address?: string | null;
}
