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

// Decoded piece by piece as it comes in, while the transfer goes on: read whole, the text of some
// 20 MB took some 60 ms to decode once the last byte was in.
async function textOf(reply: Response): Promise<string> {
  if (!reply.body) return '';
  const pieces = reply.body.getReader();
  const decoder = new TextDecoder();
  const parts: string[] = [];
  for (;;) {
    const { done, value } = await pieces.read();
    if (done) break;
    parts.push(decoder.decode(value, { stream: true }));
  }
  parts.push(decoder.decode());
  return parts.join('');
}

scope.onmessage = async ({ data: { id, url, headers } }) => {
  try {
    const reply = await fetch(url, { headers });
    if (!reply.ok) {
      scope.postMessage({ id, status: reply.status });
      return;
    }
    scope.postMessage({ id, status: reply.status, body: await textOf(reply) });
  } catch {
    scope.postMessage({ id, status: 0 });
  }
};
