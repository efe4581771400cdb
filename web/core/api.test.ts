import { AxiosError, AxiosHeaders } from 'axios';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import {
  API_BASE,
  API_ORIGIN,
  apiPathOf,
  clearTokens,
  createApiClient,
  errorMessage,
  getAccessToken,
  getRefreshToken,
  installFetchRewrite,
  isNetworkError,
  normalizeOrigin,
  setTokens,
} from './api';

function httpError(status: number | null, data?: unknown): AxiosError {
  const config = { headers: new AxiosHeaders() };
  const response =
    status === null
      ? undefined
      : { status, statusText: '', data, headers: {}, config };
  return new AxiosError(`Request failed with status code ${status}`, 'ERR_BAD_RESPONSE', config, {}, response);
}

describe('origin', () => {
  it('points at the local server and cuts trailing slashes', () => {
    expect(API_ORIGIN).toBe('http://127.0.0.1:8765');
    expect(API_BASE).toBe('http://127.0.0.1:8765/api/v1');
    expect(normalizeOrigin('http://h:1///')).toBe('http://h:1');
  });
});

describe('errorMessage', () => {
  const cases: Array<[string, unknown, string]> = [
    ['message of a 409', httpError(409, { message: 'Déjà pris.' }), 'Déjà pris.'],
    ['empty message falls to errors.json', httpError(422, { message: '', errors: { json: 'Texte brut' } }), 'Texte brut'],
    ['string errors.json unchanged', httpError(400, { errors: { json: '  tel quel ' } }), '  tel quel '],
    [
      'field map in order',
      httpError(422, { errors: { json: { name: ['A', 'B'], price: 'C' } } }),
      'name: A, B | price: C',
    ],
    [
      'nested maps and odd values',
      httpError(422, { errors: { json: { lines: { '0': { qty: ['> 0'] }, '1': [['x', 2], null] } } } }),
      'lines: 0: qty: > 0, 1: x, 2, null',
    ],
    ['empty message, no errors: status', httpError(404, { message: '' }), 'Ressource introuvable (404).'],
    ['502', httpError(502), 'Le serveur est temporairement indisponible (502/503/504). Réessayez dans un instant.'],
    ['503 without body', httpError(503, ''), 'Le serveur est temporairement indisponible (502/503/504). Réessayez dans un instant.'],
    ['504', httpError(504, '<html>'), 'Le serveur est temporairement indisponible (502/503/504). Réessayez dans un instant.'],
    [
      '500',
      httpError(500, null),
      "Erreur serveur (500) sans détail disponible — probable panne d'infrastructure. Réessayez, et si ça persiste signalez-le avec l'heure exacte.",
    ],
    ['403', httpError(403), 'Accès refusé (403).'],
    ['401', httpError(401, {}), 'Session expirée. Veuillez vous reconnecter.'],
    ['other status: client text', httpError(418, { detail: 'x' }), 'Request failed with status code 418'],
    ['blob body is unreadable', httpError(404, new Blob(['{"message":"x"}'])), 'Ressource introuvable (404).'],
    ['no reply', httpError(null), 'Serveur inaccessible. Vérifiez votre connexion.'],
    ['thrown error', new Error('Appli de bureau indisponible.'), 'Appli de bureau indisponible.'],
    ['shell text rejected as a string', 'Imprimante absente', 'Imprimante absente'],
  ];
  it.each(cases)('%s', (_name, error, text) => {
    expect(errorMessage(error)).toBe(text);
  });
});

describe('isNetworkError', () => {
  it('is true only without any reply', () => {
    expect(isNetworkError(httpError(null))).toBe(true);
    expect(isNetworkError(httpError(503))).toBe(false);
    expect(isNetworkError(httpError(500))).toBe(false);
    expect(isNetworkError(new Error('Network Error'))).toBe(false);
  });
});

describe('token storage', () => {
  beforeEach(() => localStorage.clear());
  it('keeps the refresh token when none or an empty one is given', () => {
    setTokens('a1', 'r1');
    setTokens('a2');
    setTokens('a3', '');
    expect(getAccessToken()).toBe('a3');
    expect(getRefreshToken()).toBe('r1');
    expect(localStorage.getItem('durnam_access')).toBe('a3');
    clearTokens();
    expect([getAccessToken(), getRefreshToken()]).toEqual([null, null]);
  });
});

describe('fetch rewrite', () => {
  it('sends "/api/..." strings to the server origin and leaves the rest alone', async () => {
    const seen: unknown[][] = [];
    const host = { fetch: ((...args: unknown[]) => (seen.push(args), Promise.resolve(new Response('')))) as typeof fetch };
    installFetchRewrite(host, 'http://127.0.0.1:8765');
    installFetchRewrite(host, 'http://elsewhere'); // a second install changes nothing
    const init = { headers: { Authorization: 'Bearer t' } };
    const request = new Request('http://localhost/api/v1/x');
    const url = new URL('http://localhost/api/v1/y');
    await host.fetch('/api/v1/ledger/3/receipt.pdf', init);
    await host.fetch('/assets/app.js');
    await host.fetch('https://cdn.example.org/api/v1/z', init);
    await host.fetch(request);
    await host.fetch(url);
    expect(seen).toEqual([
      ['http://127.0.0.1:8765/api/v1/ledger/3/receipt.pdf', init],
      ['/assets/app.js'],
      ['https://cdn.example.org/api/v1/z', init],
      [request],
      [url],
    ]);
  });

  it('is not installed without an origin', () => {
    const own = (() => Promise.resolve(new Response(''))) as typeof fetch;
    const host = { fetch: own };
    installFetchRewrite(host, '');
    expect(host.fetch).toBe(own);
  });
});

describe('apiPathOf', () => {
  it.each([
    ['/api/v1/media/1.png?v=2', '/api/v1/media/1.png?v=2'],
    ['http://127.0.0.1:8765/media/logo.png', '/media/logo.png'],
    ['https://evil.example/logo.png', null],
    ['//evil.example/logo.png', null],
    ['/\\evil.example/logo.png', null],
    ['http://127.0.0.1:87650/x', null],
    ['media/logo.png', null],
    ['', null],
    [null, null],
  ])('%s → %s', (address, path) => {
    expect(apiPathOf(address)).toBe(path);
  });
});

// A small real HTTP peer for the renewal: it accepts only the current access token and counts refreshes.
interface Peer {
  valid: string;
  refreshStatus: number;
  refreshes: string[];
  seen: Array<{ path: string; auth: string | undefined }>;
  late: Array<() => void>;
  // Runs when a refresh arrives, before it is answered.
  onRefresh?: () => void;
}

describe('renewal on 401', () => {
  let server: Server;
  let base: string;
  const peer: Peer = { valid: 'fresh', refreshStatus: 200, refreshes: [], seen: [], late: [] };

  beforeAll(async () => {
    server = createServer((req: IncomingMessage, res: ServerResponse) => {
      res.setHeader('Access-Control-Allow-Origin', '*');
      res.setHeader('Access-Control-Allow-Headers', 'Authorization, Content-Type');
      res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, PATCH, DELETE');
      if (req.method === 'OPTIONS') return res.writeHead(204).end();
      const path = req.url ?? '';
      const auth = req.headers.authorization;
      res.setHeader('Content-Type', 'application/json');
      if (path === '/api/v1/auth/refresh') {
        peer.refreshes.push(auth ?? '');
        peer.onRefresh?.();
        setTimeout(() => {
          if (peer.refreshStatus !== 200) return res.writeHead(peer.refreshStatus).end('{"message":"non"}');
          peer.valid = 'fresh' + peer.refreshes.length;
          res.writeHead(200).end(JSON.stringify({ access_token: peer.valid }));
        }, 40);
        return;
      }
      peer.seen.push({ path, auth });
      if (auth === 'Bearer ' + peer.valid) for (const late of peer.late.splice(0)) late();
      // Held until another call has come back with the renewed token: a 401 that arrives after the
      // burst's refresh is over.
      if (path.startsWith('/api/v1/late') && auth !== 'Bearer ' + peer.valid) {
        peer.late.push(() => res.writeHead(401).end('{"message":"Jeton expiré."}'));
        return;
      }
      if (path.startsWith('/api/v1/always401')) return res.writeHead(401).end('{"message":"Jeton invalide."}');
      if (auth !== 'Bearer ' + peer.valid) return res.writeHead(401).end('{"message":"Jeton expiré."}');
      res.writeHead(200).end(JSON.stringify({ path }));
    });
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}/api/v1`;
  });
  afterAll(() => new Promise<void>((done) => server.close(() => done())));
  beforeEach(() => {
    localStorage.clear();
    Object.assign(peer, { valid: 'fresh', refreshStatus: 200, refreshes: [], seen: [], late: [], onRefresh: undefined });
  });

  it('sends no Authorization header without a token', async () => {
    const { api } = createApiClient(base);
    await expect(api.get('/a')).rejects.toMatchObject({ response: { status: 401 } });
    expect(peer.seen).toEqual([{ path: '/api/v1/a', auth: undefined }]);
    expect(peer.refreshes).toEqual([]);
  });

  it('renews once for three concurrent 401 and replays all three', async () => {
    setTokens('stale', 'r-token');
    const { api } = createApiClient(base);
    const replies = await Promise.all(['/a', '/b', '/c'].map((p) => api.get(p)));
    expect(replies.map((r) => r.data.path)).toEqual(['/api/v1/a', '/api/v1/b', '/api/v1/c']);
    expect(peer.refreshes).toEqual(['Bearer r-token']);
    const replays = peer.seen.filter((s) => s.auth === 'Bearer fresh1').map((s) => s.path).sort();
    expect(replays).toEqual(['/api/v1/a', '/api/v1/b', '/api/v1/c']);
    expect(getAccessToken()).toBe('fresh1');
    expect(getRefreshToken()).toBe('r-token');

    // A later burst starts a new refresh.
    setTokens('stale-again');
    await api.get('/d');
    expect(peer.refreshes).toHaveLength(2);
  });

  it('replays a 401 that comes back after the refresh with the renewed token, without a second refresh', async () => {
    setTokens('stale', 'r-token');
    const { api } = createApiClient(base);
    const replies = await Promise.all(['/a', '/late'].map((p) => api.get(p)));
    expect(replies.map((r) => r.data.path)).toEqual(['/api/v1/a', '/api/v1/late']);
    expect(peer.refreshes).toEqual(['Bearer r-token']);
    expect(peer.seen.filter((s) => s.path === '/api/v1/late').map((s) => s.auth)).toEqual(['Bearer stale', 'Bearer fresh1']);
  });

  it('does not refresh a replay a second time', async () => {
    setTokens('stale', 'r-token');
    const { api } = createApiClient(base);
    await expect(api.get('/always401')).rejects.toMatchObject({ response: { status: 401 } });
    expect(peer.refreshes).toHaveLength(1);
    expect(peer.seen.map((s) => s.auth)).toEqual(['Bearer stale', 'Bearer fresh1']);
  });

  it('gives the first 401 when there is no refresh token', async () => {
    setTokens('stale');
    const { api } = createApiClient(base);
    const failure = await api.get('/a').catch((e: unknown) => e);
    expect(errorMessage(failure)).toBe('Jeton expiré.');
    expect(peer.refreshes).toEqual([]);
  });

  it.each([
    [401, true],
    [403, true],
    [422, true],
    [500, false],
    [503, false],
  ])('a refresh answered %i clears the tokens: %s', async (status, cleared) => {
    setTokens('stale', 'r-token');
    peer.refreshStatus = status;
    const { api, refreshAccessToken } = createApiClient(base);
    await expect(api.get('/a')).rejects.toMatchObject({ response: { status: 401 } });
    expect(peer.refreshes).toHaveLength(1);
    expect(getAccessToken()).toBe(cleared ? null : 'stale');
    expect(getRefreshToken()).toBe(cleared ? null : 'r-token');
    if (!cleared) expect(await refreshAccessToken()).toBeNull();
  });

  // A page still on an old session renews it while another page of the device signs in.
  it.each([
    [401, 'refused'],
    [200, 'renewed'],
  ])('a refresh answered %i after another sign-in keeps that sign-in (%s)', async (status) => {
    setTokens('stale', 'r-token');
    peer.refreshStatus = status;
    peer.onRefresh = () => setTokens('other-a', 'other-r');
    const { api } = createApiClient(base);
    await api.get('/a').catch(() => undefined);
    expect([getAccessToken(), getRefreshToken()]).toEqual(['other-a', 'other-r']);
    // A renewal of the old session is not replayed over the new one's token.
    expect(peer.seen.map((s) => s.auth)).toEqual(status === 200 ? ['Bearer stale', 'Bearer other-a'] : ['Bearer stale']);
  });

  it('keeps the tokens when the server cannot be reached', async () => {
    setTokens('stale', 'r-token');
    const closed = createServer();
    await new Promise<void>((done) => closed.listen(0, '127.0.0.1', done));
    const port = (closed.address() as AddressInfo).port;
    await new Promise<void>((done) => closed.close(() => done()));
    const { refreshAccessToken } = createApiClient(`http://127.0.0.1:${port}/api/v1`);
    expect(await refreshAccessToken()).toBeNull();
    expect([getAccessToken(), getRefreshToken()]).toEqual(['stale', 'r-token']);
  });
});
