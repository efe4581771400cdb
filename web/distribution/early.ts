// The orders list and its two side lists asked for as soon as a signed-in user is on its path,
// beside the page's code, and handed to the list's first load. A start left untaken for long is not
// used. A page whose code is already in mounts, and takes, before the route's start runs: its own
// call then stands for that start, which asks nothing more.
import { fetchDistributionCustomers, fetchOrders, fetchStores } from './api';
import type { DistributionCustomer, NamedStore, SalesOrder } from './records';

export type OrdersLists = [SalesOrder[], DistributionCustomer[], NamedStore[]];

const FRESH_MS = 10_000;
let early: { at: number; lists: Promise<OrdersLists>; taken: boolean } | null = null;

export const fetchOrdersLists = (): Promise<OrdersLists> =>
  Promise.all([fetchOrders(), fetchDistributionCustomers(), fetchStores(true)]);

const fresh = (start: { at: number }) => Date.now() - start.at < FRESH_MS;

export function startOrdersLists(): void {
  if (early && fresh(early)) return;
  const lists = fetchOrdersLists();
  // Its taker sees the failure; nobody else must.
  lists.catch(() => undefined);
  early = { at: Date.now(), lists, taken: false };
}

export function takeOrdersLists(): Promise<OrdersLists> {
  if (early && !early.taken && fresh(early)) {
    early.taken = true;
    return early.lists;
  }
  const lists = fetchOrdersLists();
  early = { at: Date.now(), lists, taken: true };
  return lists;
}
