// The /reprise calls, the opening-balance calls of the customers and suppliers, and the lists the
// takeover page reads.
import type { Product } from '../../catalogue';
import { api } from '../../core/api';
import type {
  CustomerOrderBody,
  InventoryLine,
  NamedRow,
  PosSaleBody,
  PurchaseOrderBody,
  RepriseDocuments,
  RepriseStatus,
  SupplierInvoiceBody,
} from './records';

const id = (value: string) => encodeURIComponent(value);

export async function fetchRepriseStatus(): Promise<RepriseStatus> {
  return (await api.get<RepriseStatus>('/reprise/status')).data;
}
export async function fetchRepriseDocuments(): Promise<RepriseDocuments> {
  return (await api.get<RepriseDocuments>('/reprise/documents')).data;
}
export async function saveGoLiveDate(goLiveDate: string): Promise<void> {
  await api.patch('/reprise/config', { go_live_date: goLiveDate });
}
export async function closeReprise(): Promise<void> {
  await api.post('/reprise/close');
}
export async function applyOpeningInventory(storeId: string, lines: InventoryLine[]): Promise<number> {
  return (await api.post<{ applied: number }>('/reprise/inventory', { store_id: storeId, lines })).data.applied;
}
export async function postOpeningSupplierInvoice(supplierId: string, body: SupplierInvoiceBody): Promise<void> {
  await api.post('/reprise/suppliers/' + id(supplierId) + '/invoice', body);
}
export async function postOpeningPurchaseOrder(supplierId: string, body: PurchaseOrderBody): Promise<void> {
  await api.post('/reprise/suppliers/' + id(supplierId) + '/order', body);
}
export async function postOpeningCustomerOrder(body: CustomerOrderBody): Promise<void> {
  await api.post('/reprise/customer-order', body);
}
export async function postOpeningPosSale(body: PosSaleBody): Promise<void> {
  await api.post('/reprise/pos-sale', body);
}

// Opening balances of the two tabs.
export type PartyKind = 'customers' | 'suppliers';
export async function fetchPartyRows(kind: PartyKind): Promise<Record<string, unknown>[]> {
  return (await api.get<Record<string, unknown>[]>(kind === 'customers' ? '/customers/' : '/suppliers')).data;
}
export async function postOpeningBalance(kind: PartyKind, partyId: string, amount: string): Promise<void> {
  await api.post('/' + kind + '/' + id(partyId) + '/opening-balance', { amount, note: "Reprise d'historique" });
}

// The lookups.
export async function fetchStores(): Promise<NamedRow[]> {
  return (await api.get<NamedRow[]>('/stores/')).data;
}
export async function fetchProducts(): Promise<Product[]> {
  return (await api.get<Product[]>('/catalogue/products')).data;
}
export async function fetchSuppliers(): Promise<NamedRow[]> {
  return (await api.get<NamedRow[]>('/suppliers')).data;
}
export async function fetchDistributionCustomers(): Promise<NamedRow[]> {
  return (await api.get<NamedRow[]>('/distribution/customers')).data;
}
