// Treasury against the real server, signed in as a manager: accounts made from the page and their
// GNF total, a movement with its receipt and its line in the ledger with the filters, a transfer and
// its destinations; third parties with a movement in each mode, read from the preview before
// saving, their statement and page.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { launchBrowser } from '../support/browser';
import { apiCall, createUser, signIn, startProvisionedServer, type ProvisionedServer, type Session } from '../support/fixtures';
import { menuItem, nbsp, signedPages, success } from './support';

interface Account {
  id: string;
  name: string;
  current_balance: string;
}
interface Party {
  id: string;
  name: string;
  balance: string;
}
interface Entry {
  note: string | null;
  receipt_number: string | null;
  piece_type: string;
}

const today = () => new Date().toISOString().slice(0, 10);

describe('treasury', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let manager: Session;

  beforeAll(async () => {
    srv = await startProvisionedServer();
    const admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    // A dollar rate puts USD among the currencies an account may take.
    const rate = await apiCall(srv, 'POST', '/currency/rates', { currency_code: 'USD', rate_to_base: '8600' }, admin.accessToken);
    expect(rate.status).toBe(201);
    const account = await createUser(srv, admin.accessToken, { role: 'manager' });
    manager = await signIn(srv, account.phone, account.password);
    browser = await launchBrowser();
  }, 180_000);
  const openAs = signedPages(() => ({ browser, srv }));
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  const get = async <T>(path: string) => (await apiCall<T>(srv, 'GET', path, undefined, manager.accessToken)).body;
  const accountId = async (name: string) => (await get<Account[]>('/treasury/accounts')).find((a) => a.name === name)!.id;

  const open = (path: string) => openAs(path, manager);

  const row = (page: Page, text: string) => page.locator('tbody tr', { hasText: text });
  async function rowAction(page: Page, text: string, action: string) {
    await row(page, text).getByTestId('row-actions').click();
    await menuItem(page, action).click();
  }
  async function pdfOf(page: Page, click: () => Promise<void>): Promise<string> {
    const popup = page.context().waitForEvent('page');
    await click();
    const doc = await popup;
    const head = await doc.evaluate(async () => (await (await fetch(location.href)).text()).slice(0, 5));
    await doc.close();
    return head;
  }

  async function newAccount(page: Page, name: string, kind: string, currency: string, opening: string) {
    await page.getByRole('button', { name: 'Nouveau compte' }).click();
    const dialog = page.getByRole('dialog', { name: 'Nouveau compte' });
    await dialog.getByLabel('Nom').fill(name);
    await dialog.getByLabel('Type').selectOption({ label: kind });
    await dialog.getByLabel('Devise').selectOption(currency);
    await dialog.getByLabel("Solde d'ouverture").fill(opening);
    await dialog.getByRole('button', { name: 'Créer le compte' }).click();
    await success(page, 'Compte « ' + name + ' » créé.');
    await dialog.waitFor({ state: 'detached' });
  }

  it('creates accounts, totals the GNF ones, records a movement with its receipt and transfers within a currency', async () => {
    const page = await open('/treasury');
    await page.getByRole('heading', { level: 4, name: 'Comptes de trésorerie' }).waitFor();
    await page.getByText('Aucun compte de trésorerie.').waitFor();
    expect(await page.getByRole('button', { name: 'Virement interne' }).isDisabled()).toBe(true);

    await newAccount(page, 'Caisse principale', 'Caisse espèces', 'GNF', '1500000');
    await newAccount(page, 'Banque BICIGUI', 'Banque', 'GNF', '250000');
    await newAccount(page, 'Coffre dollars', 'Coffre devises', 'USD', '1200.5');
    await page.getByRole('heading', { name: /Comptes \(3\)/ }).waitFor();
    expect(nbsp(await page.getByTestId('gnf-total').textContent())).toBe('1 750 000 GNF');
    expect(nbsp(await row(page, 'Coffre dollars').textContent())).toContain('1 200,50 USD');
    expect(await blockingViolations(page)).toEqual([]);

    await rowAction(page, 'Caisse principale', "Entrée d'argent");
    const movement = page.getByRole('dialog', { name: 'Entrée — Caisse principale' });
    expect(await movement.getByRole('button', { name: 'Enregistrer' }).isDisabled()).toBe(true);
    await movement.getByLabel('Montant').fill('0');
    expect(await movement.getByRole('button', { name: 'Enregistrer' }).isDisabled()).toBe(true);
    await movement.getByLabel('Montant').fill('200000');
    await movement.getByLabel('Note / objet').fill('Apport du gérant');
    expect(await movement.getByLabel('Générer un numéro de reçu').isChecked()).toBe(true);
    expect(await blockingViolations(page)).toEqual([]);
    await movement.getByRole('button', { name: 'Enregistrer' }).click();
    await success(page, 'Écriture enregistrée.');
    await expect.poll(async () => nbsp(await page.getByTestId('gnf-total').textContent())).toBe('1 950 000 GNF');

    // A transfer reaches only the accounts of the source's currency.
    await page.getByRole('button', { name: 'Virement interne' }).click();
    const transfer = page.getByRole('dialog', { name: 'Virement interne' });
    await transfer.getByLabel('Depuis').selectOption({ label: 'Coffre dollars (USD)' });
    expect(await transfer.getByLabel('Vers').locator('option').allTextContents()).toEqual(['—']);
    await transfer.getByText('Aucun autre compte dans cette devise.').waitFor();
    await transfer.getByLabel('Depuis').selectOption({ label: 'Caisse principale (GNF)' });
    expect(await transfer.getByLabel('Vers').locator('option').allTextContents()).toEqual(['—', 'Banque BICIGUI (GNF)']);
    await transfer.getByLabel('Vers').selectOption({ label: 'Banque BICIGUI (GNF)' });
    await transfer.getByLabel('Montant').fill('300000');
    await transfer.getByRole('button', { name: 'Transférer' }).click();
    await success(page, 'Virement effectué.');
    await expect.poll(async () => nbsp(await row(page, 'Banque BICIGUI').textContent())).toContain('550 000 GNF');
    expect(nbsp(await page.getByTestId('gnf-total').textContent())).toBe('1 950 000 GNF');

    // The edit of an account holding money warns that nothing is converted.
    await rowAction(page, 'Banque BICIGUI', 'Modifier');
    const edit = page.getByRole('dialog', { name: 'Modifier — Banque BICIGUI' });
    expect(nbsp(await edit.getByTestId('balance-warning').textContent())).toBe(
      'Solde existant (550 000 GNF) : les écritures ne sont pas converties si le type ou la devise change.',
    );
    await edit.getByLabel('Compte actif').uncheck();
    await edit.getByRole('button', { name: 'Enregistrer' }).click();
    await success(page, 'Compte mis à jour.');
    await row(page, 'Banque BICIGUI').getByText('inactif', { exact: true }).waitFor();
    // Inactive, it still counts in the GNF total.
    expect(nbsp(await page.getByTestId('gnf-total').textContent())).toBe('1 950 000 GNF');

    const ledger = await get<Entry[]>('/treasury/ledger?account_id=' + (await accountId('Caisse principale')));
    expect(ledger.map((e) => [e.piece_type, e.note])).toEqual([
      ['transfer', 'Virement vers Banque BICIGUI'],
      ['manual', 'Apport du gérant'],
    ]);
    expect(ledger[1].receipt_number).toMatch(/^RC-\d{4}-000001$/);
  });

  it('shows the ledger with its totals per currency, its filters and the receipts', async () => {
    const vault = await accountId('Coffre dollars');
    const out = await apiCall(srv, 'POST', '/treasury/movements', { account_id: vault, direction: 'out', amount: '200.25', note: 'Achat fournitures', issue_receipt: false }, manager.accessToken);
    expect(out.status).toBe(201);
    const page = await open('/treasury/ledger');
    await page.getByRole('heading', { level: 4, name: 'Grand livre de trésorerie' }).waitFor();
    await page.getByRole('heading', { name: 'Écritures (4)' }).waitFor();
    const totals = page.getByTestId('ledger-totals');
    expect((await totals.locator('.card').allTextContents()).map(nbsp)).toEqual([
      'Total entrées / sorties (USD)0,00 USD200,25 USD',
      'Total entrées / sorties500 000 GNF300 000 GNF',
    ]);
    const apport = row(page, 'Apport du gérant');
    expect(nbsp(await apport.textContent())).toMatch(/^\d{2}\/\d{2}\/\d{4}Caisse principaleÉcriture manuelleApport du gérant200 000 GNF1 700 000 GNFRC-\d{4}-000001$/);
    expect(await blockingViolations(page)).toEqual([]);

    expect(await pdfOf(page, () => rowAction(page, 'Apport du gérant', 'Ouvrir le reçu (PDF)'))).toBe('%PDF-');
    // Nobody to send it to: the server's refusal, shown as it comes.
    await rowAction(page, 'Apport du gérant', 'Envoyer le reçu par WhatsApp');
    await page.locator('.alert-danger', { hasText: 'Aucun destinataire WhatsApp pour cette écriture.' }).waitFor();

    await page.getByLabel('Compte').selectOption({ label: 'Coffre dollars' });
    await page.getByRole('heading', { name: 'Écritures (1)' }).waitFor();
    expect((await totals.locator('.card').allTextContents()).map(nbsp)).toEqual(['Total entrées / sorties (USD)0,00 USD200,25 USD']);
    await page.getByLabel('Compte').selectOption({ label: 'Tous les comptes' });
    await page.getByLabel('Du').fill('2000-01-01');
    await page.getByLabel('Au').fill('2000-12-31');
    await page.getByText('Aucune écriture pour ces filtres.').waitFor();
    expect(await totals.count()).toBe(0);
    await page.getByRole('button', { name: 'Réinitialiser' }).click();
    await page.getByRole('heading', { name: 'Écritures (4)' }).waitFor();
    expect(await page.getByLabel('Du').inputValue()).toBe('');

    await page.getByRole('searchbox').fill('RC-');
    await expect.poll(async () => page.locator('tbody tr').count()).toBe(1);
    // The totals stay those of every loaded entry.
    expect(await totals.locator('.card').count()).toBe(2);
  });

  it('records third-party movements in both modes from the preview, and shows their statement and page', async () => {
    const page = await open('/treasury/third-parties');
    await page.getByRole('heading', { level: 4, name: 'Tiers (agents, cambistes, apporteurs)' }).waitFor();
    await page.getByText('Aucun tiers enregistré.').waitFor();
    await page.getByRole('button', { name: 'Nouveau tiers' }).click();
    const create = page.getByRole('dialog', { name: 'Nouveau tiers' });
    expect(await create.getByRole('button', { name: 'Créer' }).isDisabled()).toBe(true);
    await create.getByLabel('Nom').fill('  Mamadou OM ');
    await create.getByLabel('Téléphone').fill('620112233');
    await create.getByRole('button', { name: 'Créer' }).click();
    await success(page, 'Tiers «   Mamadou OM  » créé.');
    const party = (await get<Party[]>('/treasury/third-parties'))[0];
    expect(party.name).toBe('Mamadou OM');
    expect(nbsp(await row(page, 'Mamadou OM').textContent())).toBe('Mamadou OMAgent OM / MoMo · 620112233soldé');

    // Versement of 100 000 GNF: the company now owes it, in green.
    await rowAction(page, 'Mamadou OM', 'Mouvement');
    let dialog = page.getByRole('dialog', { name: 'Mouvement — Mamadou OM' });
    expect(await dialog.getByLabel('Date').inputValue()).toBe(today());
    expect(await dialog.getByLabel('Compte de trésorerie').locator('option').allTextContents()).toEqual(['—', 'Caisse principale', 'Coffre dollars (USD)']);
    await dialog.getByLabel('Compte de trésorerie').selectOption({ label: 'Caisse principale' });
    await dialog.getByLabel('Montant').fill('100000');
    const preview = dialog.getByTestId('movement-preview');
    expect(nbsp(await preview.textContent())).toBe("Solde actuel : soldéNouveau solde après cette opération : 100 000 GNF — l'entreprise doit au tiers");
    expect(await preview.locator('strong').getAttribute('class')).toContain('text-success');
    await dialog.getByRole('button', { name: 'Retrait' }).click();
    expect(nbsp(await preview.textContent())).toContain("100 000 GNF — le tiers doit à l'entreprise");
    await dialog.getByRole('button', { name: 'Versement' }).click();
    expect(await blockingViolations(page)).toEqual([]);
    await dialog.getByRole('button', { name: 'Enregistrer' }).click();
    await success(page, 'Opération enregistrée.');
    await expect.poll(async () => nbsp(await page.getByTestId('we-owe').textContent())).toBe('100 000 GNF');

    // Advanced: a transfer on the dollar vault needs a rate and a counterpart; the balance stays.
    await apiCall(srv, 'POST', '/treasury/accounts', { name: 'Coffre dollars 2', kind: 'fx_vault', currency_code: 'USD', opening_balance: '0' }, manager.accessToken);
    await page.reload();
    await rowAction(page, 'Mamadou OM', 'Mouvement');
    dialog = page.getByRole('dialog', { name: 'Mouvement — Mamadou OM' });
    await dialog.getByRole('button', { name: 'Cas particulier (transfert, autre) →' }).click();
    await dialog.getByLabel("Que s'est-il passé ?").selectOption({ label: "Simple transfert entre comptes (rien n'est dû)" });
    await dialog.getByLabel('Compte de trésorerie').selectOption({ label: 'Coffre dollars (USD)' });
    await dialog.getByLabel('Montant (USD)').fill('50');
    await dialog.getByLabel('Taux (USD → GNF, pour 1 unité)').fill('8600');
    const save = dialog.getByRole('button', { name: 'Enregistrer' });
    expect(await save.isDisabled()).toBe(true);
    await dialog.getByLabel('Compte de contrepartie').selectOption({ label: 'Coffre dollars 2' });
    expect(nbsp(await dialog.getByTestId('movement-preview').textContent())).toBe(
      "Solde actuel : 100 000 GNF — l'entreprise doit au tiersNouveau solde après cette opération : 100 000 GNF — l'entreprise doit au tiers",
    );
    await dialog.getByLabel("Sens de l'argent sur le compte principal").selectOption({ label: 'Sortie (ex. espèces)' });
    await save.click();
    await success(page, 'Opération enregistrée.');
    const vaults = await get<Account[]>('/treasury/accounts');
    expect(vaults.filter((a) => a.name.startsWith('Coffre dollars')).map((a) => [a.name, a.current_balance])).toEqual([
      ['Coffre dollars', '950.25'],
      ['Coffre dollars 2', '50.00'],
    ]);

    // Advanced, manual charge on GNF without counterpart: the balance moves by the amount.
    await rowAction(page, 'Mamadou OM', 'Mouvement');
    dialog = page.getByRole('dialog', { name: 'Mouvement — Mamadou OM' });
    await dialog.getByRole('button', { name: 'Cas particulier (transfert, autre) →' }).click();
    await dialog.getByLabel("Que s'est-il passé ?").selectOption({ label: 'Vous payez le tiers (avance, ou remboursement de ce que vous lui deviez)' });
    await dialog.getByText('Sortie de caisse : augmente ce que le tiers vous doit, ou réduit votre dette envers lui.').waitFor();
    await dialog.getByLabel('Compte de trésorerie').selectOption({ label: 'Caisse principale' });
    await dialog.getByLabel('Montant').fill('250000');
    await dialog.getByLabel('Note').fill('Avance sur commissions');
    expect(nbsp(await dialog.getByTestId('movement-preview').textContent())).toContain(
      "Nouveau solde après cette opération : 150 000 GNF — le tiers doit à l'entreprise",
    );
    await dialog.getByRole('button', { name: 'Enregistrer' }).click();
    await success(page, 'Opération enregistrée.');
    await expect.poll(async () => nbsp(await page.getByTestId('they-owe').textContent())).toBe('150 000 GNF');
    expect(nbsp(await page.getByTestId('we-owe').textContent())).toBe('0 GNF');

    await rowAction(page, 'Mamadou OM', 'Relevé');
    const statement = page.getByRole('dialog', { name: 'Relevé — Mamadou OM' });
    await expect.poll(async () => statement.locator('tbody tr').count()).toBe(3);
    expect((await statement.locator('tbody tr').allTextContents()).map(nbsp)).toEqual([
      expect.stringMatching(/^\d{2}\/\d{2}\/\d{4}Dette250 000 GNF150 000 GNFAvance sur commissions$/),
      expect.stringMatching(/^\d{2}\/\d{2}\/\d{4}Ajustement430 000 GNF50.00 USD \(taux 8600\)-100 000 GNF—$/),
      expect.stringMatching(/^\d{2}\/\d{2}\/\d{4}Règlement100 000 GNF-100 000 GNF—$/),
    ]);
    expect(await statement.getByTestId('statement-commissions').count()).toBe(0);
    expect(await blockingViolations(page)).toEqual([]);
    await statement.getByRole('button', { name: 'Fermer', exact: true }).click();
    expect(await pdfOf(page, () => rowAction(page, 'Mamadou OM', 'Relevé PDF'))).toBe('%PDF-');

    // Its own page.
    await row(page, 'Mamadou OM').getByRole('link', { name: 'Mamadou OM' }).click();
    await page.getByRole('heading', { level: 4, name: 'Mamadou OM' }).waitFor();
    expect(nbsp(await page.getByTestId('party-balance').textContent())).toBe('150 000 GNF');
    await page.getByText("Le tiers doit à l'entreprise", { exact: true }).waitFor();
    expect(await page.getByRole('tab').allTextContents()).toEqual(['Mouvements', 'Commissions (0)']);
    expect(nbsp(await row(page, 'Avance sur commissions').textContent())).toMatch(/Facturation.*− 250 000 GNF150 000 GNF$/);
    expect(nbsp(await row(page, 'Règlement').textContent())).toMatch(/Règlement—\+ 100 000 GNF-100 000 GNF$/);
    expect(await pdfOf(page, () => rowAction(page, 'Avance sur commissions', 'Reçu PDF'))).toBe('%PDF-');
    await rowAction(page, 'Avance sur commissions', 'Envoyer le reçu par WhatsApp');
    await success(page, 'Reçu envoyé par WhatsApp.');
    expect(await blockingViolations(page)).toEqual([]);

    await page.getByRole('button', { name: 'Modifier' }).click();
    const edit = page.getByRole('dialog', { name: 'Modifier le tiers' });
    expect(await edit.getByLabel('Nom *').inputValue()).toBe('Mamadou OM');
    await edit.getByLabel('Nom *').fill('   ');
    expect(await edit.getByRole('button', { name: 'Enregistrer' }).isDisabled()).toBe(true);
    await edit.getByLabel('Nom *').fill('  Mamadou Bah ');
    await edit.getByLabel('Nature').selectOption({ label: 'Cambiste' });
    await edit.getByLabel('Note').fill('Kiosque du marché');
    await edit.getByRole('button', { name: 'Enregistrer' }).click();
    await page.getByRole('heading', { level: 4, name: 'Mamadou Bah' }).waitFor();
    expect((await get<Party>('/treasury/third-parties/' + party.id)).name).toBe('Mamadou Bah');
    await page.getByText('Kiosque du marché').waitFor();
    expect(nbsp(await page.locator('.card', { hasText: 'Fiche tiers' }).textContent())).toContain('NatureCambiste');
    // The edit says nothing of its own: the last message is still the receipt's.
    expect(await page.locator('.alert-success').allTextContents()).toEqual(['Reçu envoyé par WhatsApp.']);

    const unknown = await open('/treasury/third-parties/424242');
    const box = unknown.getByTestId('party-load-error');
    await box.waitFor();
    expect(await box.textContent()).toBe('Tiers introuvable.');
    expect(await box.getByRole('button').count()).toBe(0);
    expect(await unknown.getByRole('heading', { level: 4 }).textContent()).toBe('Tiers');
  });
});
