// Records of the offline till and of the synchronisation, as the local server sends them and as
// the device keeps them. Money fields are decimal strings.

// The terminal this device registered as, kept on the device.
export interface StoredTerminal {
  id: string;
  code: string;
  store_id: string;
  name: string;
  disabled?: boolean;
}

// Reply of POST /offline/terminals/register.
export interface Terminal {
  id: string;
  code: string;
  store_id: string;
  name: string;
  last_numbers?: { sale_invoice?: number | null } | null;
}

export interface InvoiceCounter {
  year: number;
  last: number;
}

export interface OfflinePayment {
  method: string;
  amount: string;
  idempotency_key: string;
}

export interface OfflineRejection {
  message: string;
  status: number | null;
  at: string;
}

// Kept on the device only, for the ticket of the queued sale.
export interface OfflineLocal {
  customer_name: string | null;
  total: string;
  items: { label: string; quantity: number; unit_price: string; line_total: string }[];
  payments: { method: string; amount: string }[];
}

export interface OfflineSale {
  client_reference: string;
  store_id: string;
  channel: string;
  customer_id: string | null;
  draft_sale_id: string;
  delivery: string;
  terminal_id: string | null;
  invoice_number: string | null;
  // The cash session open when it was sold (absent from sales queued before the device kept it).
  cash_session_id?: string | null;
  sold_at: string;
  local: OfflineLocal;
  pending_payments: OfflinePayment[];
  items: { variant_id: string; quantity: number }[];
  payments: OfflinePayment[];
  rejection?: OfflineRejection;
}

// What the queue reads of the register's sale when it takes it (the register's `Sale` has more).
export interface DraftSale {
  id: string;
  store_id: string;
  channel: string;
  customer_id: string | null;
  customer_name: string | null;
  total_amount: string;
  balance_due: string;
  items: readonly { variant_id: string | null; label: string; quantity: number; unit_price: string; line_total: string }[];
  payments: readonly { id: string; method: string; amount: string }[];
}

export interface FlushResult {
  sent: number;
  rejected: number;
}

// Reply of GET /local/sync/status (desktop shell).
export interface LocalSyncStatus {
  activated: boolean;
  central_reachable: boolean;
  session_expired: boolean;
  last_error: string | null;
  waiting_sales: number;
  waiting_other: number;
  refused_documents: number;
  refused_examples: { reason: string }[];
  last_push_at: string | null;
  last_pull_at: string | null;
  terminal_code?: string;
  central_url?: string;
}

export interface UpdateInfo {
  available: boolean;
  commit?: string;
  version?: string | null;
}

export type UpdateDownloadState = 'downloading' | 'ready' | 'failed';

export interface UpdateDownload {
  state: UpdateDownloadState;
  downloaded?: number | null;
  total?: number | null;
  path?: string | null;
  error?: string | null;
}
