// The stock and purchasing calls of the local server, and the side lists their screens read.
import type { Product } from '../catalogue';
import { api } from '../core/api';
import type {
  AutoReorderReply,
  CurrencyRate,
  ExpenseCategory,
  FiscalSettings,
  ForecastRow,
  FxPartyBalance,
  InventoryBody,
  InvoiceBody,
  LossBody,
  NamedStore,
  NewOrderBody,
  NewSupplierBody,
  OrderChange,
  PaymentBody,
  PurchaseOrder,
  ReceiveBody,
  RestockBody,
  SendBody,
  StockLevel,
  StockMovement,
  Supplier,
  SupplierChange,
  SupplierInvoice,
  SupplierLedgerEntry,
  SupplierPayment,
  TransferBody,
  TreasuryAccount,
} from './records';

const id = (value: string) => encodeURIComponent(value);
const bySupplier = (supplierId: string) => ({ params: { supplier_id: supplierId } });

// ---- side lists ----

export async function fetchStores(): Promise<NamedStore[]> {
  return (await api.get<NamedStore[]>('/stores/')).data;
}
export async function fetchProducts(): Promise<Product[]> {
  return (await api.get<Product[]>('/catalogue/products')).data;
}
export async function fetchExpenseCategories(): Promise<ExpenseCategory[]> {
  return (await api.get<ExpenseCategory[]>('/expenses/categories')).data;
}
export async function createExpenseCategory(name: string): Promise<ExpenseCategory> {
  return (await api.post<ExpenseCategory>('/expenses/categories', { name })).data;
}
export async function fetchTreasuryAccounts(): Promise<TreasuryAccount[]> {
  return (await api.get<TreasuryAccount[]>('/treasury/accounts')).data;
}
export async function fetchCurrencyRates(): Promise<CurrencyRate[]> {
  return (await api.get<CurrencyRate[]>('/currency/rates')).data;
}
export async function fetchFiscal(): Promise<FiscalSettings> {
  return (await api.get<FiscalSettings>('/tenant/fiscal')).data;
}
export async function fetchSupplierFxDebts(): Promise<FxPartyBalance[]> {
  return (await api.get<FxPartyBalance[]>('/fx/parties', { params: { party_type: 'supplier' } })).data;
}

// ---- stock ----

export async function fetchStockLevels(): Promise<StockLevel[]> {
  return (await api.get<StockLevel[]>('/stock/')).data;
}
export async function updateThreshold(levelId: string, threshold: number): Promise<void> {
  await api.patch(`/stock/${id(levelId)}/threshold`, { threshold });
}
export async function postRestock(body: RestockBody): Promise<void> {
  await api.post('/stock/restock', body);
}
export async function postInventory(body: InventoryBody): Promise<void> {
  await api.post('/stock/inventory', body);
}
export async function postTransfer(body: TransferBody): Promise<void> {
  await api.post('/stock/transfer', body);
}
export async function postLoss(body: LossBody): Promise<void> {
  await api.post('/stock/loss', body);
}
export async function fetchMovements(): Promise<StockMovement[]> {
  return (await api.get<StockMovement[]>('/stock/movements')).data;
}

// ---- suppliers ----

export async function fetchSuppliers(): Promise<Supplier[]> {
  return (await api.get<Supplier[]>('/suppliers')).data;
}
export async function fetchSupplier(supplierId: string): Promise<Supplier> {
  return (await api.get<Supplier>(`/suppliers/${id(supplierId)}`)).data;
}
export async function createSupplier(body: NewSupplierBody): Promise<void> {
  await api.post('/suppliers', body);
}
export async function updateSupplier(supplierId: string, body: SupplierChange): Promise<void> {
  await api.patch(`/suppliers/${id(supplierId)}`, body);
}
export async function assignSupplierCodes(): Promise<number> {
  return (await api.post<{ assigned: number }>('/suppliers/assign-codes')).data.assigned;
}
export async function fetchSupplierLedger(supplierId: string): Promise<SupplierLedgerEntry[]> {
  return (await api.get<SupplierLedgerEntry[]>(`/suppliers/${id(supplierId)}/ledger`)).data;
}
export async function fetchSupplierInvoices(supplierId: string): Promise<SupplierInvoice[]> {
  return (await api.get<SupplierInvoice[]>('/suppliers/invoices', bySupplier(supplierId))).data;
}
export async function createSupplierInvoice(supplierId: string, body: InvoiceBody): Promise<void> {
  await api.post(`/suppliers/${id(supplierId)}/invoices`, body);
}
export async function cancelSupplierInvoice(invoiceId: string): Promise<void> {
  await api.post(`/suppliers/invoices/${id(invoiceId)}/cancel`);
}
export async function createSupplierPayment(supplierId: string, body: PaymentBody): Promise<void> {
  await api.post(`/suppliers/${id(supplierId)}/payments`, body);
}
export async function fetchSupplierPayments(supplierId: string): Promise<SupplierPayment[]> {
  return (await api.get<SupplierPayment[]>('/suppliers/payments', bySupplier(supplierId))).data;
}
export async function sendPaymentVoucherByWhatsApp(paymentId: string): Promise<void> {
  await api.post(`/messaging/whatsapp/supplier-payment/${id(paymentId)}`, {});
}

// ---- purchase orders ----

export async function fetchOrders(supplierId?: string): Promise<PurchaseOrder[]> {
  return (await api.get<PurchaseOrder[]>('/suppliers/orders', supplierId ? bySupplier(supplierId) : undefined)).data;
}
export async function createOrder(body: NewOrderBody): Promise<void> {
  await api.post('/suppliers/orders', body);
}
export async function updateOrder(orderId: string, body: OrderChange): Promise<void> {
  await api.patch(`/suppliers/orders/${id(orderId)}`, body);
}
export async function sendOrder(orderId: string, body: SendBody): Promise<void> {
  await api.post(`/suppliers/orders/${id(orderId)}/send`, body);
}
export async function receiveOrder(orderId: string, body: ReceiveBody): Promise<void> {
  await api.post(`/suppliers/orders/${id(orderId)}/receive`, body);
}
export async function cancelOrder(orderId: string): Promise<void> {
  await api.post(`/suppliers/orders/${id(orderId)}/cancel`, {});
}

// ---- forecast ----

export async function fetchForecast(): Promise<ForecastRow[]> {
  return (await api.get<ForecastRow[]>('/suppliers/forecast')).data;
}
export async function autoReorder(storeId: string): Promise<AutoReorderReply> {
  return (await api.post<AutoReorderReply>('/suppliers/auto-reorder', { store_id: storeId })).data;
}

// ---- documents: paths under /api/v1 ----

export const supplierDocuments = {
  statement: (supplierId: string) => `/api/v1/suppliers/${id(supplierId)}/statement.pdf`,
  voucher: (paymentId: string) => `/api/v1/suppliers/payments/${id(paymentId)}/voucher.pdf`,
  acknowledgment: (invoiceId: string) => `/api/v1/suppliers/invoices/${id(invoiceId)}/debt-acknowledgment.pdf`,
  purchaseOrder: (orderId: string) => `/api/v1/suppliers/orders/${id(orderId)}/purchase-order.pdf`,
  receiptVoucher: (orderId: string) => `/api/v1/suppliers/orders/${id(orderId)}/receipt-voucher.pdf`,
};
