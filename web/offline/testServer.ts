// For the unit tests: answers the signed-in client's calls as the local server would, from a
// function of the request, and notes every call.
import { AxiosError, type AxiosAdapter, type InternalAxiosRequestConfig } from 'axios';
import { api } from '../core/api';

export type Reply = { status: number; data?: unknown } | 'no reply';

export interface Call {
  method: string;
  url: string;
  body: unknown;
}

const own = api.defaults.adapter;

export function answerWith(reply: (call: Call) => Reply | Promise<Reply>): Call[] {
  const calls: Call[] = [];
  const adapter: AxiosAdapter = async (config: InternalAxiosRequestConfig) => {
    const call: Call = {
      method: (config.method ?? 'get').toUpperCase(),
      url: config.url ?? '',
      body: typeof config.data === 'string' && config.data !== '' ? JSON.parse(config.data) : config.data,
    };
    calls.push(call);
    const r = await reply(call);
    if (r === 'no reply') throw new AxiosError('Network Error', 'ERR_NETWORK', config);
    const response = { status: r.status, statusText: '', data: r.data ?? '', headers: {}, config };
    if (r.status >= 400) throw new AxiosError('failed', 'ERR_BAD_RESPONSE', config, null, response);
    return response;
  };
  api.defaults.adapter = adapter;
  return calls;
}

export function restoreServer(): void {
  api.defaults.adapter = own;
}
