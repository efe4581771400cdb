import { AxiosError, AxiosHeaders, type AxiosAdapter, type InternalAxiosRequestConfig } from 'axios';
import { afterEach, describe, expect, it } from 'vitest';
import { bareApi } from '../core/api';
import { LOCAL_SERVER_SILENT, fetchLocalSyncState, fetchVerifiedDocument, postActivation } from './api';

const own = bareApi.defaults.adapter;
afterEach(() => {
  bareApi.defaults.adapter = own;
  localStorage.clear();
});

type Reply = { status: number; data: unknown } | 'no reply';
const asked: InternalAxiosRequestConfig[] = [];

// Answers every call of the bare client with the given reply, as the local server would.
function answer(reply: Reply) {
  asked.length = 0;
  const adapter: AxiosAdapter = async (config) => {
    asked.push(config);
    if (reply === 'no reply') throw new AxiosError('Network Error', 'ERR_NETWORK', config);
    const response = { status: reply.status, statusText: '', data: reply.data, headers: {}, config };
    if (reply.status >= 400) throw new AxiosError('failed', 'ERR_BAD_RESPONSE', config, null, response);
    return response;
  };
  bareApi.defaults.adapter = adapter;
}

const body = { central_url: 'https://c.zelko.gn', phone: '+224620000000', password: 'x', name: 'Poste' };

describe('terminal activation call', () => {
  it.each([
    ['no reply', 'no reply', LOCAL_SERVER_SILENT],
    ['a refusal with its message', { status: 422, data: { message: 'Identifiants invalides.' } }, 'Identifiants invalides.'],
    ['a refusal with an empty message', { status: 400, data: { message: '' } }, "L'opération a échoué."],
    ['a refusal without a body', { status: 502, data: '' }, "L'opération a échoué."],
  ] as [string, Reply, string][])('fails on %s with the text to show', async (_, reply, text) => {
    answer(reply);
    await expect(postActivation(body)).rejects.toThrow(text);
  });

  it('answers the store question as it came, and an unreadable success as empty', async () => {
    const question = { needs_store: true, stores: [{ id: 's1', name: 'Centre' }], activation: 'tok' };
    answer({ status: 200, data: question });
    expect(await postActivation(body)).toEqual(question);
    expect(asked[0].url).toBe('/local/sync/activate');
    expect(asked[0].baseURL).toBe('http://127.0.0.1:8765/api/v1');
    answer({ status: 200, data: 'pas du JSON' });
    expect(await postActivation(body)).toEqual({});
  });

  it('sends no session token, even when one is stored', async () => {
    localStorage.setItem('durnam_access', 'jeton');
    answer({ status: 200, data: {} });
    await postActivation(body);
    expect(AxiosHeaders.from(asked[0].headers).has('Authorization')).toBe(false);
  });
});

describe('local state and verification calls', () => {
  it.each([
    ['no reply', 'no reply', null],
    ['an error status', { status: 500, data: { activated: true } }, null],
    ['a body that is no record', { status: 200, data: 'ok' }, null],
    ['the state', { status: 200, data: { activated: false, terminal_code: null } }, { activated: false, terminal_code: null }],
  ] as [string, Reply, unknown][])('local state on %s', async (_, reply, expected) => {
    answer(reply);
    expect(await fetchLocalSyncState()).toEqual(expected);
  });

  it('asks the verification of the page origin, the token escaped', async () => {
    answer({ status: 200, data: { kind_label: 'Facture' } });
    await fetchVerifiedDocument('a/b c');
    expect(asked[0].baseURL).toBe(window.location.origin + '/api/v1');
    expect(asked[0].url).toBe('/public/verify/a%2Fb%20c');
  });
});
