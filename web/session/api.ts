// The session area's calls of the local server, one typed function each. Signed-in calls go
// through `api` (bearer token, renewal on 401); the calls made before anyone is signed in, and the
// public verification, go through the bare client.
import axios from 'axios';
import { api, bareApi, pageApiBase } from '../core/api';
import type {
  ActivationByPassword,
  ActivationReply,
  ActivationWithStore,
  LocalPinState,
  LocalSyncState,
  LoginResult,
  PinUser,
  SessionUser,
  VerifiedDocument,
} from './records';

export async function fetchMe(): Promise<SessionUser> {
  return (await api.get<SessionUser>('/auth/me')).data;
}

export async function postLogin(phone: string, password: string): Promise<LoginResult> {
  return (await api.post<LoginResult>('/auth/login', { phone, password })).data;
}

export async function postChangePassword(currentPassword: string, newPassword: string): Promise<LoginResult> {
  const body = { current_password: currentPassword, new_password: newPassword };
  return (await api.post<LoginResult>('/auth/change-password', body)).data;
}

export async function postPinLogin(userId: string, pin: string): Promise<LoginResult> {
  return (await api.post<LoginResult>('/local/account/pin/login', { user_id: userId, pin })).data;
}

export async function fetchPinUsers(): Promise<PinUser[]> {
  const data: unknown = (await api.get<PinUser[]>('/local/account/pin/users')).data;
  return Array.isArray(data) ? (data as PinUser[]) : [];
}

export async function fetchPinState(): Promise<LocalPinState> {
  return (await api.get<LocalPinState>('/local/account/pin')).data;
}

export async function savePin(password: string, pin: string): Promise<LocalPinState> {
  return (await api.put<LocalPinState>('/local/account/pin', { password, pin })).data;
}

export async function deletePin(): Promise<LocalPinState> {
  return (await api.delete<LocalPinState>('/local/account/pin')).data;
}

export async function verifyPin(pin: string): Promise<void> {
  await api.post('/local/account/pin/verify', { pin });
}

// The terminal's state; null when the local server does not answer or answers no record.
export async function fetchLocalSyncState(): Promise<Partial<LocalSyncState> | null> {
  try {
    const data: unknown = (await bareApi.get('/local/sync/state')).data;
    return data && typeof data === 'object' ? (data as Partial<LocalSyncState>) : null;
  } catch {
    return null;
  }
}

export const LOCAL_SERVER_SILENT = 'Le serveur local de ce poste ne répond pas.';
const ACTIVATION_FAILED = "L'opération a échoué.";

// Activation fails with the server's own message, or one of the two texts above.
export async function postActivation(body: ActivationByPassword | ActivationWithStore): Promise<ActivationReply> {
  try {
    const data: unknown = (await bareApi.post('/local/sync/activate', body)).data;
    return data && typeof data === 'object' ? (data as ActivationReply) : {};
  } catch (error) {
    if (!axios.isAxiosError(error) || !error.response) throw new Error(LOCAL_SERVER_SILENT, { cause: error });
    const reply: unknown = error.response.data;
    const message = reply && typeof reply === 'object' ? (reply as { message?: unknown }).message : undefined;
    throw new Error(typeof message === 'string' && message ? message : ACTIVATION_FAILED, { cause: error });
  }
}

// Asked of the page's own origin, signed in or not.
export async function fetchVerifiedDocument(token: string): Promise<VerifiedDocument> {
  const path = `/public/verify/${encodeURIComponent(token)}`;
  return (await bareApi.get<VerifiedDocument>(path, { baseURL: pageApiBase() })).data;
}

// The desktop application's installer, on the server that served this page. Not every server has
// one (a server run from a build serves only the web client): the link shows only where it answers.
export const INSTALLER_PATH = '/app/ZELKO-Caisse-setup.exe';

export async function installerServed(): Promise<boolean> {
  try {
    const reply = await bareApi.head(INSTALLER_PATH, { baseURL: window.location.origin, validateStatus: () => true });
    const type = String(reply.headers['content-type'] ?? '');
    return reply.status >= 200 && reply.status < 300 && !type.startsWith('text/html');
  } catch {
    return false;
  }
}
