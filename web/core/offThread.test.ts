import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE, clearTokens, setTokens } from './api';

type Asked = { id: number; url: string; headers: Record<string, string> };

// A worker that notes what it is asked (the first read in its name, the others by message) and
// answers when the test says.
class FakeWorker {
  static made: FakeWorker[] = [];
  static refuse = false;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  named: Asked;
  messages: Asked[] = [];
  terminated = false;
  constructor(_url: string, options: { name: string }) {
    if (FakeWorker.refuse) throw new Error('no worker here');
    this.named = JSON.parse(options.name) as Asked;
    FakeWorker.made.push(this);
  }
  get asked(): Asked[] {
    return [this.named, ...this.messages];
  }
  postMessage(message: Asked) {
    this.messages.push(message);
  }
  terminate() {
    this.terminated = true;
  }
  answer(n: number, reply: { status: number; body?: unknown }) {
    this.onmessage?.({ data: { id: this.asked[n].id, ...reply } });
  }
}

// A fresh module each time: the reader is made once per page.
const load = async () => (await import('./offThread')).readOffThread;

beforeEach(() => {
  vi.resetModules();
  vi.stubGlobal('Worker', FakeWorker);
  FakeWorker.made = [];
  FakeWorker.refuse = false;
  setTokens('jeton-1');
});
afterEach(() => {
  vi.unstubAllGlobals();
  clearTokens();
});

describe('a reply read off the main thread', () => {
  it("asks the server's address with the query and the stored token, the first read in the worker's name", async () => {
    const read = await load();
    const reply = read('/catalogue/products', { is_active: 'true', product_type: 'raw_material' });
    const [worker] = FakeWorker.made;
    expect(worker.messages).toEqual([]);
    expect(worker.asked).toEqual([
      {
        id: expect.any(Number),
        url: API_BASE + '/catalogue/products?is_active=true&product_type=raw_material',
        headers: { Authorization: 'Bearer jeton-1' },
      },
    ]);
    worker.answer(0, { status: 200, body: '[{"id":"1","name":"Épicerie"}]' });
    expect(await reply).toBe('[{"id":"1","name":"Épicerie"}]');
    void read('/catalogue/products', {});
    expect(FakeWorker.made).toHaveLength(1);
    expect(worker.messages.map((m) => m.url)).toEqual([API_BASE + '/catalogue/products']);
  });

  it.each([
    ['a refusal', { status: 403 }],
    ['an expired token', { status: 401 }],
    ['no reply at all', { status: 0 }],
    ['a 2xx without a body', { status: 204 }],
    ['an empty body', { status: 200, body: '' }],
  ])('answers null for %s, so that the call goes through the HTTP client', async (_case, reply) => {
    const read = await load();
    const pending = read('/catalogue/products', {});
    FakeWorker.made[0].answer(0, reply);
    expect(await pending).toBeNull();
  });

  it('gives each read its own reply, whatever order they come back in', async () => {
    const read = await load();
    const active = read('/catalogue/products', { is_active: 'true' });
    const inactive = read('/catalogue/products', { is_active: 'false' });
    const [worker] = FakeWorker.made;
    worker.answer(1, { status: 200, body: '["inactifs"]' });
    worker.answer(0, { status: 200, body: '["actifs"]' });
    expect([await active, await inactive]).toEqual(['["actifs"]', '["inactifs"]']);
  });

  it('answers null without a worker when no session is stored, or when none can be made', async () => {
    clearTokens();
    let read = await load();
    expect(await read('/catalogue/products', {})).toBeNull();
    expect(FakeWorker.made).toHaveLength(0);

    setTokens('jeton-1');
    FakeWorker.refuse = true;
    vi.resetModules();
    read = await load();
    expect(await read('/catalogue/products', {})).toBeNull();
  });

  it('after a worker failure, answers null to the reads waiting and to every later one', async () => {
    const read = await load();
    const waiting = [read('/catalogue/products', { is_active: 'true' }), read('/catalogue/products', { is_active: 'false' })];
    const [worker] = FakeWorker.made;
    worker.onerror?.(new Event('error'));
    expect(await Promise.all(waiting)).toEqual([null, null]);
    expect(worker.terminated).toBe(true);
    expect(await read('/catalogue/products', {})).toBeNull();
    expect(FakeWorker.made).toHaveLength(1);
  });
});
