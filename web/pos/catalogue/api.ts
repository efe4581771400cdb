// The register catalogue's calls of the local server. Small on purpose: the register's first calls
// (lists.ts) start from the client's first script.
import { api } from '../../core/api';
import type { ProductPopularity, Promotion, Vehicle } from '../../catalogue';
import type { StockLevel } from '../../stock';
import type { CashSession } from '../records';

const listData = <T>(data: unknown): T[] => (Array.isArray(data) ? (data as T[]) : []);

// The finished goods as bytes, decoded by the caller (see lists.ts).
export async function fetchProductBytes(): Promise<ArrayBuffer> {
  return (
    await api.get<ArrayBuffer>('/catalogue/products', {
      params: { product_type: 'finished_good' },
      responseType: 'arraybuffer',
    })
  ).data;
}

export async function fetchPromotions(): Promise<Promotion[]> {
  return listData<Promotion>((await api.get('/promotions/')).data);
}

export async function fetchVehicles(): Promise<Vehicle[]> {
  return listData<Vehicle>((await api.get('/catalogue/vehicles')).data);
}

export async function fetchPopularity(storeId: string): Promise<ProductPopularity[]> {
  return listData<ProductPopularity>((await api.get('/catalogue/products/popularity', { params: { store_id: storeId } })).data);
}

export async function fetchCurrentCashSession(): Promise<CashSession> {
  return (await api.get<CashSession>('/pos/cash-sessions/current')).data;
}

// With `since`, only the rows moved after that version: what a checkout changed.
export interface StockRead {
  rows: StockLevel[];
  version: string | null;
}

export async function fetchStock(storeId: string, since?: string): Promise<StockRead> {
  const params: Record<string, string> = { store_id: storeId };
  if (since) params.since = since;
  const reply = await api.get<StockLevel[]>('/stock/', { params });
  const version: unknown = reply.headers['x-stock-version'];
  return {
    rows: listData<StockLevel>(reply.data),
    version: typeof version === 'string' && /^\d+$/.test(version) ? version : null,
  };
}
