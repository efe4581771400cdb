// The orders list and its two side lists asked for as soon as a signed-in user is on its path,
// beside the page's code, and handed to the list's first load. A start left untaken for long is not
// used.
import { fetchDistributionCustomers, fetchOrders, fetchStores } from './api';
import type { DistributionCustomer, NamedStore, SalesOrder } from './records';

export type OrdersLists = [SalesOrder[], DistributionCustomer[], NamedStore[]];

const FRESH_MS = 10_000;
let early: { at: number; lists: Promise<OrdersLists> } | null = null;

export const fetchOrdersLists = (): Promise<OrdersLists> =>
  Promise.all([fetchOrders(), fetchDistributionCustomers(), fetchStores(true)]);

export function startOrdersLists(): void {
  if (early && Date.now() - early.at < FRESH_MS) return;
  const lists = fetchOrdersLists();
  // Its taker sees the failure; nobody else must.
  lists.catch(() => undefined);
  early = { at: Date.now(), lists };
}

export function takeOrdersLists(): Promise<OrdersLists> {
  const start = early;
  early = null;
  return start && Date.now() - start.at < FRESH_MS ? start.lists : fetchOrdersLists();
}
