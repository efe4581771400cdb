import { afterEach, describe, expect, it, vi } from 'vitest';
import { createDrain } from './drain';
import type { FlushResult } from './records';

afterEach(() => vi.useRealTimers());

// A queue of `waiting` sales that the server takes only while `up`.
function fakeQueue(waiting: number) {
  const q = {
    waiting,
    up: false,
    uploads: 0,
    flush: async (): Promise<FlushResult> => {
      q.uploads++;
      if (!q.up) return { sent: 0, rejected: 0 };
      const sent = q.waiting;
      q.waiting = 0;
      return { sent, rejected: 0 };
    },
    pending: () => q.waiting,
  };
  return q;
}

describe('the upload of the queued sales', () => {
  it('uploads at once when the server answers again, not after a fixed wait', async () => {
    vi.useFakeTimers();
    const q = fakeQueue(2);
    const drain = createDrain({ flush: q.flush, pending: q.pending, delays: [1000, 30_000] });
    const results: (FlushResult | null)[] = [];
    drain.subscribe((r) => results.push(r));
    drain.serverGone();
    drain.kick();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(q.uploads).toBe(0);
    q.up = true;
    drain.serverBack();
    await vi.advanceTimersByTimeAsync(0);
    expect(q.uploads).toBe(1);
    expect(results).toEqual([{ sent: 2, rejected: 0 }]);
    drain.stop();
  });

  it('tries again after longer and longer pauses while sales wait, and from the shortest after a return', async () => {
    vi.useFakeTimers();
    const q = fakeQueue(1);
    const drain = createDrain({ flush: q.flush, pending: q.pending, delays: [100, 200, 400] });
    drain.kick();
    await vi.advanceTimersByTimeAsync(0);
    for (const [wait, uploads] of [
      [99, 1],
      [1, 2],
      [200, 3],
      [399, 3],
      [1, 4],
      [400, 5],
    ]) {
      await vi.advanceTimersByTimeAsync(wait);
      expect(q.uploads).toBe(uploads);
    }
    // Back: at once, then the pauses start again from 100 ms.
    drain.serverBack();
    await vi.advanceTimersByTimeAsync(0);
    expect(q.uploads).toBe(6);
    await vi.advanceTimersByTimeAsync(100);
    expect(q.uploads).toBe(7);
    q.up = true;
    await vi.advanceTimersByTimeAsync(200);
    expect(q.uploads).toBe(8);
    expect(q.waiting).toBe(0);
    // Nothing waits: nothing more is sent.
    await vi.advanceTimersByTimeAsync(10_000);
    expect(q.uploads).toBe(8);
    drain.stop();
  });

  it('does not start a second upload while one runs, and sends nothing when no sale waits', async () => {
    vi.useFakeTimers();
    let release: () => void = () => {};
    let uploads = 0;
    let waiting = 1;
    const drain = createDrain({
      flush: () =>
        new Promise<FlushResult>((done) => {
          uploads++;
          release = () => {
            waiting = 0;
            done({ sent: 1, rejected: 0 });
          };
        }),
      pending: () => waiting,
      delays: [100],
    });
    drain.kick();
    drain.kick();
    drain.serverBack();
    expect(uploads).toBe(1);
    release();
    await vi.advanceTimersByTimeAsync(1000);
    drain.kick();
    drain.serverBack();
    expect(uploads).toBe(1);
    drain.stop();
  });
});
