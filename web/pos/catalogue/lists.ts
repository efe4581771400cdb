// What the register shows first, asked for as soon as a signed-in user who may open it is on its
// path, beside the loading of the register's own code: the catalogue's lists, the open cash session
// and, once the session's store is known, that store's popularity and stock. The register takes each
// of them once. This module stays small: it is part of the client's first script.
import type { Product, ProductPopularity, Promotion, Vehicle } from '../../catalogue';
import type { CashSession } from '../records';
import {
  fetchCurrentCashSession,
  fetchPopularity as fetchPopularityList,
  fetchProductBytes,
  fetchPromotions,
  fetchStock,
  fetchVehicles,
} from './api';

export { fetchCurrentCashSession, fetchStock };
import type { StockRead } from './api';
export type { StockRead };

export interface CatalogueLists {
  products: Product[];
  promotions: Promotion[];
  vehicles: Vehicle[];
}

// A list that cannot be read shows as empty: the till still sells what it can.
export async function listOf<T>(fetch: () => Promise<T[]>): Promise<T[]> {
  try {
    return await fetch();
  } catch {
    return [];
  }
}

// The products are some 18 MB of JSON at 50,000 variants. Read as bytes and decoded once at the end,
// they arrive at the same pace while the page's main thread is busy drawing the frame and the
// register; read as text, each piece is decoded on that thread as it comes, and waits for it.
async function fetchProducts(): Promise<Product[]> {
  try {
    const list: unknown = JSON.parse(new TextDecoder().decode(await fetchProductBytes()));
    return Array.isArray(list) ? (list as Product[]) : [];
  } catch {
    return [];
  }
}

async function fetchLists(): Promise<CatalogueLists> {
  const [products, promotions, vehicles] = await Promise.all([
    fetchProducts(),
    listOf<Promotion>(fetchPromotions),
    listOf<Vehicle>(fetchVehicles),
  ]);
  return { products, promotions, vehicles };
}

export function fetchPopularity(storeId: string): Promise<ProductPopularity[]> {
  return listOf<ProductPopularity>(() => fetchPopularityList(storeId));
}

// The store's stock rows and the version they hold (fetchStock); a failure rejects (the register then
// shows no stock).

interface StoreLists {
  storeId: string;
  popularity: Promise<ProductPopularity[]> | null;
  stock: Promise<StockRead> | null;
}

interface Start {
  lists: Promise<CatalogueLists> | null;
  session: Promise<CashSession> | null;
  store: StoreLists | null;
  settled: boolean;
}

let early: Start | null = null;

// Nothing is reported twice: a promise kept for later is marked as handled.
function kept<T>(promise: Promise<T>): Promise<T> {
  promise.catch(() => undefined);
  return promise;
}

// Starts the register's first calls ahead of it; a start not taken yet is kept.
export function startRegister(): void {
  if (early && !early.settled) return;
  const start: Start = { lists: fetchLists(), session: kept(fetchCurrentCashSession()), store: null, settled: false };
  void start.lists?.then(() => (start.settled = true));
  void start.session?.then((session) => {
    // The store's lists only for a start still waiting for its register.
    if (early !== start) return;
    const storeId = session.store_id;
    start.store = { storeId, popularity: fetchPopularity(storeId), stock: kept(fetchStock(storeId)) };
  });
  early = start;
}

// A call started ahead, handed to its first taker only.
function takeFrom<T extends object, K extends keyof T>(holder: T | null | undefined, key: K): T[K] | null {
  if (!holder) return null;
  const value = holder[key];
  holder[key] = null as T[K];
  return value;
}

// The lists started ahead, once; a catalogue shown without them asks for them itself.
export function takeCatalogueLists(): Promise<CatalogueLists> {
  return takeFrom(early, 'lists') ?? fetchLists();
}

export function takeCashSession(): Promise<CashSession> {
  return takeFrom(early, 'session') ?? fetchCurrentCashSession();
}

// The store's lists, when they were started for that store.
const storeOf = (storeId: string) => (early?.store?.storeId === storeId ? early.store : null);

export function takePopularity(storeId: string): Promise<ProductPopularity[]> {
  return takeFrom(storeOf(storeId), 'popularity') ?? fetchPopularity(storeId);
}

export function takeStock(storeId: string): Promise<StockRead> {
  return takeFrom(storeOf(storeId), 'stock') ?? fetchStock(storeId);
}

// What was started for a register that will not be shown (no open cash session, the page left)
// would be old by the time one is: it is let go.
export function dropCatalogueLists(): void {
  early = null;
}
