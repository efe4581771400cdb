// A stand-in for the WhatsApp provider on 127.0.0.1, for a server started with its test controls
// and ZELKO_WHATSAPP_API_BASE: it records each request and answers success or a chosen refusal.
import { createServer, type IncomingMessage, type Server } from 'node:http';

export interface ProviderRequest {
  path: string;
  authorization: string;
  body: string;
}

export interface FakeWhatsApp {
  base: string;
  requests: ProviderRequest[];
  // Every answer from now on: a refusal with this reason (null: success again).
  refuse: (reason: string | null) => void;
  stop: () => Promise<void>;
}

function bodyOf(req: IncomingMessage): Promise<string> {
  return new Promise((done) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => done(Buffer.concat(chunks).toString('latin1')));
  });
}

export async function startFakeWhatsApp(): Promise<FakeWhatsApp> {
  const requests: ProviderRequest[] = [];
  let refusal: string | null = null;
  let answered = 0;
  const server: Server = createServer((req, res) => {
    void bodyOf(req).then((body) => {
      requests.push({ path: req.url ?? '', authorization: String(req.headers.authorization ?? ''), body });
      res.setHeader('Content-Type', 'application/json');
      if (refusal !== null) {
        res.statusCode = 400;
        res.end(JSON.stringify({ error: { message: refusal, code: 131030 } }));
        return;
      }
      answered += 1;
      res.end(JSON.stringify(req.url?.endsWith('/media') ? { id: 'media-' + answered } : { messages: [{ id: 'wamid.' + answered }] }));
    });
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return {
    base: `http://127.0.0.1:${port}/v21.0`,
    requests,
    refuse: (reason) => {
      refusal = reason;
    },
    stop: () => new Promise((done) => server.close(() => done())),
  };
}
