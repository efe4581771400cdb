// Whether the local server answers. The browser's network flag only says whether an interface other
// than loopback is up: a shop PC with no network at all reports itself offline while its own server
// answers on 127.0.0.1. So the flag, and every call that gets no reply, only prompt a cheap call to
// the server; its answer decides. While it does not answer it is asked again, less and less often.
import type { AxiosInstance } from 'axios';
import { useSyncExternalStore } from 'react';
import { api, bareApi, isNetworkError } from './api';

export const PROBE_PATH = '/local/sync/state';
export const PROBE_TIMEOUT_MS = 4000;
export const PROBE_DELAYS_MS: readonly number[] = [500, 1000, 2000, 3000, 5000];

export type ReachabilityListener = (reachable: boolean) => void;

export interface Reachability {
  reachable(): boolean;
  // Told of every change, never of the same state twice.
  subscribe(listener: ReachabilityListener): () => void;
  // A call got no reply: the server is asked at once whether it is still there.
  failed(): void;
  // A call got a reply, whatever its status.
  answered(): void;
  // Asks the server now; resolves with what its answer decided.
  check(): Promise<boolean>;
  stop(): void;
}

export interface ReachabilityDeps {
  // True when the server gave any reply.
  probe: () => Promise<boolean>;
  delays?: readonly number[];
}

export function createReachability({ probe, delays = PROBE_DELAYS_MS }: ReachabilityDeps): Reachability {
  let reachable = true;
  let attempt = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let asking: Promise<boolean> | null = null;
  const listeners = new Set<ReachabilityListener>();

  const set = (next: boolean) => {
    if (next === reachable) return;
    reachable = next;
    for (const listener of [...listeners]) listener(next);
  };

  const clear = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };

  const settle = (answered: boolean) => {
    clear();
    if (answered) {
      attempt = 0;
      set(true);
      return;
    }
    set(false);
    const wait = delays[Math.min(attempt, delays.length - 1)];
    attempt++;
    timer = setTimeout(() => void check(), wait);
  };

  function check(): Promise<boolean> {
    if (asking) return asking;
    const started = probe()
      .catch(() => false)
      .then((answered) => {
        asking = null;
        settle(answered);
        return answered;
      });
    asking = started;
    return started;
  }

  return {
    reachable: () => reachable,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    failed() {
      void check();
    },
    answered() {
      // A reply while the server was thought gone ends the wait at once.
      if (!reachable && !asking) settle(true);
    },
    check,
    stop() {
      clear();
      listeners.clear();
    },
  };
}

// Any reply counts, an error status included: only a call with no reply says the server is gone.
export async function probeServer(client: AxiosInstance = bareApi): Promise<boolean> {
  try {
    await client.get(PROBE_PATH, { timeout: PROBE_TIMEOUT_MS });
    return true;
  } catch (error) {
    return !isNetworkError(error);
  }
}

let shared: Reachability | null = null;

// The page's one watcher, started on first use: it follows the signed-in client's calls and the
// browser's flag.
export function serverReachability(): Reachability {
  if (shared) return shared;
  const watcher = createReachability({ probe: () => probeServer() });
  shared = watcher;
  api.interceptors.response.use(
    (reply) => {
      watcher.answered();
      return reply;
    },
    (error: unknown) => {
      if (isNetworkError(error)) watcher.failed();
      else watcher.answered();
      throw error;
    },
  );
  if (typeof window !== 'undefined') {
    window.addEventListener('online', () => void watcher.check());
    window.addEventListener('offline', () => void watcher.check());
  }
  if (typeof navigator !== 'undefined' && navigator.onLine === false) void watcher.check();
  return watcher;
}

// The screen's view of it: true while the local server answers.
export function useServerReachable(): boolean {
  const watcher = serverReachability();
  return useSyncExternalStore(
    (listener) => {
      const unsubscribe = watcher.subscribe(() => listener());
      return () => void unsubscribe();
    },
    watcher.reachable,
    () => true,
  );
}
