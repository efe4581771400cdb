// The customer list asked for on the way in (see earlyStart), handed to the list's first load.
import { earlyStart } from '../core/early';
import { fetchCustomers } from './api';
import type { Customer } from './records';

const list = earlyStart<Customer[]>();
const fetchAll = () => fetchCustomers();

export const startCustomersList = (): void => list.start(fetchAll);
export const takeCustomersList = (): Promise<Customer[]> => list.take(fetchAll);
