// The web shop's orders: Sale records of channel "online".
import { api } from '../../core/api';
import type { Sale } from '../records';

const orderPath = (id: string) => `/online/orders/${encodeURIComponent(id)}`;

export async function fetchOnlineOrders(status: string): Promise<Sale[]> {
  return (await api.get<Sale[]>('/online/orders', { params: status ? { status } : undefined })).data;
}

export async function fetchOnlineOrder(id: string): Promise<Sale> {
  return (await api.get<Sale>(orderPath(id))).data;
}

export async function fulfillOnlineOrder(id: string): Promise<Sale> {
  return (await api.post<Sale>(orderPath(id) + '/fulfill')).data;
}

export async function cancelOnlineOrder(id: string): Promise<Sale> {
  return (await api.post<Sale>(orderPath(id) + '/cancel')).data;
}
