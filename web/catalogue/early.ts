// The product list asked for as soon as a signed-in user is on its path, with the filters the tab
// kept, beside the page's code, and handed to the list's first load when the filters still match.
// A start left untaken for long is not used.
import { fetchProducts } from './api';
import type { Product } from './records';
import { loadProductListFilters } from './rules';

const FRESH_MS = 10_000;
let early: { at: number; key: string; list: Promise<Product[]> } | null = null;

const keyOf = (active: boolean, type: string) => (active ? 'true' : 'false') + ':' + type;

export function startProductList(): void {
  const f = loadProductListFilters();
  const key = keyOf(f.status === 'active', f.type);
  if (early && early.key === key && Date.now() - early.at < FRESH_MS) return;
  const list = fetchProducts(f.status === 'active', f.type || undefined);
  // Its taker sees the failure; nobody else must.
  list.catch(() => undefined);
  early = { at: Date.now(), key, list };
}

export function takeProductList(active: boolean, type: string): Promise<Product[]> {
  const start = early;
  early = null;
  return start && start.key === keyOf(active, type) && Date.now() - start.at < FRESH_MS
    ? start.list
    : fetchProducts(active, type || undefined);
}
