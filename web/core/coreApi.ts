// The core's own calls of the local server: the top bar's search, its alerts and « À propos ».
import { api } from './api';
import type { AboutSyncStatus } from './layout/AboutDialog';
import type { CustomerHit, ProductSearchHit } from './GlobalSearch';
import type { Notification } from './notifications/notifications';

const listData = <T>(data: unknown): T[] => (Array.isArray(data) ? (data as T[]) : []);

export async function searchProducts(query: string, limit: number): Promise<ProductSearchHit[]> {
  return listData<ProductSearchHit>((await api.get('/search/products', { params: { q: query, limit } })).data);
}

export async function searchCustomers(query: string): Promise<CustomerHit[]> {
  return listData<CustomerHit>((await api.get('/customers/', { params: { search: query } })).data);
}

export async function fetchNotifications(): Promise<Notification[]> {
  return listData<Notification>((await api.get('/notifications/')).data);
}

export async function fetchAboutSyncStatus(): Promise<AboutSyncStatus | null> {
  return (await api.get<AboutSyncStatus>('/local/sync/status')).data ?? null;
}
