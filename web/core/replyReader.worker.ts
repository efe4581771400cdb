// Reads one large reply off the page's main thread (see offThread.ts): its text is decoded here and
// handed over whole; a refusal or a failure is handed back with its status only (0: no reply).
import type { ReadReply, ReadRequest } from './offThread';

interface WorkerScope {
  name: string;
  onmessage: ((event: MessageEvent<ReadRequest>) => void) | null;
  postMessage(message: ReadReply): void;
}

const scope = self as unknown as WorkerScope;

// Read as text by the request itself: the browser decodes each piece as it comes in, with no
// script run per piece (a fetch body read piece by piece and decoded here took some 30 ms more
// for 20 MB).
function read({ id, url, headers }: ReadRequest): void {
  const request = new XMLHttpRequest();
  request.open('GET', url);
  for (const [name, value] of Object.entries(headers)) request.setRequestHeader(name, value);
  request.onload = () => {
    const ok = request.status >= 200 && request.status < 300;
    scope.postMessage(ok ? { id, status: request.status, body: request.responseText } : { id, status: request.status });
  };
  request.onerror = request.onabort = request.ontimeout = () => scope.postMessage({ id, status: 0 });
  request.send();
}

scope.onmessage = ({ data }) => read(data);
// The first read comes in the worker's name (see offThread.ts).
if (scope.name) read(JSON.parse(scope.name) as ReadRequest);
