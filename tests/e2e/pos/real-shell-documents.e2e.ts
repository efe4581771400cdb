// The register's documents in the real desktop shell under Xvfb (WebKitGTK), on sales made through
// the API and cashed at the till: "Ticket" prints the receipt once, on the default printer of a
// print server of the test's own; "Facture" saves the invoice PDF in the user's download folder and
// the page says where. The checks run as scripts inside the shell's main window.
import { spawnSync } from 'node:child_process';
import { mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  activateTerminal,
  apiCall,
  seedSale,
  seedShop,
  signIn,
  type ProvisionedServer,
  type SaleRecord,
  type StoreRecord,
} from '../support/fixtures';
import { cupsUnavailable, startPrivateCups, type PrivateCups } from '../support/privateCups';
import {
  ADMIN,
  shellUnavailable,
  skipReason,
  PAGE_HELPERS,
  provision,
  runShell,
  SHELL,
  shellFolders,
  startShell,
  type ShellFolders,
} from '../support/realShell';
import { startServer } from '../support/server';
import { SHELL_SETUP_TIMEOUT, takeShellPort } from '../support/shellPort';

// "12500.00" → "12 500 GNF", as the local server writes amounts on its documents.
function gnfText(amount: string): string {
  const [whole, cents = '00'] = amount.split('.');
  const grouped = whole.replace(/\B(?=(\d{3})+$)/g, ' ');
  return grouped + (/^0*$/.test(cents) ? '' : ',' + cents.padEnd(2, '0')) + ' GNF';
}

// The text of a PDF, each run of white space as one space.
function pdfText(file: string): string {
  const run = spawnSync('pdftotext', [file, '-'], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`pdftotext ${file} : ${run.stderr}`);
  return run.stdout.replace(/\s+/g, ' ');
}

// Signs in on the sign-in page when asked, opens the register on the sale and cashes it; `then` runs in the
// page once "Vente encaissée" shows, and what it returns is the script's result.
function cashAtTheTill(saleId: string, then: string): string {
  return `${PAGE_HELPERS}
    const signedIn = () =>
      !document.querySelector('[data-testid="login-form"]') && document.body.textContent.includes(${JSON.stringify(ADMIN.name)});
    // A later run of the same folders starts signed in.
    const form = await until(() => document.querySelector('[data-testid="login-form"]') || signedIn(), 120000);
    if (!form) return { step: 'sign-in page' };
    if (!signedIn()) {
      type(field('Telephone'), ${JSON.stringify(ADMIN.phone)});
      type(field('Mot de passe'), ${JSON.stringify(ADMIN.password)});
      byText('button', 'Se connecter').click();
      if (!(await until(signedIn, 40000))) return { step: 'signed in' };
    }
    // The signed-in frame loads lazily and then takes the page to the home: go again until the
    // register is there.
    const toRegister = () => {
      history.pushState(null, '', '/pos?resume=' + ${JSON.stringify(saleId)});
      dispatchEvent(new PopStateEvent('popstate'));
    };
    const checkout = await until(() => {
      if (location.pathname !== '/pos') toRegister();
      const b = document.querySelector('[title="Raccourci : F2"]');
      return b && !b.disabled && b.textContent.trim() === 'Encaisser (F2)' && b;
    }, 40000);
    if (!checkout) return { step: 'register on the sale', page: document.body.innerText.slice(0, 2000) };
    checkout.click();
    const after = await until(() => {
      const a = document.querySelector('[data-testid="after-payment"]');
      return a && a.textContent.includes('Vente encaissée') && a;
    }, 40000);
    if (!after) return { step: 'cashed', page: document.body.innerText.slice(0, 2000) };
    const sale = await (await fetch('http://127.0.0.1:8765/api/v1/pos/sales/' + ${JSON.stringify(saleId)}, {
      headers: { Authorization: 'Bearer ' + localStorage.getItem('durnam_access') },
    })).json();
    ${then}`;
}

describe.skipIf(skipReason('pos/real-shell-documents.e2e.ts', shellUnavailable, cupsUnavailable))('the register documents in the real shell under Xvfb', () => {
  let releasePort: (() => void) | undefined;
  let cups: PrivateCups | undefined;
  let f: ShellFolders;
  let ticketSale: SaleRecord;
  let invoiceSale: SaleRecord;

  beforeAll(async () => {
    releasePort = await takeShellPort();
    cups = await startPrivateCups();
    cups.addRollQueue('Ticket80', 80, 4);
    cups.setDefault('Ticket80');

    // The shop is built through the API, on a server of the shell's own data folder that runs
    // before the shell takes it over.
    f = shellFolders();
    provision(f.env, f.localServerData);
    const server = await startServer({ env: { ...f.env, ZELKO_DATA_DIR: f.localServerData } });
    try {
      const admin = await signIn(server, ADMIN.phone, ADMIN.password);
      const seed = await seedShop(server, admin.accessToken);
      const stores = (await apiCall<StoreRecord[]>(server, 'GET', '/stores/', undefined, admin.accessToken)).body;
      const srv: ProvisionedServer = Object.assign(server, {
        tenantName: 'Boutique Témoin',
        admin: { id: admin.user.id, fullName: ADMIN.name, phone: ADMIN.phone, password: ADMIN.password, role: 'admin' as const },
        stores,
      });
      const store = seed.stores[0];
      await activateTerminal(srv, ADMIN, { storeId: store });
      const session = await apiCall(srv, 'POST', '/pos/cash-sessions', { store_id: store, opening_float: '50000' }, admin.accessToken);
      expect(session.status, JSON.stringify(session.body)).toBe(201);
      const lines = [{ variantId: seed.variants.water, quantity: 2 }, { variantId: seed.variants.soap }];
      ticketSale = await seedSale(srv, admin.accessToken, { storeId: store, lines, checkout: false });
      invoiceSale = await seedSale(srv, admin.accessToken, { storeId: store, lines, checkout: false });
    } finally {
      await server.stop();
    }
  }, SHELL_SETUP_TIMEOUT);

  afterAll(async () => {
    await cups?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true });
    releasePort?.();
  });

  it('"Ticket" prints the receipt once on the default printer, with its number and total', async () => {
    const shell = startShell(
      SHELL,
      { ...f.env, CUPS_SERVER: cups!.server },
      cashAtTheTill(ticketSale.id, `
        byText('button', 'Ticket').click();
        return { receipt: sale.receipt_number, total: sale.total_amount };`),
      { closeMain: false },
    );
    let r: Record<string, string>;
    try {
      r = (await shell.result(300_000)) as Record<string, string>;
      expect(r.step, JSON.stringify(r)).toBeUndefined();
      // The print job is done once its hidden window is gone; CUPS then finishes writing it.
      await shell.line('closed ticket-0', 120_000);
    } finally {
      await shell.stop();
    }
    await cups!.idle(60_000);
    const windows = shell.transcript().split('\n').filter((l) => l.startsWith('ZELKO-TEST created ticket-'));
    expect(windows, shell.transcript()).toHaveLength(1);
    expect(cups!.jobs('Ticket80')).toHaveLength(1);
    expect(r.receipt).toMatch(/^\d+-\d{6}$/);
    expect(r.total).toBe(ticketSale.total_amount);
    const text = pdfText(cups!.output('Ticket80'));
    expect(text).toContain(r.receipt);
    expect(text).toContain(gnfText(r.total));
  }, 600_000);

  it('"Facture" saves the invoice PDF in the download folder, with its number and total, and the page says so', async () => {
    const folder = join(f.env.HOME, 'Téléchargements');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(f.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Téléchargements"\n');
    const { result, transcript } = await runShell(
      SHELL,
      f.env,
      cashAtTheTill(invoiceSale.id, `
        byText('button', 'Facture').click();
        const notice = await until(() => document.querySelector('.alert[role="status"]'), 60000);
        return { receipt: sale.receipt_number, invoice: sale.invoice_number, total: sale.total_amount,
                 notice: notice && notice.textContent };`),
      300_000,
    );
    const r = result as Record<string, string | null>;
    expect(r.step, JSON.stringify(r)).toBeUndefined();
    const name = `facture-${r.invoice ?? r.receipt}.pdf`;
    expect(r.notice, transcript).toBe(`Fichier « ${name} » enregistré dans « Téléchargements ».`);
    expect(readdirSync(folder)).toEqual([name]);
    const text = pdfText(join(folder, name));
    expect(text).toContain(r.receipt!);
    expect(text).toContain(gnfText(r.total!));
  }, 600_000);
});
