import { api } from '../../core/api';
import type { ChooserCustomer } from './kinds';

export async function fetchCustomers(): Promise<ChooserCustomer[]> {
  return (await api.get<ChooserCustomer[]>('/customers/')).data;
}
