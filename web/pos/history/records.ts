// Records of the after-sale calls: the treasury accounts a cash refund is paid from, the reply of a
// return and of an exchange.

export interface TreasuryAccount {
  id: string;
  name: string;
  kind?: string;
  currency_code?: string;
  payment_method_key?: string | null;
  is_active?: boolean;
}

export interface SaleReturnReply {
  id: string;
  credit_note_number?: string;
  total_amount?: string;
}

export interface SaleExchange {
  credit_note: { id?: string; credit_note_number: string; total_amount: string };
  net_due: string;
  sale: { id: string };
  return_id?: string;
}

export interface QuantityLine {
  sale_item_id: string;
  quantity: string;
}

export interface SalesFilters {
  storeId: string;
  status: string;
  dateFrom: string;
  dateTo: string;
}

export const NO_FILTERS: SalesFilters = { storeId: '', status: '', dateFrom: '', dateTo: '' };
