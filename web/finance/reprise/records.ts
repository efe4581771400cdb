// The wire records of the history takeover and of the lists its page reads.

export interface RepriseCounts {
  opening_stock_movements: number;
  opening_supplier_invoices: number;
  opening_purchase_orders: number;
  opening_customer_orders: number;
  opening_pos_sales: number;
}

export interface RepriseStatus {
  opening_closed: boolean;
  go_live_date: string | null;
  counts: RepriseCounts;
}

export interface RepriseDocuments {
  supplier_invoices: { id: string; number: string | null; invoice_date: string; outstanding: string }[];
  purchase_orders: { id: string; reference: string | null; status: string; total: string }[];
  customer_orders: { id: string; reference: string | null; status: string; total: string }[];
  pos_sales: { id: string; sale_date: string; total: string }[];
}

export interface NamedRow {
  id: string;
  name: string;
}

// A customer or a supplier of the opening-balance tabs, or a counter customer.
export interface Party {
  id: string;
  code: string | null;
  name: string;
  balance: number;
}

export interface InventoryLine {
  variant_id: string;
  quantity: string;
}
export interface PurchaseLine {
  variant_id: string;
  quantity: string;
  received_qty: string;
  unit_cost: string;
}
export interface CustomerOrderLine {
  variant_id: string;
  quantity: string;
  delivered_qty: string;
  unit_price: string;
}
export interface SaleLine {
  variant_id: string;
  quantity: string;
  unit_price: string;
}

export interface SupplierInvoiceBody {
  amount: string;
  invoice_date: string;
  number: string | null;
}
export interface PurchaseOrderBody {
  store_id: string;
  supplier_reference: string | null;
  expected_date: string | null;
  lines: PurchaseLine[];
}
export interface CustomerOrderBody {
  customer_id: string;
  store_id: string;
  note: string | null;
  lines: CustomerOrderLine[];
}
export interface PosSaleBody {
  store_id: string;
  customer_id: string | null;
  sale_date: string | null;
  lines: SaleLine[];
}
