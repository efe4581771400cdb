// Sending the device's queued sales without anyone pressing a button: at once when the local
// server answers again (or when the page starts with sales waiting), then, while sales are still
// waiting after an upload, again after longer and longer pauses. While the server is gone nothing
// is tried: its return starts the next upload.
import { serverReachability, type Reachability } from '../core/reachability';
import { flushOfflineSales, pendingOfflineCount } from './queue';
import type { FlushResult } from './records';

export const DRAIN_DELAYS_MS: readonly number[] = [1000, 2000, 4000, 8000, 15_000, 30_000];

// The result of an upload the drain made, or null when it failed as a whole.
export type DrainListener = (result: FlushResult | null) => void;

export interface Drain {
  // The server answers again: upload now and start the pauses from the shortest.
  serverBack(): void;
  serverGone(): void;
  // Upload now unless an upload or a retry is already on its way.
  kick(): void;
  subscribe(listener: DrainListener): () => void;
  stop(): void;
}

export interface DrainDeps {
  flush: () => Promise<FlushResult>;
  pending: () => number;
  delays?: readonly number[];
}

export function createDrain({ flush, pending, delays = DRAIN_DELAYS_MS }: DrainDeps): Drain {
  let attempt = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let running = false;
  let gone = false;
  const listeners = new Set<DrainListener>();

  const clear = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };

  const emit = (result: FlushResult | null) => {
    for (const listener of [...listeners]) listener(result);
  };

  async function run(): Promise<void> {
    clear();
    if (running || gone) return;
    running = true;
    let result: FlushResult | null;
    try {
      result = await flush();
    } catch {
      result = null;
    } finally {
      running = false;
    }
    emit(result);
    if (gone || pending() <= 0) {
      attempt = 0;
      return;
    }
    const wait = delays[Math.min(attempt, delays.length - 1)];
    attempt++;
    timer = setTimeout(() => void run(), wait);
  }

  return {
    serverBack() {
      gone = false;
      attempt = 0;
      if (pending() > 0) void run();
    },
    serverGone() {
      gone = true;
      clear();
    },
    kick() {
      if (!running && timer === undefined && pending() > 0) void run();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    stop() {
      clear();
      listeners.clear();
    },
  };
}

let shared: Drain | null = null;

// The page's one drain, following the page's watch on the local server.
export function offlineDrain(reachability: Reachability = serverReachability()): Drain {
  if (shared) return shared;
  const drain = createDrain({ flush: flushOfflineSales, pending: pendingOfflineCount });
  shared = drain;
  reachability.subscribe((reachable) => (reachable ? drain.serverBack() : drain.serverGone()));
  if (!reachability.reachable()) drain.serverGone();
  return drain;
}

// The register's follow of the drain: each upload's result, and the server's return.
export function followUploads(onResult: DrainListener, onServerBack: () => void): () => void {
  const drain = offlineDrain();
  const stopBack = serverReachability().subscribe((reachable) => reachable && onServerBack());
  const stopDrain = drain.subscribe(onResult);
  drain.kick();
  return () => {
    stopBack();
    stopDrain();
  };
}
