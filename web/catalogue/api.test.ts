import { AxiosError, type AxiosAdapter, type InternalAxiosRequestConfig } from 'axios';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api, errorMessage } from '../core/api';
import { readOffThread } from '../core/offThread';
import { fetchAllProducts, fetchProducts } from './api';

// No worker unless a test gives one: the lists then come through the HTTP client.
vi.mock('../core/offThread', () => ({ readOffThread: vi.fn(async () => null) }));

const bytes = (value: unknown) => new TextEncoder().encode(JSON.stringify(value)).buffer;
const was = api.defaults.adapter;
afterEach(() => {
  api.defaults.adapter = was;
  vi.mocked(readOffThread).mockClear();
});

// Answers every call with `status` and `body` as bytes, and notes what was asked.
function serve(status: number, body: ArrayBuffer) {
  const asked: InternalAxiosRequestConfig[] = [];
  const adapter: AxiosAdapter = async (config) => {
    asked.push(config);
    const response = { data: body, status, statusText: '', headers: {}, config };
    if (status >= 300) throw new AxiosError('refus', AxiosError.ERR_BAD_REQUEST, config, null, response);
    return response;
  };
  api.defaults.adapter = adapter;
  return asked;
}

describe('the product lists', () => {
  it('are asked as bytes and decoded, accents included', async () => {
    const asked = serve(200, bytes([{ id: '1', name: 'Épicerie fine', variants: [] }]));
    expect(await fetchProducts(false, 'raw_material')).toEqual([{ id: '1', name: 'Épicerie fine', variants: [] }]);
    expect(await fetchAllProducts()).toHaveLength(1);
    // Lists asked on a page at rest (the panels' choosers) never go through the worker.
    vi.mocked(readOffThread).mockResolvedValue('[]');
    expect(await fetchProducts(true)).toHaveLength(1);
    expect(await fetchAllProducts()).toHaveLength(1);
    expect(readOffThread).not.toHaveBeenCalled();
    vi.mocked(readOffThread).mockResolvedValue(null);
    expect(asked.map((c) => [c.responseType, c.params])).toEqual([
      ['arraybuffer', { is_active: 'false', product_type: 'raw_material' }],
      ['arraybuffer', {}],
      ['arraybuffer', { is_active: 'true' }],
      ['arraybuffer', {}],
    ]);
  });

  it.each([
    ['a refusal with its text', 403, bytes({ message: 'Accès refusé à ce module.' }), /^Accès refusé à ce module\.$/],
    ['the status text for a body that is not JSON', 500, new TextEncoder().encode('<html>').buffer, /^Erreur serveur \(500\)/],
  ])('show %s', async (_case, status, body, text) => {
    serve(status, body);
    const failure = await fetchProducts(true).catch((e: unknown) => e);
    expect(errorMessage(failure)).toMatch(text);
  });

  it('asked off the main thread, take the text the worker read, with no call of the HTTP client, and go through it when the worker answers nothing', async () => {
    const asked = serve(200, bytes([{ id: '2', name: 'Huile', variants: [] }]));
    vi.mocked(readOffThread).mockResolvedValueOnce('[{"id":"1","name":"Épicerie fine","variants":[]}]');
    expect(await fetchProducts(true, 'finished_good', true)).toEqual([{ id: '1', name: 'Épicerie fine', variants: [] }]);
    expect(asked).toHaveLength(0);
    expect(vi.mocked(readOffThread).mock.calls).toEqual([['/catalogue/products', { is_active: 'true', product_type: 'finished_good' }]]);

    expect(await fetchProducts(true, undefined, true)).toEqual([{ id: '2', name: 'Huile', variants: [] }]);
    expect(asked).toHaveLength(1);
  });
});
