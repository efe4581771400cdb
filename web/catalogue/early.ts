// The product list asked for on the way in (see earlyStart), with the filters the tab kept, and
// handed to the list's first load when the filters still match.
import { earlyStart } from '../core/early';
import { fetchProducts } from './api';
import type { Product } from './records';
import { loadProductListFilters } from './rules';

const list = earlyStart<Product[]>();

const keyOf = (active: boolean, type: string) => (active ? 'true' : 'false') + ':' + type;
// The list page's loads are drawn beside: read off the main thread.
const fetchFor = (active: boolean, type: string) => () => fetchProducts(active, type || undefined, true);

export function startProductList(): void {
  const f = loadProductListFilters();
  const active = f.status === 'active';
  list.start(fetchFor(active, f.type), keyOf(active, f.type));
}

export const takeProductList = (active: boolean, type: string): Promise<Product[]> =>
  list.take(fetchFor(active, type), keyOf(active, type));

export const takeProductListIfIn = (active: boolean, type: string): Product[] | undefined =>
  list.takeIfIn(keyOf(active, type));
