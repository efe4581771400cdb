// The sales history's calls: the list, refund, return with its credit note, exchange, and what the
// dialogs pick from (treasury accounts, catalogue).
import { api } from '../../core/api';
import type { Product } from '../../catalogue';
import type { RefundMode } from '../../core/vocabulary';
import type { Sale } from '../records';
import type { QuantityLine, SaleExchange, SaleReturnReply, SalesFilters, TreasuryAccount } from './records';

const salePath = (id: string) => `/pos/sales/${encodeURIComponent(id)}`;

export async function fetchSales(filters: SalesFilters): Promise<Sale[]> {
  const params: Record<string, string> = { limit: '200' };
  if (filters.storeId) params.store_id = filters.storeId;
  if (filters.status) params.status = filters.status;
  if (filters.dateFrom) params.date_from = filters.dateFrom;
  if (filters.dateTo) params.date_to = filters.dateTo;
  return (await api.get<Sale[]>('/pos/sales', { params })).data;
}

export async function refundSale(id: string, reason: string | null): Promise<Sale> {
  return (await api.post<Sale>(salePath(id) + '/refund', { reason })).data;
}

export interface SaleReturnRequest {
  lines: QuantityLine[];
  reason: string | null;
  refund_mode: RefundMode;
  account_id: string | null;
}

export async function postReturn(id: string, body: SaleReturnRequest): Promise<SaleReturnReply> {
  return (await api.post<SaleReturnReply>(salePath(id) + '/returns', body)).data;
}

// The credit note of a return as a PDF, or null when it cannot be had: the return is recorded
// either way, so a failed download shows nothing.
export async function fetchCreditNotePdf(returnId: string): Promise<Blob | null> {
  try {
    const path = `/pos/returns/${encodeURIComponent(returnId)}/credit-note.pdf`;
    const reply = await api.get<Blob>(path, { responseType: 'blob' });
    return new Blob([reply.data], { type: 'application/pdf' });
  } catch {
    return null;
  }
}

export interface SaleExchangeRequest {
  return_lines: QuantityLine[];
  new_items: { variant_id: string; quantity: string }[];
  reason: string | null;
}

export async function postExchange(id: string, body: SaleExchangeRequest): Promise<SaleExchange> {
  return (await api.post<SaleExchange>(salePath(id) + '/exchange', body)).data;
}

export async function fetchTreasuryAccounts(): Promise<TreasuryAccount[]> {
  return (await api.get<TreasuryAccount[]>('/treasury/accounts')).data;
}

export async function fetchProducts(): Promise<Product[]> {
  return (await api.get<Product[]>('/catalogue/products')).data;
}
