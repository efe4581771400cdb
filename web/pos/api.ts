// The point of sale's calls of the local server: the sale and its lines, the cash sessions.
import { api } from '../core/api';
import type { Store } from '../core/records';
import type { ReceiptTicket } from '../printing';
import type { CashSession, CreditNote, DeliveryChoice, PaymentMethod, Sale, SaleChannel, ZReport } from './records';

export async function createSale(storeId: string, channel: SaleChannel): Promise<Sale> {
  return (await api.post<Sale>('/pos/sales', { store_id: storeId, channel })).data;
}

export async function fetchSale(id: string): Promise<Sale> {
  return (await api.get<Sale>(`/pos/sales/${encodeURIComponent(id)}`)).data;
}

export async function postSaleItem(
  saleId: string,
  variantId: string,
  quantity: number,
  packagingId: string | null,
): Promise<Sale> {
  const body = { variant_id: variantId, quantity, packaging_id: packagingId };
  return (await api.post<Sale>(`/pos/sales/${encodeURIComponent(saleId)}/items`, body)).data;
}

export async function patchSaleItem(saleId: string, itemId: string, quantity: number): Promise<Sale> {
  const path = `/pos/sales/${encodeURIComponent(saleId)}/items/${encodeURIComponent(itemId)}`;
  return (await api.patch<Sale>(path, { quantity })).data;
}

export async function deleteSaleItem(saleId: string, itemId: string): Promise<Sale> {
  const path = `/pos/sales/${encodeURIComponent(saleId)}/items/${encodeURIComponent(itemId)}`;
  return (await api.delete<Sale>(path)).data;
}

export async function cancelSale(saleId: string): Promise<void> {
  await api.post(`/pos/sales/${encodeURIComponent(saleId)}/cancel`, {});
}

export async function fetchCurrentCashSession(): Promise<CashSession> {
  return (await api.get<CashSession>('/pos/cash-sessions/current')).data;
}

export async function openCashSession(storeId: string, openingFloat: string): Promise<CashSession> {
  const body = { store_id: storeId, opening_float: openingFloat };
  return (await api.post<CashSession>('/pos/cash-sessions', body)).data;
}

export async function fetchZReport(sessionId: string): Promise<ZReport> {
  return (await api.get<ZReport>(`/pos/cash-sessions/${encodeURIComponent(sessionId)}/zreport`)).data;
}

export async function closeCashSession(sessionId: string, countedCash: string, notes: string): Promise<ZReport> {
  const body: { counted_cash: string; notes?: string } = { counted_cash: countedCash };
  if (notes.trim() !== '') body.notes = notes;
  return (await api.post<ZReport>(`/pos/cash-sessions/${encodeURIComponent(sessionId)}/close`, body)).data;
}

export async function fetchStores(): Promise<Store[]> {
  return (await api.get<Store[]>('/stores')).data;
}

export interface PaymentRequest {
  method: PaymentMethod;
  amount: string;
  idempotency_key: string;
  external_reference?: string;
}

export async function postPayment(saleId: string, payment: PaymentRequest): Promise<Sale> {
  return (await api.post<Sale>(`/pos/sales/${encodeURIComponent(saleId)}/payments`, payment)).data;
}

export async function checkoutSale(saleId: string, delivery: DeliveryChoice): Promise<Sale> {
  return (await api.post<Sale>(`/pos/sales/${encodeURIComponent(saleId)}/checkout`, { delivery })).data;
}

export interface ReceiptReply {
  data: ReceiptTicket | null;
  text: string;
}

export async function fetchReceipt(saleId: string): Promise<ReceiptReply> {
  return (await api.get<ReceiptReply>(`/pos/sales/${encodeURIComponent(saleId)}/receipt`)).data;
}

export async function fetchInvoicePdf(saleId: string): Promise<Blob> {
  const path = `/pos/sales/${encodeURIComponent(saleId)}/invoice.pdf`;
  return (await api.get<Blob>(path, { responseType: 'blob' })).data;
}

export async function postHandover(saleId: string, lines: { sale_item_id: string; quantity: string }[]): Promise<Sale> {
  return (await api.post<Sale>(`/pos/sales/${encodeURIComponent(saleId)}/handover`, { lines })).data;
}

export async function fetchCreditNotes(customerId: string): Promise<CreditNote[]> {
  return (await api.get<CreditNote[]>(`/pos/customers/${encodeURIComponent(customerId)}/credit-notes`)).data;
}
