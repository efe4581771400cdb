// The distribution area's calls of the local server, and the side lists its pages read.
import axios from 'axios';
import { api } from '../core/api';
import type { Product } from '../catalogue';
import type {
  CustomerOutstanding,
  CustomerRepaymentBody,
  DeliverableSale,
  DeliverBody,
  DeliveryCustomer,
  DistributionCustomer,
  Employee,
  HomeDelivery,
  HomeDeliveryBody,
  NamedStore,
  OrderAdjustment,
  OrderCreateBody,
  OrderDiscount,
  OrderInvoice,
  OrderLineBody,
  OrderPayment,
  OrderPaymentBody,
  OrderPreview,
  OrderRefundBody,
  OrderSettlement,
  SalesOrder,
  Shipment,
  Tournee,
  TourneeCloseBody,
  TourneeSaleBody,
  TourneeStartBody,
  TourneeTransferBody,
  ManifestLineBody,
  TreasuryAccount,
} from './records';

const id = (value: string) => encodeURIComponent(value);
const order = (orderId: string) => `/distribution/orders/${id(orderId)}`;
const tournee = (tourneeId: string) => `/tournees/${id(tourneeId)}`;
const homeDelivery = (deliveryId: string) => `/delivery/deliveries/${id(deliveryId)}`;

// ---- orders ---------------------------------------------------------------------------------

export async function fetchOrders(): Promise<SalesOrder[]> {
  return (await api.get<SalesOrder[]>('/distribution/orders')).data;
}
export async function fetchOrder(orderId: string): Promise<SalesOrder> {
  return (await api.get<SalesOrder>(order(orderId))).data;
}
export async function previewOrder(lines: OrderLineBody[], discount?: OrderDiscount): Promise<OrderPreview> {
  return (await api.post<OrderPreview>('/distribution/orders/preview', discount ? { lines, discount } : { lines })).data;
}
export async function createOrder(body: OrderCreateBody | TourneeSaleBody): Promise<void> {
  await api.post('/distribution/orders', body);
}
export async function confirmOrder(orderId: string): Promise<void> {
  await api.post(order(orderId) + '/confirm', {});
}
export async function cancelOrder(orderId: string): Promise<SalesOrder> {
  return (await api.post<SalesOrder>(order(orderId) + '/cancel', {})).data;
}
export async function deliverOrder(orderId: string, body: DeliverBody): Promise<void> {
  await api.post(order(orderId) + '/deliver', body);
}
export async function adjustOrder(orderId: string): Promise<OrderAdjustment> {
  return (await api.post<OrderAdjustment>(order(orderId) + '/adjust', {})).data;
}
export async function cancelDeliveryBonus(deliveryId: string): Promise<void> {
  await api.delete(`/distribution/deliveries/${id(deliveryId)}/bonus`);
}

// ---- invoices and money ---------------------------------------------------------------------

export async function fetchOrderInvoices(orderId: string): Promise<OrderInvoice[]> {
  return (await api.get<OrderInvoice[]>(order(orderId) + '/invoices')).data;
}
export async function invoiceDeliveries(orderId: string): Promise<OrderInvoice> {
  return (await api.post<OrderInvoice>(order(orderId) + '/invoices', {})).data;
}
export async function invoiceWholeOrder(orderId: string): Promise<OrderInvoice> {
  return (await api.post<OrderInvoice>(order(orderId) + '/invoice-upfront', {})).data;
}
export async function fetchSettlement(orderId: string): Promise<OrderSettlement> {
  return (await api.get<OrderSettlement>(order(orderId) + '/settlement')).data;
}
export async function fetchOrderPayments(orderId: string): Promise<OrderPayment[]> {
  return (await api.get<OrderPayment[]>(order(orderId) + '/payments')).data;
}
export async function payOrder(orderId: string, body: OrderPaymentBody): Promise<void> {
  await api.post(order(orderId) + '/payments', body);
}
export async function refundOrder(orderId: string, body: OrderRefundBody): Promise<void> {
  await api.post(order(orderId) + '/refund', body);
}
export async function repayCustomer(customerId: string, body: CustomerRepaymentBody): Promise<void> {
  await api.post(`/distribution/customers/${id(customerId)}/repayment`, body);
}

// The documents, as API paths for the PDF opener.
export const orderDocuments = {
  quote: (orderId: string) => order(orderId) + '/quote.pdf',
  legacyInvoice: (orderId: string) => order(orderId) + '/invoice.pdf',
  invoice: (invoiceId: string) => `/distribution/order-invoices/${id(invoiceId)}/invoice.pdf`,
  deliveryNote: (deliveryId: string) => `/distribution/deliveries/${id(deliveryId)}/note.pdf`,
};

export async function fetchDistributionCustomers(): Promise<DistributionCustomer[]> {
  return (await api.get<DistributionCustomer[]>('/distribution/customers')).data;
}
export async function fetchOutstanding(): Promise<CustomerOutstanding[]> {
  return (await api.get<CustomerOutstanding[]>('/distribution/outstanding')).data;
}

// ---- tournées -------------------------------------------------------------------------------

export async function fetchTournees(status?: 'in_progress'): Promise<Tournee[]> {
  return (await api.get<Tournee[]>('/tournees/', status ? { params: { status } } : undefined)).data;
}
export async function fetchTournee(tourneeId: string): Promise<Tournee> {
  return (await api.get<Tournee>(tournee(tourneeId))).data;
}
// The signed-in employee's tournée in progress, or null: the server answers 404 when there is none.
export async function fetchMyTournee(): Promise<Tournee | null> {
  try {
    return (await api.get<Tournee>('/tournees/mine')).data;
  } catch (e) {
    if (axios.isAxiosError(e) && e.response?.status === 404) return null;
    throw e;
  }
}
export async function startTournee(body: TourneeStartBody): Promise<Tournee> {
  return (await api.post<Tournee>('/tournees/', body)).data;
}
export async function closeTournee(tourneeId: string, body: TourneeCloseBody): Promise<Tournee> {
  return (await api.post<Tournee>(tournee(tourneeId) + '/close', body)).data;
}
export async function replenishTournee(tourneeId: string, lines: ManifestLineBody[]): Promise<Tournee> {
  return (await api.post<Tournee>(tournee(tourneeId) + '/replenish', { lines })).data;
}
export async function transferTournee(tourneeId: string, body: TourneeTransferBody): Promise<void> {
  await api.post(tournee(tourneeId) + '/transfer', body);
}
export async function cancelTournee(tourneeId: string): Promise<Tournee> {
  return (await api.post<Tournee>(tournee(tourneeId) + '/cancel')).data;
}

// ---- delivery notes and home deliveries -----------------------------------------------------

export async function fetchShipments(): Promise<Shipment[]> {
  return (await api.get<Shipment[]>('/stock/shipments')).data;
}
export async function fetchHomeDeliveries(): Promise<HomeDelivery[]> {
  return (await api.get<HomeDelivery[]>('/delivery/deliveries')).data;
}
export async function createHomeDelivery(body: HomeDeliveryBody): Promise<HomeDelivery> {
  return (await api.post<HomeDelivery>('/delivery/deliveries', body)).data;
}
export async function assignCourier(deliveryId: string, employeeId: string): Promise<void> {
  await api.post(homeDelivery(deliveryId) + '/assign', { employee_id: employeeId });
}
export type CourierStep = 'dispatch' | 'delivered' | 'cancel';
export async function moveHomeDelivery(deliveryId: string, step: CourierStep): Promise<void> {
  await api.post(homeDelivery(deliveryId) + '/' + step, {});
}
export async function failHomeDelivery(deliveryId: string, reason: string): Promise<void> {
  await api.post(homeDelivery(deliveryId) + '/fail', { reason });
}

export async function fetchOnlineOrders(): Promise<DeliverableSale[]> {
  return (await api.get<DeliverableSale[]>('/online/orders')).data;
}
export async function fetchPaidSales(): Promise<DeliverableSale[]> {
  return (await api.get<DeliverableSale[]>('/pos/sales', { params: { status: 'paid', limit: 200 } })).data;
}
export async function fetchSale(saleId: string): Promise<DeliverableSale> {
  return (await api.get<DeliverableSale>(`/pos/sales/${id(saleId)}`)).data;
}

// ---- side lists -----------------------------------------------------------------------------

export async function fetchStores(includeVirtual = false): Promise<NamedStore[]> {
  return (await api.get<NamedStore[]>('/stores/', includeVirtual ? { params: { include_virtual: 'true' } } : undefined)).data;
}
export async function fetchProducts(): Promise<Product[]> {
  return (await api.get<Product[]>('/catalogue/products')).data;
}
export async function fetchEmployees(): Promise<Employee[]> {
  return (await api.get<Employee[]>('/payroll/employees')).data;
}
export async function fetchTreasuryAccounts(): Promise<TreasuryAccount[]> {
  return (await api.get<TreasuryAccount[]>('/treasury/accounts')).data;
}
export async function fetchCustomers(): Promise<DeliveryCustomer[]> {
  return (await api.get<DeliveryCustomer[]>('/customers/')).data;
}
