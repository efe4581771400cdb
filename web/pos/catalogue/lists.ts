// The register catalogue's lists that do not depend on the store. They are asked for as soon as a
// signed-in user is on the register's path, beside the loading of the register's own code, and the
// catalogue that shows them takes that load once. This module stays small: it is part of the
// client's first script.
import { api } from '../../core/api';
import type { Product, Promotion, Vehicle } from '../../catalogue';

export interface CatalogueLists {
  products: Product[];
  promotions: Promotion[];
  vehicles: Vehicle[];
}

// A list that cannot be read shows as empty: the till still sells what it can.
export async function listOf<T>(path: string, params?: Record<string, string>): Promise<T[]> {
  try {
    const reply = await api.get<T[]>(path, { params });
    return Array.isArray(reply.data) ? reply.data : [];
  } catch {
    return [];
  }
}

async function fetchLists(): Promise<CatalogueLists> {
  const [products, promotions, vehicles] = await Promise.all([
    listOf<Product>('/catalogue/products', { product_type: 'finished_good' }),
    listOf<Promotion>('/promotions/'),
    listOf<Vehicle>('/catalogue/vehicles'),
  ]);
  return { products, promotions, vehicles };
}

let early: { lists: Promise<CatalogueLists>; settled: boolean } | null = null;

// Starts the lists ahead of the catalogue; a load already under way and not taken yet is kept.
export function startCatalogueLists(): void {
  if (early && !early.settled) return;
  const load = { lists: fetchLists(), settled: false };
  void load.lists.then(() => (load.settled = true));
  early = load;
}

// The load started ahead, once; a catalogue shown without one asks for the lists itself.
export function takeCatalogueLists(): Promise<CatalogueLists> {
  const load = early;
  early = null;
  return load ? load.lists : fetchLists();
}

// Lists started for a register that will not be shown (no open cash session, the page left) would
// be old by the time one is: they are let go.
export function dropCatalogueLists(): void {
  early = null;
}
