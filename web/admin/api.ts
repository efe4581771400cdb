// The administration area's calls of the local server: stores, the company profile and WhatsApp.
import { api } from '../core/api';
import type { Store, TenantProfile } from '../core/records';
import type {
  ImportResult,
  MessageLogEntry,
  MessagingConfig,
  MessagingConfigBody,
  MessagingCustomer,
  NewStore,
  StoreChange,
  TenantImageKind,
  TenantProfilePatch,
} from './records';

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

export async function fetchMessagingConfig(): Promise<MessagingConfig> {
  return (await api.get<MessagingConfig>('/messaging/config')).data;
}

export async function saveMessagingConfig(body: MessagingConfigBody): Promise<MessagingConfig> {
  return (await api.put<MessagingConfig>('/messaging/config', body)).data;
}

export async function fetchMessageLog(): Promise<MessageLogEntry[]> {
  return (await api.get<MessageLogEntry[]>('/messaging/messages')).data;
}

export async function sendTestMessage(customerId: string, text: string): Promise<void> {
  await api.post('/messaging/send', { customer_id: customerId, text });
}

export async function fetchMessagingCustomers(): Promise<MessagingCustomer[]> {
  return (await api.get<MessagingCustomer[]>('/customers/')).data;
}

// A template or the catalogue's export, as a file.
export async function downloadImportFile(path: string): Promise<Blob> {
  return (await api.get<Blob>(path, { responseType: 'blob' })).data;
}

// `onProgress` gets the share of the file sent, 0 to 100.
export async function uploadImportFile(path: string, file: File, onProgress: (percent: number) => void): Promise<ImportResult> {
  const form = new FormData();
  form.append('file', file);
  const reply = await api.post<ImportResult>(path, form, {
    headers: { 'Content-Type': 'multipart/form-data' },
    onUploadProgress: (e) => {
      if (e.total) onProgress(Math.min(100, Math.round((e.loaded * 100) / e.total)));
    },
  });
  return reply.data;
}
