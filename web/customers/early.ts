// The customer list asked for as soon as a signed-in user is on its path, beside the page's code,
// and handed to the list's first load. A start left untaken for long is not used. A page whose code
// is already in mounts, and takes, before the route's start runs: its own call then stands for that
// start, which asks nothing more.
import { fetchCustomers } from './api';
import type { Customer } from './records';

const FRESH_MS = 10_000;
let early: { at: number; list: Promise<Customer[]>; taken: boolean } | null = null;

const fresh = (start: { at: number }) => Date.now() - start.at < FRESH_MS;

export function startCustomersList(): void {
  if (early && fresh(early)) return;
  const list = fetchCustomers();
  // Its taker sees the failure; nobody else must.
  list.catch(() => undefined);
  early = { at: Date.now(), list, taken: false };
}

export function takeCustomersList(): Promise<Customer[]> {
  if (early && !early.taken && fresh(early)) {
    early.taken = true;
    return early.list;
  }
  const list = fetchCustomers();
  early = { at: Date.now(), list, taken: true };
  return list;
}
