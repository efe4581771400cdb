// The shop the distribution screens are tried on: the test catalogue with its stock (tests/seed),
// professional customers, employees and orders made through the API, and pages signed in as the
// admin (or another account).
//   const d = depot();                                   // in a describe block
//   const c = await d.customer('Boutique Kaba');         // a "b2b" customer
//   const o = await d.order(c, [{ variant_id: d.seed.variants.water, quantity: 30 }]);
//   const page = await d.open('/distribution/orders/' + o.id);
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, expect } from 'vitest';
import { launchBrowser, newContext } from '../support/browser';
import {
  apiCall,
  seedShop,
  signIn,
  startProvisionedServer,
  useSession,
  type CatalogueSeed,
  type ProvisionedServer,
  type Session,
} from '../support/fixtures';
import type { Browser } from 'playwright-core';

export interface OrderItem {
  id: string;
  label: string;
  quantity: number;
  delivered_qty: number;
  remaining_qty: number;
  line_total: string;
  packaging_name: string | null;
}

export interface Order {
  id: string;
  reference: string;
  status: string;
  total_amount: string;
  discount_amount: string;
  refund_due: string;
  items: OrderItem[];
  deliveries: { id: string; employee_id: string | null; invoice_id: string | null; total_amount: string }[];
}

export interface Depot {
  readonly srv: ProvisionedServer;
  readonly admin: Session;
  readonly seed: CatalogueSeed;
  get<T>(path: string, token?: string): Promise<T>;
  post<T>(path: string, body: unknown, token?: string): Promise<T>;
  customer(name: string, extra?: Record<string, unknown>): Promise<string>;
  employee(name: string, userId?: string): Promise<string>;
  settings(body: Record<string, unknown>): Promise<void>;
  order(customerId: string, lines: unknown[], extra?: Record<string, unknown>): Promise<Order>;
  // Opens a page signed in as the admin, or as the session given.
  open(path: string, session?: Session): Promise<Page>;
}

let phones = 0;

export function depot(): Depot {
  const d = {} as { srv: ProvisionedServer; admin: Session; seed: CatalogueSeed; browser: Browser };
  const pages: Page[] = [];
  beforeAll(async () => {
    d.srv = await startProvisionedServer();
    d.admin = await signIn(d.srv, d.srv.admin.phone, d.srv.admin.password);
    d.seed = await seedShop(d.srv, d.admin.accessToken);
    // A wholesaler: the distribution module is on.
    const set = await apiCall(d.srv, 'PATCH', '/tenant/profile', { business_type: 'wholesale' }, d.admin.accessToken);
    if (set.status !== 200) throw new Error('profil : ' + set.status);
    d.browser = await launchBrowser();
  }, 180_000);
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((p) => p.context().close()));
  });
  afterAll(async () => {
    await d.browser?.close();
    await d.srv?.stop();
  });

  async function call<T>(method: string, path: string, body?: unknown, token?: string): Promise<T> {
    const a = await apiCall<T>(d.srv, method, path, body, token ?? d.admin.accessToken);
    if (a.status < 200 || a.status >= 300) throw new Error(`${method} ${path} : ${a.status} ${JSON.stringify(a.body)}`);
    return a.body;
  }

  return {
    get srv() {
      return d.srv;
    },
    get admin() {
      return d.admin;
    },
    get seed() {
      return d.seed;
    },
    get: (path, token) => call('GET', path, undefined, token),
    post: (path, body, token) => call('POST', path, body, token),
    async customer(name, extra = {}) {
      const phone = '+2246207' + String(++phones).padStart(5, '0');
      return (await call<{ id: string }>('POST', '/customers/', { full_name: name, phone, customer_type: 'b2b', ...extra })).id;
    },
    async employee(name, userId) {
      return (await call<{ id: string }>('POST', '/payroll/employees', userId ? { name, user_id: userId } : { name })).id;
    },
    async settings(body) {
      await call('PATCH', '/tenant/profile', body);
    },
    order(customerId, lines, extra = {}) {
      return call<Order>('POST', '/distribution/orders', { customer_id: customerId, store_id: d.seed.stores[0], on_credit: false, lines, ...extra });
    },
    async open(path, session) {
      const context = await newContext(d.browser, d.srv);
      await useSession(context, session ?? d.admin);
      const page = await context.newPage();
      pages.push(page);
      await page.goto(d.srv.origin + path);
      return page;
    },
  };
}

// Text as read on screen: no-break spaces of the French number format as plain ones.
export const plain = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ').replace(/\s+/g, ' ').trim();

// Answers the browser's next confirmation (or prompt) with `accept`, and records its text.
export function answerNextDialog(page: Page, accept: boolean | string = true): { text: () => string } {
  let seen = '';
  page.once('dialog', (dialog) => {
    seen = dialog.message();
    if (accept === false) void dialog.dismiss();
    else void dialog.accept(typeof accept === 'string' ? accept : undefined);
  });
  return { text: () => seen };
}

export async function rowActions(page: Page, rowText: string | RegExp) {
  const row = page.locator('tbody tr', { hasText: rowText });
  await row.getByTestId('row-actions').click();
  return page.getByTestId('row-actions-menu');
}

export { expect };
