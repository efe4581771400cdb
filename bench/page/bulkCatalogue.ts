// The back-office benches' catalogue: `products` products of 5 variants made through the API as the
// register's bench makes them (a product with its first variant, then one call per further variant),
// half with a description, in three categories. 10,000 products give the 50,000 variants.
//
// Made through the API, 50,000 variants take minutes. With BULK_HOME set to a folder, the first run
// keeps its seeded server's home there, and later runs of that size start on a copy of it.
import { cpSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { apiCall, signIn, startProvisionedServer, type Session } from '../../tests/e2e/support/fixtures';
import { newHome, startServer, type TestServer } from '../../tests/e2e/support/server';

export const BULK_VARIANTS = 5;

export async function makeBulkCatalogue(server: TestServer, session: Session, products: number): Promise<void> {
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
          category: ['Épicerie', 'Boissons', 'Hygiène'][i % 3],
          description: i % 2 === 0 ? 'Article de démonstration numéro ' + i + ', conditionné pour la vente au détail et en gros' : undefined,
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
