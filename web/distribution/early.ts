// The orders list and its two side lists asked for on the way in (see earlyStart), handed to the
// list's first load.
import { earlyStart } from '../core/early';
import { fetchDistributionCustomers, fetchOrders, fetchStores } from './api';
import type { DistributionCustomer, NamedStore, SalesOrder } from './records';

export type OrdersLists = [SalesOrder[], DistributionCustomer[], NamedStore[]];

const lists = earlyStart<OrdersLists>();

export const fetchOrdersLists = (): Promise<OrdersLists> =>
  Promise.all([fetchOrders(), fetchDistributionCustomers(), fetchStores(true)]);

export const startOrdersLists = (): void => lists.start(fetchOrdersLists);
export const takeOrdersLists = (): Promise<OrdersLists> => lists.take(fetchOrdersLists);
