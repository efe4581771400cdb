// The calls of the offline till, the synchronisation and the update check.
import { api } from '../core/api';
import type { LocalSyncStatus, OfflineSale, Terminal, UpdateDownload, UpdateInfo } from './records';

export interface TerminalRegistration {
  device_key: string;
  name: string;
  platform: string;
  store_id: string;
}

export async function postTerminalRegistration(body: TerminalRegistration): Promise<Terminal> {
  return (await api.post<Terminal>('/offline/terminals/register', body)).data;
}

export type OfflineUpload = Omit<OfflineSale, 'local' | 'rejection'>;

export async function postOfflineSale(body: OfflineUpload): Promise<void> {
  await api.post('/pos/sales/offline', body);
}

export async function fetchSyncStatus(): Promise<LocalSyncStatus> {
  return (await api.get<LocalSyncStatus>('/local/sync/status')).data;
}

export async function postSyncRun(): Promise<void> {
  await api.post('/local/sync/run', {});
}

export async function postSyncRetryRefused(): Promise<void> {
  await api.post('/local/sync/retry-refused', {});
}

export async function fetchUpdateCheck(commit: string): Promise<UpdateInfo> {
  return (await api.get<UpdateInfo>('/local/update/check', { params: { commit } })).data;
}

export async function postUpdateDownload(): Promise<void> {
  await api.post('/local/update/download', {});
}

export async function fetchUpdateDownload(): Promise<UpdateDownload> {
  return (await api.get<UpdateDownload>('/local/update/download')).data;
}
