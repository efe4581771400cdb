// A large JSON reply read by a worker, so that its transfer and its decoding do not wait on the
// page's main thread, which is drawing the page meanwhile. Anything but a 2xx with a body (a
// refusal, an expired token, a worker that cannot start, none in this browser) answers null: the
// caller then makes the call through the one HTTP client, whose renewal and error texts apply.
import { API_BASE, getAccessToken } from './api';
import readerUrl from './replyReader.worker.ts?worker&url';

export interface ReadRequest {
  id: number;
  url: string;
  headers: Record<string, string>;
}

export interface ReadReply {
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

// The first read rides in the worker's name: the worker starts it as soon as its script runs,
// where a message would wait for the page's main thread to hand it over.
function reader(first: ReadRequest): Worker | null {
  if (worker !== undefined) {
    worker?.postMessage(first);
    return worker;
  }
  worker = null;
  if (typeof Worker === 'undefined') return null;
  try {
    worker = new Worker(readerUrl, { name: JSON.stringify(first) });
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
  if (!token) return Promise.resolve(null);
  const query = new URLSearchParams(params).toString();
  const request = { id: ++lastId, url: API_BASE + path + (query ? '?' + query : ''), headers: { Authorization: 'Bearer ' + token } };
  return new Promise((resolve) => {
    waiting.set(request.id, resolve);
    if (!reader(request)) {
      waiting.delete(request.id);
      resolve(null);
    }
  });
}
