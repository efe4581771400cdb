// Reads one large reply off the page's main thread (see offThread.ts): its text is decoded here and
// handed over whole; a refusal or a failure is handed back with its status only (0: no reply).
interface ReadRequest {
  id: number;
  url: string;
  headers: Record<string, string>;
}

interface WorkerScope {
  onmessage: ((event: MessageEvent<ReadRequest>) => void) | null;
  postMessage(message: unknown): void;
}

const scope = self as unknown as WorkerScope;

scope.onmessage = async ({ data: { id, url, headers } }) => {
  try {
    const reply = await fetch(url, { headers });
    if (!reply.ok) {
      scope.postMessage({ id, status: reply.status });
      return;
    }
    scope.postMessage({ id, status: reply.status, body: await reply.text() });
  } catch {
    scope.postMessage({ id, status: 0 });
  }
};
