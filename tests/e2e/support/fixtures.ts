// Test fixtures built the way an installation is: the `provision` command, then the API.
//
//   const srv = await startProvisionedServer({ stores: ['Magasin Centre', 'Dépôt Matoto'] });
//   srv.admin                      // { id, phone, password, fullName, role: 'admin' }, already provisioned
//   srv.stores                     // [{ id, name, ... }] as GET /stores/ lists them
//   const s = await signIn(srv, srv.admin.phone, srv.admin.password)   // { user, accessToken, refreshToken }
//   const cashier = await createUser(srv, s.accessToken, { role: 'cashier', pin: '1234' })
//   const crew = await staffOfEveryRole(srv)   // { admin, manager, cashier, agent, client }, each with password
//   await addStore(srv, s.accessToken, { name: 'Dépôt Kaloum' })
//   await useSession(context, s)   // the browser context starts signed in (durnam_access / durnam_refresh)
//   await apiCall(srv, 'GET', '/auth/me', undefined, s.accessToken)     // { status, body }
//   const temporary = await resetPassword(srv, s.accessToken, cashier.id)   // next sign-in must change it
//   await activateTerminal(srv, srv.admin)  // terminal activated (first store, or the one given)
//   const seed = await seedShop(srv, s.accessToken)  // the test catalogue, stock, accounts (tests/seed)
//   const c = await seedCustomer(srv, s.accessToken, { fullName: 'Mariama Bah' })  // needs --test-controls
//   const note = await seedCreditNote(srv, s.accessToken, { customerId: c.id, lines: [...] })
//   await advanceClock(srv, 700)   // the server's clock moves on 700 s (needs --test-controls)
//   await srv.stop()
//
// Every account made here gets a password (and a PIN when asked); "client" accounts exist but cannot
// sign in. startProvisionedServer takes the same env/args as startServer.
import { spawnSync } from 'node:child_process';
import type { BrowserContext } from 'playwright-core';
import { seedCatalogue, type CatalogueSeed } from '../../seed/catalogue.mjs';
import { newHome, SERVER_EXE, serverEnv, startServer, type TestServer } from './server';

export type { CatalogueSeed };

export type Role = 'client' | 'agent' | 'cashier' | 'manager' | 'admin';

export interface Account {
  id: string;
  fullName: string;
  phone: string;
  password: string;
  role: Role;
  pin?: string;
}

export interface StoreRecord {
  id: string;
  name: string;
  address: string | null;
  city: string | null;
  phone: string | null;
  is_active: boolean;
}

export interface SessionUser {
  id: string;
  full_name: string;
  phone: string;
  role: Role;
  store_id: string | null;
  permissions: string[];
  tenant_name: string | null;
  tenant_logo_url: string | null;
  attribute_labels: { first: string; second: string };
}

export interface Session {
  user: SessionUser;
  accessToken: string;
  refreshToken: string;
  passwordChangeRequired: boolean;
}

export interface ProvisionedServer extends TestServer {
  tenantName: string;
  admin: Account;
  stores: StoreRecord[];
}

export interface ProvisionOptions {
  tenant?: string;
  stores?: string[];
  adminName?: string;
  adminPhone?: string;
  adminPassword?: string;
  env?: Record<string, string>;
  args?: string[];
  port?: number;
  exe?: string;
  // An empty folder to provision in, kept by the caller (a bench that keeps its data); else a new one.
  home?: string;
}

export interface CustomerRecord {
  id: string;
  full_name: string;
  phone: string;
  customer_type: string;
  discount_rate: string;
  loyalty_points: number;
  [field: string]: unknown;
}

export interface CreditNoteRecord {
  id: string;
  credit_note_number: string;
  balance: string;
}

// A credit note of the customer worth the lines: a paid sale of theirs whose goods all come back,
// kept as a credit note to spend.
export async function seedCreditNote(
  server: ProvisionedServer,
  token: string,
  options: { customerId: string; lines: SaleLine[]; storeId?: string },
): Promise<CreditNoteRecord> {
  const sale = await seedSale(server, token, options);
  const items = sale.items as { id: string; quantity: number }[];
  const lines = items.map((i) => ({ sale_item_id: i.id, quantity: String(i.quantity) }));
  const back = await expectOk(
    apiCall<{ credit_note_number: string }>(server, 'POST', `/pos/sales/${sale.id}/returns`, { lines, refund_mode: 'none', reason: null, account_id: null }, token),
    'retour',
  );
  const notes = await expectOk(
    apiCall<CreditNoteRecord[]>(server, 'GET', `/pos/customers/${options.customerId}/credit-notes`, undefined, token),
    'avoirs',
  );
  const note = notes.find((n) => n.credit_note_number === back.credit_note_number);
  if (!note) throw new Error('avoir : introuvable après le retour');
  return note;
}

export interface ApiAnswer<T = unknown> {
  status: number;
  body: T;
}

export async function apiCall<T = unknown>(
  server: TestServer,
  method: string,
  path: string,
  body?: unknown,
  token?: string,
): Promise<ApiAnswer<T>> {
  // A connection of its own for each call: the server may close an idle kept-alive connection (its
  // oldest, when many are open) just as a busy machine sends the next call on it, and a call that
  // writes cannot be sent again blindly.
  const headers: Record<string, string> = { Connection: 'close' };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  if (token) headers.Authorization = `Bearer ${token}`;
  const res = await fetch(`${server.origin}/api/v1${path}`, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, body: (text ? JSON.parse(text) : null) as T };
}

async function expectOk<T>(answer: Promise<ApiAnswer<T>>, what: string): Promise<T> {
  const a = await answer;
  if (a.status < 200 || a.status >= 300) throw new Error(`${what} : ${a.status} ${JSON.stringify(a.body)}`);
  return a.body;
}

// Runs `zelko-server provision` on a fresh home, then starts the server on it.
export async function startProvisionedServer(options: ProvisionOptions = {}): Promise<ProvisionedServer> {
  const tenantName = options.tenant ?? 'Boutique Témoin';
  const stores = options.stores ?? ['Magasin Centre'];
  const admin: Account = {
    id: '',
    fullName: options.adminName ?? 'Awa Camara',
    phone: options.adminPhone ?? '+224620000001',
    password: options.adminPassword ?? 'admin-mot-de-passe',
    role: 'admin',
  };
  const home = options.home ?? newHome();
  const args = ['provision', '--tenant', tenantName, '--admin-name', admin.fullName, '--admin-phone', admin.phone];
  for (const s of stores) args.push('--store', s);
  args.push('--password-stdin');
  const run = spawnSync(options.exe ?? SERVER_EXE, args, {
    env: { ...serverEnv(home), ...options.env },
    input: `${admin.password}\n`,
    encoding: 'utf8',
  });
  if (run.status !== 0) throw new Error(`zelko-server provision : ${run.stdout}${run.stderr}`);

  // The test controls only add routes; a client account of staffOfEveryRole needs one of them.
  const serverArgs = [...(options.args ?? [])];
  if (!serverArgs.includes('--test-controls')) serverArgs.push('--test-controls');
  const server = await startServer({ home, env: options.env, args: serverArgs, port: options.port, exe: options.exe });
  const session = await signIn(server, admin.phone, admin.password);
  admin.id = session.user.id;
  const list = await expectOk(apiCall<StoreRecord[]>(server, 'GET', '/stores/', undefined, session.accessToken), 'magasins');
  return Object.assign(server, { tenantName, admin, stores: list });
}

export async function signIn(server: TestServer, phone: string, password: string): Promise<Session> {
  const body = await expectOk(
    apiCall<{ user: SessionUser; access_token: string; refresh_token: string; password_change_required: boolean }>(
      server,
      'POST',
      '/auth/login',
      { phone, password },
    ),
    `connexion de ${phone}`,
  );
  return {
    user: body.user,
    accessToken: body.access_token,
    refreshToken: body.refresh_token,
    passwordChangeRequired: body.password_change_required,
  };
}

let phoneCounter = 100;

// A new account of that role, made by a signed-in admin (POST /auth/users).
export async function createUser(
  server: TestServer,
  adminToken: string,
  options: {
    role: Role;
    phone?: string;
    password?: string;
    pin?: string;
    signInPin?: string;
    fullName?: string;
    storeId?: string | null;
  },
): Promise<Account> {
  const account: Account = {
    id: '',
    role: options.role,
    fullName: options.fullName ?? `Test ${options.role}`,
    phone: options.phone ?? `+224621${String(phoneCounter++).padStart(6, '0')}`,
    password: options.password ?? `${options.role}-mot-de-passe`,
    pin: options.pin,
  };
  const body: Record<string, unknown> = {
    full_name: account.fullName,
    phone: account.phone,
    password: account.password,
    // A client account is never made through the API: it is made as a cashier, then turned into one.
    role: account.role === 'client' ? 'cashier' : account.role,
  };
  if (options.storeId) body.store_id = options.storeId;
  // Managers and admins get their approval PIN with the account; the other roles' PIN is their
  // quick sign-in PIN, which each account sets itself, as the profile dialog does (`signInPin`
  // gives one to a manager or an admin too).
  const approver = options.role === 'manager' || options.role === 'admin';
  if (options.pin && approver) body.pin = options.pin;
  const created = await expectOk(apiCall<{ id: string }>(server, 'POST', '/auth/users', body, adminToken), 'compte');
  account.id = created.id;
  if (options.role === 'client') {
    await expectOk(apiCall(server, 'POST', `/test/users/${account.id}/client`, {}, adminToken), 'compte client');
    return account;
  }
  const signInPin = options.signInPin ?? (approver ? undefined : options.pin);
  if (signInPin) {
    const own = await signIn(server, account.phone, account.password);
    await expectOk(
      apiCall(server, 'PUT', '/local/account/pin', { password: account.password, pin: signInPin }, own.accessToken),
      'code PIN',
    );
  }
  return account;
}

// One account of each role; the admin is the provisioned one.
export async function staffOfEveryRole(
  server: ProvisionedServer,
  options: { pin?: string } = {},
): Promise<Record<Role, Account>> {
  const session = await signIn(server, server.admin.phone, server.admin.password);
  const storeId = server.stores[0]?.id ?? null;
  // A client never signs in, so it has no PIN of its own.
  const make = (role: Role) =>
    createUser(server, session.accessToken, { role, pin: role === 'client' ? undefined : options.pin, storeId });
  return {
    admin: server.admin,
    manager: await make('manager'),
    cashier: await make('cashier'),
    agent: await make('agent'),
    client: await make('client'),
  };
}

// A temporary password for the account: its sign-in answers password_change_required.
export async function resetPassword(server: TestServer, token: string, userId: string): Promise<string> {
  const body = await expectOk(
    apiCall<{ temporary_password: string }>(server, 'POST', `/auth/users/${userId}/reset-password`, undefined, token),
    'mot de passe temporaire',
  );
  return body.temporary_password;
}

// Activates the terminal with a manager's or admin's credentials; with several stores, on the
// given store (the first one by default). Returns the terminal code.
export async function activateTerminal(
  server: ProvisionedServer,
  who: { phone: string; password: string },
  options: { storeId?: string; centralUrl?: string; name?: string } = {},
): Promise<string> {
  const central_url = options.centralUrl ?? 'https://zelko.example';
  const name = options.name ?? 'Poste de caisse';
  let reply = await expectOk(
    apiCall<{ needs_store?: boolean; activation?: string; terminal_code?: string }>(server, 'POST', '/local/sync/activate', {
      central_url,
      phone: who.phone,
      password: who.password,
      name,
    }),
    'activation',
  );
  if (reply.needs_store) {
    reply = await expectOk(
      apiCall<{ terminal_code?: string }>(server, 'POST', '/local/sync/activate', {
        central_url,
        name,
        activation: reply.activation,
        store_id: options.storeId ?? server.stores[0].id,
      }),
      'activation (magasin)',
    );
  }
  return reply.terminal_code ?? '';
}

export async function addStore(
  server: TestServer,
  token: string,
  store: { name: string; address?: string; city?: string; phone?: string },
): Promise<StoreRecord> {
  return expectOk(apiCall<StoreRecord>(server, 'POST', '/stores/', store, token), 'magasin');
}

// The browser context opens its first page already signed in with this session (a later sign-out
// stays signed out: the tokens are written once per origin).
export async function useSession(context: BrowserContext, session: Session): Promise<void> {
  await context.addInitScript(
    ([access, refresh]) => {
      if (window.localStorage.getItem('zelko.e2e.session') === access) return;
      window.localStorage.setItem('zelko.e2e.session', access);
      window.localStorage.setItem('durnam_access', access);
      window.localStorage.setItem('durnam_refresh', refresh);
    },
    [session.accessToken, session.refreshToken] as const,
  );
}

// The shop of tests/seed/catalogue.mjs, built through the API with an admin's or manager's token.
export async function seedShop(server: TestServer, token: string): Promise<CatalogueSeed> {
  return seedCatalogue({ origin: server.origin, token });
}

export interface SaleLine {
  variantId: string;
  quantity?: number;
}

export interface SaleOptions {
  storeId?: string; // the server's first store when left out
  lines: SaleLine[];
  method?: 'cash' | 'orange_money' | 'mtn_momo' | 'card' | 'credit'; // credit: on the customer's account
  // Cash handed over above the total (change given back); cash only.
  extraCash?: string;
  delivery?: 'now' | 'later';
  // Attached before payment, as the register does (see seedCustomer).
  customerId?: string;
  // false: paid in full, the checkout left to the till (the register resumes it with ?resume=).
  checkout?: boolean;
}

export interface SaleRecord {
  id: string;
  status: string;
  receipt_number: string | null;
  total_amount: string;
  paid_amount: string;
  balance_due: string;
  items: unknown[];
  payments: unknown[];
  [field: string]: unknown;
}

let saleKeys = 0;

// A real sale made through the API like the register makes it: create, lines, one payment of the
// total, checkout. Answers the sale as the checkout returned it (status "paid", its receipt number),
// or as the payment left it when the checkout is left out.
//   const sale = await seedSale(srv, s.accessToken, { lines: [{ variantId: seed.variants.water, quantity: 2 }] })
export async function seedSale(server: ProvisionedServer, token: string, options: SaleOptions): Promise<SaleRecord> {
  const storeId = options.storeId ?? server.stores[0]?.id;
  if (!storeId) throw new Error('vente : aucun magasin');
  const sale = await expectOk(
    apiCall<SaleRecord>(server, 'POST', '/pos/sales', { store_id: storeId, channel: 'pos_cashier' }, token),
    'vente',
  );
  let current = sale;
  if (options.customerId) {
    current = await expectOk(
      apiCall<SaleRecord>(server, 'PATCH', `/pos/sales/${sale.id}/customer`, { customer_id: options.customerId }, token),
      'client de la vente',
    );
  }
  for (const line of options.lines) {
    current = await expectOk(
      apiCall<SaleRecord>(
        server,
        'POST',
        `/pos/sales/${sale.id}/items`,
        { variant_id: line.variantId, quantity: line.quantity ?? 1 },
        token,
      ),
      'ligne de vente',
    );
  }
  // The register takes money only into its seller's open cash session: when none is open, the sale
  // opens one for its payment and checkout, and closes it after, so that a test finds no session left.
  const hadSession = (await apiCall(server, 'GET', '/pos/cash-sessions/current', undefined, token)).status === 200;
  const session = hadSession
    ? null
    : await expectOk(
        apiCall<{ id: string }>(server, 'POST', '/pos/cash-sessions', { store_id: storeId, opening_float: '0' }, token),
        'session de caisse',
      );
  const method = options.method ?? 'cash';
  const cents = (text: string) => {
    const [whole, part = ''] = text.split('.');
    return BigInt(whole) * 100n + BigInt(part.padEnd(2, '0').slice(0, 2));
  };
  let amount = cents(current.balance_due);
  if (options.extraCash) amount += cents(options.extraCash);
  const amountText = `${amount / 100n}.${(amount % 100n).toString().padStart(2, '0')}`;
  const paid = await expectOk(
    apiCall<SaleRecord>(
      server,
      'POST',
      `/pos/sales/${sale.id}/payments`,
      { method, amount: amountText, idempotency_key: `e2e-${process.pid}-${Date.now()}-${++saleKeys}` },
      token,
    ),
    'paiement',
  );
  if (options.checkout === false) return paid;
  const done = await expectOk(
    apiCall<SaleRecord>(server, 'POST', `/pos/sales/${sale.id}/checkout`, { delivery: options.delivery ?? 'now' }, token),
    'encaissement',
  );
  if (session) {
    await expectOk(apiCall(server, 'POST', `/pos/cash-sessions/${session.id}/close`, { counted_cash: '0' }, token), 'clôture de la session');
  }
  return done;
}

// Moves the server's clock on, so that a lifetime (token, activation, temporary password) ends
// without waiting for it (test control: start the server with args: ['--test-controls']).
export async function advanceClock(server: TestServer, seconds: number): Promise<void> {
  await expectOk(apiCall(server, 'POST', '/test/clock/advance', { seconds }), 'horloge du serveur');
}

// A customer, through the server's test control (start it with args: ['--test-controls']) until the
// customers screens make them.
//   const c = await seedCustomer(srv, s.accessToken, { fullName: 'Aïssatou Bah', customerType: 'b2b' })
export async function seedCustomer(
  server: TestServer,
  token: string,
  options: {
    fullName: string;
    phone?: string;
    code?: string;
    customerType?: 'retail' | 'b2b';
    discountRate?: string;
    loyaltyPoints?: number;
  },
): Promise<CustomerRecord> {
  const body: Record<string, unknown> = {
    full_name: options.fullName,
    phone: options.phone ?? '',
    code: options.code ?? null,
    customer_type: options.customerType ?? 'retail',
  };
  if (options.discountRate !== undefined) body.discount_rate = options.discountRate;
  if (options.loyaltyPoints !== undefined) body.loyalty_points = options.loyaltyPoints;
  return expectOk(apiCall<CustomerRecord>(server, 'POST', '/test/customers', body, token), 'client');
}

// An order of the web shop as its site would put it in (test control, like seedCustomer); answers
// the order, open ("awaiting_payment").
export async function seedOnlineOrder(
  server: ProvisionedServer,
  token: string,
  options: { storeId?: string; customerId?: string; lines: SaleLine[] },
): Promise<SaleRecord> {
  const body = {
    store_id: options.storeId ?? server.stores[0]?.id,
    customer_id: options.customerId ?? null,
    items: options.lines.map((l) => ({ variant_id: l.variantId, quantity: l.quantity ?? 1 })),
  };
  return expectOk(apiCall<SaleRecord>(server, 'POST', '/test/online-orders', body, token), 'commande en ligne');
}
