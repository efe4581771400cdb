// The back-office benches' catalogue: `products` products of 5 variants made through the API as the
// register's bench makes them (a product with its first variant, then one call per further variant),
// half with a description, in three categories (or, `bare`, with neither, as the register's own
// bench has them). 10,000 products give the 50,000 variants.
//
// Made through the API, 50,000 variants take minutes. With BULK_HOME set to a folder, the first run
// keeps its seeded server's home there, and later runs of that size start on a copy of it.
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import { launchBrowser } from '../../tests/e2e/support/browser';
import { apiCall, signIn, startProvisionedServer, type Session } from '../../tests/e2e/support/fixtures';
import { buildTestPages } from '../../tests/e2e/support/pages';
import { newHome, startServer, WEB_DIST, type TestServer } from '../../tests/e2e/support/server';
import { acquireShellPort } from '../../tests/e2e/support/shellPort';

export const BULK_VARIANTS = 5;

export async function makeBulkCatalogue(
  server: TestServer,
  session: Session,
  products: number,
  { bare = false }: { bare?: boolean } = {},
): Promise<void> {
  const variant = (i: number, v: number) => ({
    name: 'V' + v,
    sku: `SKU-${i}-${v}`,
    barcode: String(6_200_000_000_000 + i * BULK_VARIANTS + v),
    display_price: String(500 + ((i * 7 + v) % 900) * 100),
    floor_price: '0',
    cost_price: '0',
    negotiable: true,
  });
  const ok = (reply: { status: number; body: unknown }, what: string) => {
    if (reply.status >= 300) throw new Error(what + ' : ' + reply.status + ' ' + JSON.stringify(reply.body));
    return reply.body as { id: string };
  };
  const one = async (i: number) => {
    const product = ok(
      await apiCall(
        server,
        'POST',
        '/catalogue/products',
        {
          name: `Produit ${i} ${['riz', 'huile', 'savon', 'eau', 'sucre'][i % 5]}`,
          category: bare ? undefined : ['Épicerie', 'Boissons', 'Hygiène'][i % 3],
          description:
            !bare && i % 2 === 0 ? 'Article de démonstration numéro ' + i + ', conditionné pour la vente au détail et en gros' : undefined,
          product_type: 'finished_good',
          variants: [variant(i, 0)],
        },
        session.accessToken,
      ),
      'produit',
    );
    for (let v = 1; v < BULK_VARIANTS; v++) {
      ok(await apiCall(server, 'POST', `/catalogue/products/${product.id}/variants`, variant(i, v), session.accessToken), 'variante');
    }
  };
  let next = 0;
  await Promise.all(
    Array.from({ length: 8 }, async () => {
      while (next < products) await one(next++);
    }),
  );
}

// Seeds the bulk catalogue on a server of its own port (or finds it kept), then starts the server
// that the bench uses on `port`: the seeding needs no turn on a shared port.
export async function prepareBulkCatalogue(
  args: string[],
  products: number,
): Promise<(port: number) => Promise<{ server: TestServer; session: Session }>> {
  const keptIn = process.env.BULK_HOME ? join(process.env.BULK_HOME, String(products)) : null;
  const serverArgs = [...args, '--test-controls'];
  const startOn = (home: string, admin: { phone: string; password: string }) => async (port: number) => {
    const server = await startServer({ home, port, args: serverArgs });
    return { server, session: await signIn(server, admin.phone, admin.password) };
  };
  if (keptIn && existsSync(join(keptIn, 'admin.json'))) {
    const admin = JSON.parse(readFileSync(join(keptIn, 'admin.json'), 'utf8')) as { phone: string; password: string };
    const home = newHome();
    cpSync(join(keptIn, 'home'), home, { recursive: true });
    return startOn(home, admin);
  }
  const made = await startProvisionedServer({ args });
  await makeBulkCatalogue(made, await signIn(made, made.admin.phone, made.admin.password), products);
  await made.halt();
  const admin = { phone: made.admin.phone, password: made.admin.password };
  if (keptIn) {
    mkdirSync(keptIn, { recursive: true });
    cpSync(made.home, join(keptIn, 'home'), { recursive: true });
    writeFileSync(join(keptIn, 'admin.json'), JSON.stringify(admin));
  }
  return startOn(made.home, admin);
}

// A page bench on the bulk catalogue: the test pages beside the client in one web root, the server
// on the client's own port 8765 (taken in turn with the shell tests), so the pages need no routing,
// which would turn the browser cache off, and one browser. Its fields are set once `beforeAll` ran.
export interface BulkBench {
  server: TestServer;
  session: Session;
  browser: Browser;
  // Starts the server again on the same data with another build of the client (its web/dist) beside
  // the same test pages, or this tree's when absent: a before and after in one run, in turns.
  serveClient: (webDist?: string) => Promise<void>;
}

export function benchOnBulkCatalogue(name: string, products: number): BulkBench {
  const bench = {} as BulkBench;
  let outDir: string | undefined;
  let releasePort: (() => void) | undefined;
  // One web root per client build: the build's files, then the test pages beside them (their own
  // build holds this tree's client too, which must not replace another build's).
  const roots = new Map<string, string>();
  const rootOf = (webDist: string) => {
    let root = roots.get(webDist);
    if (!root) {
      root = mkdtempSync(join(tmpdir(), `zelko-bench-${name}-`));
      cpSync(webDist, root, { recursive: true });
      cpSync(join(outDir!, 'pages'), root, { recursive: true, force: false });
      roots.set(webDist, root);
    }
    return root;
  };
  let serving = WEB_DIST;
  bench.serveClient = async (webDist = WEB_DIST) => {
    if (webDist === serving) return;
    await bench.server.halt();
    const server = await startServer({ home: bench.server.home, port: 8765, args: ['--test-controls', '--web-root', rootOf(webDist)] });
    Object.assign(bench.server, server);
    serving = webDist;
  };
  beforeAll(async () => {
    outDir = mkdtempSync(join(tmpdir(), `zelko-bench-${name}-`));
    await buildTestPages(join(outDir, 'pages'));
    const start = await prepareBulkCatalogue(['--web-root', rootOf(WEB_DIST)], products);
    releasePort = await acquireShellPort();
    ({ server: bench.server, session: bench.session } = await start(8765));
    bench.browser = await launchBrowser();
  }, 1_800_000);
  afterAll(async () => {
    await bench.browser?.close();
    await bench.server?.stop();
    releasePort?.();
    for (const root of roots.values()) rmSync(root, { recursive: true, force: true });
    if (outDir) rmSync(outDir, { recursive: true, force: true });
  });
  return bench;
}
