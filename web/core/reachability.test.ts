import { afterEach, describe, expect, it, vi } from 'vitest';
import { createReachability } from './reachability';

afterEach(() => vi.useRealTimers());

// A server whose answers the test decides; each call is counted.
function fakeServer() {
  const server = { up: true, calls: 0, probe: async () => (server.calls++, server.up) };
  return server;
}

describe('whether the local server answers', () => {
  it('asks the server on a failed call and trusts its answer, not the failure alone', async () => {
    const server = fakeServer();
    const watch = createReachability({ probe: server.probe, delays: [100] });
    const seen: boolean[] = [];
    watch.subscribe((r) => seen.push(r));
    watch.failed();
    await watch.check();
    expect(server.calls).toBe(1);
    expect(watch.reachable()).toBe(true);
    expect(seen).toEqual([]);
    watch.stop();
  });

  it('asks again less and less often while nobody answers, and says once when the server is back', async () => {
    vi.useFakeTimers();
    const server = fakeServer();
    server.up = false;
    const watch = createReachability({ probe: server.probe, delays: [100, 200, 400] });
    const seen: boolean[] = [];
    watch.subscribe((r) => seen.push(r));
    await watch.check();
    expect(seen).toEqual([false]);
    // Asked again after 100, then 200, then 400 ms, and every 400 ms after that.
    for (const [wait, calls] of [
      [99, 1],
      [1, 2],
      [199, 2],
      [1, 3],
      [400, 4],
      [400, 5],
    ]) {
      await vi.advanceTimersByTimeAsync(wait);
      expect(server.calls).toBe(calls);
    }
    server.up = true;
    await vi.advanceTimersByTimeAsync(400);
    expect(watch.reachable()).toBe(true);
    expect(seen).toEqual([false, true]);
    // Once it answers, nothing asks it any more until a call fails.
    await vi.advanceTimersByTimeAsync(5000);
    expect(server.calls).toBe(6);
    watch.stop();
  });

  it('takes any reply of another call as the server being back, and a thrown probe as no answer', async () => {
    vi.useFakeTimers();
    const watch = createReachability({ probe: () => Promise.reject(new Error('boom')), delays: [10_000] });
    await watch.check();
    expect(watch.reachable()).toBe(false);
    watch.answered();
    expect(watch.reachable()).toBe(true);
    watch.stop();
  });

  it('shares one question among calls that fail together', async () => {
    const server = fakeServer();
    const watch = createReachability({ probe: server.probe });
    watch.failed();
    watch.failed();
    await watch.check();
    expect(server.calls).toBe(1);
    watch.stop();
  });
});
