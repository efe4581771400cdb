// The one HTTP client of the local server: bearer token, single-flight renewal on 401,
// French error texts, and protected files turned into object URLs.
import axios, { type AxiosError, type AxiosInstance, type InternalAxiosRequestConfig } from 'axios';
import { useEffect, useState } from 'react';
import { API_BASE, API_ORIGIN } from './address';
import { DEVICE_KEYS, readDevice, removeDevice, writeDevice } from './storage';

export { API_BASE, API_ORIGIN, normalizeOrigin, pageApiBase } from './address';

// ---- tokens -------------------------------------------------------------------------------

export const ACCESS_KEY = DEVICE_KEYS.accessToken;
export const REFRESH_KEY = DEVICE_KEYS.refreshToken;

export function getAccessToken(): string | null {
  return readDevice(ACCESS_KEY);
}

export function getRefreshToken(): string | null {
  return readDevice(REFRESH_KEY);
}

export const TOKENS_NOT_KEPT = "Cet appareil refuse d'enregistrer la session (stockage du navigateur plein ou bloqué).";

// A session the device cannot keep is refused rather than half-kept.
export function setTokens(access: string, refresh?: string | null): void {
  if (!writeDevice(ACCESS_KEY, access)) throw new Error(TOKENS_NOT_KEPT);
  if (refresh && !writeDevice(REFRESH_KEY, refresh)) throw new Error(TOKENS_NOT_KEPT);
}

export function clearTokens(): void {
  removeDevice(ACCESS_KEY);
  removeDevice(REFRESH_KEY);
}

// ---- error bodies -------------------------------------------------------------------------

export type FieldMessages = string | FieldMessages[] | { [field: string]: FieldMessages };

export interface ApiErrorBody {
  message?: string;
  errors?: { json?: string | Record<string, FieldMessages> };
}

export function isNetworkError(error: unknown): boolean {
  return axios.isAxiosError(error) && !error.response && !axios.isCancel(error);
}

// ---- the client ---------------------------------------------------------------------------

interface RetryConfig extends InternalAxiosRequestConfig {
  _retry?: boolean;
}

export interface ApiClient {
  api: AxiosInstance;
  refreshAccessToken: () => Promise<string | null>;
}

export function createApiClient(baseURL: string): ApiClient {
  const api = axios.create({ baseURL, headers: { 'Content-Type': 'application/json' } });
  let refreshing: Promise<string | null> | null = null;

  async function refreshAccessToken(): Promise<string | null> {
    const refresh = getRefreshToken();
    if (!refresh) return null;
    try {
      const reply = await axios.post<{ access_token?: unknown }>(
        baseURL + '/auth/refresh',
        {},
        { headers: { Authorization: 'Bearer ' + refresh } },
      );
      const token = reply.data?.access_token;
      if (typeof token !== 'string' || token === '') return null;
      // Another page of this device signed in meanwhile: its session stays, and the call goes on
      // with it.
      if (getRefreshToken() !== refresh) return getAccessToken();
      setTokens(token);
      return token;
    } catch (error) {
      const status = axios.isAxiosError(error) ? error.response?.status : undefined;
      // Only the session that was refused is dropped, not one another page stored meanwhile.
      if ((status === 401 || status === 403 || status === 422) && getRefreshToken() === refresh) clearTokens();
      return null;
    }
  }

  // Synchronous: the request leaves within the call, not after the caller's task has run on (a
  // read asked at start would otherwise wait for the rest of the page's scripts).
  api.interceptors.request.use(
    (config) => {
      const token = getAccessToken();
      if (token) config.headers.set('Authorization', 'Bearer ' + token);
      else config.headers.delete('Authorization');
      return config;
    },
    undefined,
    { synchronous: true },
  );

  api.interceptors.response.use(undefined, async (error: unknown) => {
    if (!axios.isAxiosError(error)) throw error;
    const config = error.config as RetryConfig | undefined;
    if (error.response?.status !== 401 || !config || config._retry) throw error;
    config._retry = true;

    // A call of a burst that comes back after the burst's refresh has already renewed the token:
    // it replays with that token rather than starting a second refresh.
    const current = getAccessToken();
    if (current && config.headers.get('Authorization') !== 'Bearer ' + current) {
      config.headers.set('Authorization', 'Bearer ' + current);
      return api.request(config);
    }
    // Every 401 of a burst joins the one refresh in flight.
    if (!refreshing) refreshing = refreshAccessToken();
    const pending = refreshing;
    let token: string | null;
    try {
      token = await pending;
    } finally {
      if (refreshing === pending) refreshing = null;
    }
    if (!token) throw error;
    config.headers.set('Authorization', 'Bearer ' + token);
    return api.request(config);
  });

  return { api, refreshAccessToken };
}

// Ends the server session of the given access token (its refresh token with it). Sent through the
// bare HTTP client: `api` would put the stored session's token on it, and its renewal on 401 would
// replay the call with that session's new token, ending the session the page lives on.
export async function closeSession(accessToken: string): Promise<boolean> {
  try {
    await axios.post(API_BASE + '/auth/logout', {}, { headers: { Authorization: 'Bearer ' + accessToken } });
    return true;
  } catch {
    return false;
  }
}

const client = createApiClient(API_BASE);
export const api: AxiosInstance = client.api;
export const refreshAccessToken: () => Promise<string | null> = client.refreshAccessToken;

// The bare client: no bearer token and no renewal, for the calls made before or without a session
// (local state, terminal activation, public verification).
export const bareApi: AxiosInstance = axios.create({ baseURL: API_BASE, headers: { 'Content-Type': 'application/json' } });

// ---- plain fetch of "/api/..." ------------------------------------------------------------

const REWRITTEN = Symbol.for('zelko.fetchRewritten');

interface FetchHost {
  fetch: typeof fetch;
  [REWRITTEN]?: boolean;
}

// Pages fetch documents with "/api/v1/..." paths; those go to the local server, anything else
// reaches the page's own fetch exactly as given.
export function installFetchRewrite(host: FetchHost, origin: string): void {
  if (!origin || host[REWRITTEN]) return;
  const own = host.fetch.bind(host);
  host.fetch = ((input: RequestInfo | URL, ...rest: [RequestInit?]) =>
    typeof input === 'string' && input.startsWith('/api/')
      ? own(origin + input, ...rest)
      : own(input, ...rest)) as typeof fetch;
  host[REWRITTEN] = true;
}

if (typeof window !== 'undefined' && typeof window.fetch === 'function') {
  installFetchRewrite(window as unknown as FetchHost, API_ORIGIN);
}

// ---- error texts --------------------------------------------------------------------------

const STATUS_TEXTS: Record<number, string> = {
  502: 'Le serveur est temporairement indisponible (502/503/504). Réessayez dans un instant.',
  503: 'Le serveur est temporairement indisponible (502/503/504). Réessayez dans un instant.',
  504: 'Le serveur est temporairement indisponible (502/503/504). Réessayez dans un instant.',
  500: "Erreur serveur (500) sans détail disponible — probable panne d'infrastructure. Réessayez, et si ça persiste signalez-le avec l'heure exacte.",
  403: 'Accès refusé (403).',
  404: 'Ressource introuvable (404).',
  401: 'Session expirée. Veuillez vous reconnecter.',
};

export const NO_REPLY_TEXT = 'Serveur inaccessible. Vérifiez votre connexion.';

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function flattenMessages(value: unknown): string {
  if (typeof value === 'string') return value;
  if (Array.isArray(value)) return value.map(flattenMessages).join(', ');
  if (isPlainObject(value)) {
    return Object.entries(value)
      .map(([key, inner]) => key + ': ' + flattenMessages(inner))
      .join(', ');
  }
  return String(value);
}

// A binary (blob) body holds nothing readable here.
function bodyOf(error: AxiosError): ApiErrorBody | null {
  const data: unknown = error.response?.data;
  if (!isPlainObject(data)) return null;
  if (typeof Blob !== 'undefined' && data instanceof Blob) return null;
  if (typeof ArrayBuffer !== 'undefined' && data instanceof ArrayBuffer) return null;
  return data as ApiErrorBody;
}

export function errorMessage(error: unknown): string {
  if (axios.isAxiosError(error)) {
    const body = bodyOf(error);
    if (body) {
      if (typeof body.message === 'string' && body.message !== '') return body.message;
      const json: unknown = isPlainObject(body.errors) ? body.errors.json : undefined;
      if (typeof json === 'string' && json !== '') return json;
      if (isPlainObject(json) && Object.keys(json).length > 0) {
        return Object.entries(json)
          .map(([field, messages]) => field + ': ' + flattenMessages(messages))
          .join(' | ');
      }
    }
    if (error.response) return STATUS_TEXTS[error.response.status] ?? error.message;
    return NO_REPLY_TEXT;
  }
  if (error instanceof Error) return error.message;
  return String(error);
}

// ---- protected files ----------------------------------------------------------------------

// Only paths of the local server get the session's token: "/..." (not "//host" nor "/\host",
// which browsers read as another host) or an absolute address on the server's own origin.
export function apiPathOf(address: string | null | undefined, origin: string = API_ORIGIN): string | null {
  if (!address) return null;
  if (address.startsWith('/')) {
    return address.startsWith('//') || address.startsWith('/\\') ? null : address;
  }
  if (origin && address.startsWith(origin + '/')) return address.slice(origin.length);
  return null;
}

export function useAuthedBlobUrl(address: string | null | undefined): string | null {
  const [held, setHeld] = useState<{ address: string; url: string } | null>(null);

  useEffect(() => {
    const path = apiPathOf(address);
    if (!address || !path) return;
    let live = true;
    let made: string | null = null;
    api.get<Blob>(path, { baseURL: API_ORIGIN, responseType: 'blob' }).then(
      (reply) => {
        if (!live) return;
        made = URL.createObjectURL(reply.data);
        setHeld({ address, url: made });
      },
      () => {
        if (live) setHeld(null);
      },
    );
    return () => {
      live = false;
      if (made) {
        const revoked = made;
        URL.revokeObjectURL(revoked);
        setHeld((current) => (current?.url === revoked ? null : current));
      }
    };
  }, [address]);

  return held && held.address === address ? held.url : null;
}
