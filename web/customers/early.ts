// The customer list asked for as soon as a signed-in user is on its path, beside the page's code,
// and handed to the list's first load. A start left untaken for long is not used.
import { fetchCustomers } from './api';
import type { Customer } from './records';

const FRESH_MS = 10_000;
let early: { at: number; list: Promise<Customer[]> } | null = null;

export function startCustomersList(): void {
  if (early && Date.now() - early.at < FRESH_MS) return;
  const list = fetchCustomers();
  // Its taker sees the failure; nobody else must.
  list.catch(() => undefined);
  early = { at: Date.now(), list };
}

export function takeCustomersList(): Promise<Customer[]> {
  const start = early;
  early = null;
  return start && Date.now() - start.at < FRESH_MS ? start.list : fetchCustomers();
}
