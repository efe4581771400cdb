// The point of sale's calls of the local server: the sale and its lines, the cash sessions.
import axios from 'axios';
import { api } from '../core/api';
import { quantityText, type Quantity } from '../core/quantity';
import type { Store } from '../core/records';
import type { ReceiptTicket } from '../printing';
import type {
  CashSession,
  CreditNote,
  Customer,
  DeliveryChoice,
  ExpenseCategory,
  MiscItemRequest,
  NegotiatedLine,
  PaymentMethod,
  Sale,
  SaleChannel,
  TreasuryAccount,
  ZReport,
} from './records';

export async function createSale(storeId: string, channel: SaleChannel): Promise<Sale> {
  return (await api.post<Sale>('/pos/sales', { store_id: storeId, channel })).data;
}

export async function fetchSale(id: string): Promise<Sale> {
  return (await api.get<Sale>(`/pos/sales/${encodeURIComponent(id)}`)).data;
}

export async function postSaleItem(
  saleId: string,
  variantId: string,
  quantity: Quantity,
  packagingId: string | null,
): Promise<Sale> {
  const body = { variant_id: variantId, quantity: quantityText(quantity), packaging_id: packagingId };
  return (await api.post<Sale>(`/pos/sales/${encodeURIComponent(saleId)}/items`, body)).data;
}

export async function postNegotiatedItem(saleId: string, line: NegotiatedLine): Promise<Sale> {
  return (await api.post<Sale>(`/pos/sales/${encodeURIComponent(saleId)}/items`, line)).data;
}

// The server refused the call for want of a right or an approval (a price under the floor).
export function isForbidden(error: unknown): boolean {
  return axios.isAxiosError(error) && error.response?.status === 403;
}

export async function postMiscItem(saleId: string, line: MiscItemRequest): Promise<Sale> {
  return (await api.post<Sale>(`/pos/sales/${encodeURIComponent(saleId)}/misc-items`, line)).data;
}

export async function patchDiscount(saleId: string, amount: string): Promise<Sale> {
  return (await api.patch<Sale>(`/pos/sales/${encodeURIComponent(saleId)}/discount`, { amount })).data;
}

export async function patchSaleCustomer(saleId: string, customerId: string | null): Promise<Sale> {
  const path = `/pos/sales/${encodeURIComponent(saleId)}/customer`;
  return (await api.patch<Sale>(path, { customer_id: customerId })).data;
}

export async function searchCustomers(text: string): Promise<Customer[]> {
  return (await api.get<Customer[]>('/customers/', { params: { search: text } })).data;
}

export async function fetchExpenseCategories(): Promise<ExpenseCategory[]> {
  return (await api.get<ExpenseCategory[]>('/expenses/categories')).data;
}

export async function fetchTreasuryAccounts(): Promise<TreasuryAccount[]> {
  return (await api.get<TreasuryAccount[]>('/treasury/accounts')).data;
}

export async function patchSaleItem(saleId: string, itemId: string, quantity: Quantity): Promise<Sale> {
  const path = `/pos/sales/${encodeURIComponent(saleId)}/items/${encodeURIComponent(itemId)}`;
  return (await api.patch<Sale>(path, { quantity: quantityText(quantity) })).data;
}

export async function deleteSaleItem(saleId: string, itemId: string): Promise<Sale> {
  const path = `/pos/sales/${encodeURIComponent(saleId)}/items/${encodeURIComponent(itemId)}`;
  return (await api.delete<Sale>(path)).data;
}

export async function cancelSale(saleId: string): Promise<void> {
  await api.post(`/pos/sales/${encodeURIComponent(saleId)}/cancel`, {});
}

// Asked for at the register's start too, with its first lists.
export { fetchCurrentCashSession } from './catalogue/lists';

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
