// The administration area's calls of the local server: stores and the company profile.
import { api } from '../core/api';
import type { Store, TenantProfile } from '../core/records';
import type { NewStore, StoreChange, TenantImageKind, TenantProfilePatch } from './records';

export async function fetchStores(): Promise<Store[]> {
  return (await api.get<Store[]>('/stores/')).data;
}

export async function createStore(store: NewStore): Promise<void> {
  await api.post('/stores/', store);
}

export async function updateStore(id: string, change: StoreChange): Promise<void> {
  await api.patch(`/stores/${encodeURIComponent(id)}`, change);
}

export async function fetchTenantProfile(): Promise<TenantProfile> {
  return (await api.get<TenantProfile>('/tenant/profile')).data;
}

export async function patchTenantProfile(patch: TenantProfilePatch): Promise<void> {
  await api.patch('/tenant/profile', patch);
}

export async function uploadTenantImage(kind: TenantImageKind, file: File): Promise<void> {
  const form = new FormData();
  form.append('file', file);
  // The client's JSON default would turn the form into JSON; the browser sets the boundary.
  await api.post(`/tenant/${kind}/image`, form, { headers: { 'Content-Type': 'multipart/form-data' } });
}
