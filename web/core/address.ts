// The one address of the local server. Kept apart from the HTTP client so that pages without it
// (the splash window) reach the same server without loading axios.

const DEFAULT_ORIGIN = 'http://127.0.0.1:8765';
export const API_PATH = '/api/v1';

export function normalizeOrigin(raw: string): string {
  return raw.replace(/\/+$/, '');
}

export const API_ORIGIN: string = normalizeOrigin(import.meta.env.VITE_API_ORIGIN ?? DEFAULT_ORIGIN);
export const API_BASE: string = API_ORIGIN + API_PATH;

// The same API on the origin that served the page: the public pages work wherever one server
// serves both the page and the API.
export function pageApiBase(): string {
  return window.location.origin + API_PATH;
}
