// A large JSON reply read by a worker, so that its transfer and its decoding do not wait on the
// page's main thread, which is drawing the page meanwhile. Anything but a 2xx with a body (a
// refusal, an expired token, a worker that cannot start, none in this browser) answers null: the
// caller then makes the call through the one HTTP client, whose renewal and error texts apply.
import { API_BASE, getAccessToken } from './api';

interface ReadReply {
  id: number;
  status: number;
  body?: string;
}

let worker: Worker | null | undefined;
let lastId = 0;
const waiting = new Map<number, (body: string | null) => void>();

function answerAll(): void {
  for (const done of waiting.values()) done(null);
  waiting.clear();
}

function reader(): Worker | null {
  if (worker !== undefined) return worker;
  worker = null;
  if (typeof Worker === 'undefined') return null;
  try {
    worker = new Worker(new URL('./replyReader.worker.ts', import.meta.url));
  } catch {
    return null;
  }
  worker.onmessage = ({ data }: MessageEvent<ReadReply>) => {
    const done = waiting.get(data.id);
    waiting.delete(data.id);
    done?.(data.status >= 200 && data.status < 300 && typeof data.body === 'string' && data.body !== '' ? data.body : null);
  };
  // A worker that fails once is not asked again: the reads waiting on it, and every later one, go
  // the usual way.
  worker.onerror = () => {
    worker?.terminate();
    worker = null;
    answerAll();
  };
  return worker;
}

// The text of GET `path` with `params`, read with the stored session's token, or null.
export function readOffThread(path: string, params: Record<string, string>): Promise<string | null> {
  const token = getAccessToken();
  const read = token ? reader() : null;
  if (!read) return Promise.resolve(null);
  const id = ++lastId;
  const query = new URLSearchParams(params).toString();
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    read.postMessage({ id, url: API_BASE + path + (query ? '?' + query : ''), headers: { Authorization: 'Bearer ' + token } });
  });
}
