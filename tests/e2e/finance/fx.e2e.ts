// The currency desk and the parties in a currency against the real server, signed in as a manager:
// a deal each way with the day's rates, the position and the margin; a supplier paid in euros by a
// third party; a claim on a customer settled in part then in full from the preview, and the
// differences realised.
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
  balance: string;
}


describe('foreign exchange', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let manager: Session;
  let agentId = '';

  beforeAll(async () => {
    srv = await startProvisionedServer();
    const admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    const boss = await createUser(srv, admin.accessToken, { role: 'manager' });
    manager = await signIn(srv, boss.phone, boss.password);
    const call = async (path: string, body: unknown) => {
      const r = await apiCall<{ id: string }>(srv, 'POST', path, body, manager.accessToken);
      expect(r.status, path + ' ' + JSON.stringify(r.body)).toBe(201);
      return r.body;
    };
    await call('/treasury/accounts', { name: 'Caisse', kind: 'cash', opening_balance: '100000000' });
    await call('/treasury/accounts', { name: 'Coffre dollars', kind: 'fx_vault', currency_code: 'USD' });
    await call('/treasury/accounts', { name: 'Coffre euros', kind: 'fx_vault', currency_code: 'EUR' });
    await call('/currency/rates', { currency_code: 'USD', buy_rate: '8550', sell_rate: '8650', rate_to_base: '8600' });
    await call('/currency/rates', { currency_code: 'EUR', rate_to_base: '9400' });
    await call('/treasury/third-parties', { kind: 'money_changer', name: 'Bah Change' });
    agentId = (await call('/treasury/third-parties', { kind: 'om_agent', name: 'Agent Kaloum' })).id;
    await call('/customers/', { full_name: 'Import Diallo', phone: '+224620555101' });
    const supplier = await call('/suppliers', { name: 'Shenzhen Tools', currency_code: 'EUR' });
    const invoice = await apiCall(srv, 'POST', `/suppliers/${supplier.id}/invoices`, { amount: '100', invoice_date: '2026-10-01', currency_code: 'EUR', fx_rate: '9000' }, manager.accessToken);
    expect(invoice.status).toBe(201);
    browser = await launchBrowser();
  }, 180_000);
  const openAs = signedPages(() => ({ browser, srv }));
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  const get = async <T>(path: string) => (await apiCall<T>(srv, 'GET', path, undefined, manager.accessToken)).body;
  const balanceOf = async (name: string) => (await get<Account[]>('/treasury/accounts')).find((a) => a.name === name)!.current_balance;

  const open = (path: string) => openAs(path, manager);

  async function pick(page: Page, label: string, option: string) {
    await page.getByLabel(label, { exact: true }).click();
    await page.getByRole('option', { name: option }).click();
  }

  it('buys and sells at the day rates, and shows the position and the margin', async () => {
    const page = await open('/fx');
    await page.getByRole('heading', { level: 4, name: 'Bureau de change' }).waitFor();
    const form = page.locator('.card', { hasText: 'Nouvelle opération de change' });
    // The vaults' currencies once the accounts are in (the usual ones until then); USD's buy rate for a purchase.
    await expect.poll(() => form.getByLabel('Devise', { exact: true }).locator('option').allTextContents()).toEqual(['USD', 'EUR']);
    await expect.poll(() => form.getByLabel('Taux (GNF pour 1)', { exact: true }).inputValue()).toBe('8550');
    expect(nbsp(await form.getByTestId('day-rate').textContent())).toBe('Taux du jour — achat 8 550 / vente 8 650');
    expect(await form.getByLabel('Coffre devises', { exact: true }).inputValue()).toBe('Coffre dollars (USD)');
    // Picking the euro vault takes its currency, which has no buy rate: the rate typed stays.
    await form.getByLabel('Taux (GNF pour 1)', { exact: true }).fill('9300');
    await pick(page, 'Coffre devises', 'Coffre euros (EUR)');
    expect(await form.getByLabel('Devise', { exact: true }).inputValue()).toBe('EUR');
    expect(await form.getByLabel('Taux (GNF pour 1)', { exact: true }).inputValue()).toBe('9300');
    await form.getByLabel('Devise', { exact: true }).selectOption('USD');
    expect(await form.getByLabel('Coffre devises', { exact: true }).inputValue()).toBe('Coffre dollars (USD)');
    await expect.poll(() => form.getByLabel('Taux (GNF pour 1)', { exact: true }).inputValue()).toBe('8550');

    await form.getByRole('button', { name: "Enregistrer l'opération" }).click();
    await page.locator('.alert-danger', { hasText: 'Montant, taux, compte GNF et coffre devises sont requis.' }).waitFor();
    await form.getByLabel('Montant en devise', { exact: true }).fill('1000');
    expect(nbsp(await form.getByTestId('deal-estimate').textContent())).toBe('Contre-valeur estimée : 8 550 000 GNF');
    await pick(page, 'Compte GNF', 'Caisse');
    await pick(page, 'Cambiste (facultatif)', 'Bah Change');
    expect(await blockingViolations(page)).toEqual([]);
    await form.getByRole('button', { name: "Enregistrer l'opération" }).click();
    await success(page, 'Opération de change enregistrée.');
    await expect.poll(() => form.getByLabel('Montant en devise', { exact: true }).inputValue()).toBe('');
    // The rates come back with the reload: the field is filled again.
    await expect.poll(() => form.getByLabel('Taux (GNF pour 1)', { exact: true }).inputValue()).toBe('8550');

    // A sale takes the day's sell rate.
    await form.getByLabel('Sens', { exact: true }).selectOption({ label: 'Vente de devises (entrée GNF)' });
    await expect.poll(() => form.getByLabel('Taux (GNF pour 1)', { exact: true }).inputValue()).toBe('8650');
    await form.getByLabel('Montant en devise', { exact: true }).fill('400');
    await form.getByRole('button', { name: "Enregistrer l'opération" }).click();
    await success(page, 'Opération de change enregistrée.');
    // The form is cleared and the sell rate comes back with the reload before the next amount.
    await expect.poll(() => form.getByLabel('Montant en devise', { exact: true }).inputValue()).toBe('');
    await expect.poll(() => form.getByLabel('Taux (GNF pour 1)', { exact: true }).inputValue()).toBe('8650');
    // More than the vault holds is the server's refusal, shown as it comes.
    await form.getByLabel('Montant en devise', { exact: true }).fill('601');
    await form.getByRole('button', { name: "Enregistrer l'opération" }).click();
    await page.locator('.alert-danger', { hasText: 'Le coffre ne contient que 600 USD.' }).waitFor();

    await expect.poll(async () => nbsp(await page.getByTestId('positions').locator('tbody').textContent())).toBe('USD600,00 USD8 5505 130 000 GNF');
    expect(nbsp(await page.getByTestId('margin').textContent())).toBe("Taux d'achat moyen8 550Taux de vente moyen8 650Écart (spread)100");
    expect(nbsp(await page.getByTestId('realized-margin').textContent())).toBe('40 000 GNF');
    const deals = page.locator('.data-table', { hasText: 'Opérations de change (2)' });
    expect((await deals.locator('tbody tr').allTextContents()).map(nbsp)).toEqual([
      expect.stringMatching(/^\d{4}-\d{2}-\d{2}CH-\d{4}-0002Vente400,00 USD8 6503 460 000 GNFBah Change$/),
      expect.stringMatching(/^\d{4}-\d{2}-\d{2}CH-\d{4}-0001Achat1 000,00 USD8 5508 550 000 GNFBah Change$/),
    ]);
    expect(await balanceOf('Caisse')).toBe('94910000.00');
    expect(await balanceOf('Coffre dollars')).toBe('600.00');
    expect(await blockingViolations(page)).toEqual([]);
  });

  it('pays a foreign supplier through a third party, reimbursed at once', async () => {
    const page = await open('/fx');
    const form = page.locator('.card', { hasText: 'Payer un fournisseur étranger via un tiers' });
    await form.getByLabel('Devise', { exact: true }).waitFor();
    await pick(page, 'Fournisseur', 'Shenzhen Tools');
    await pick(page, 'Tiers réglant le fournisseur', 'Agent Kaloum');
    await form.getByLabel('Devise', { exact: true }).selectOption('EUR');
    await form.getByLabel('Montant en devise', { exact: true }).fill('40');
    await form.getByLabel('Taux appliqué', { exact: true }).fill('9100');
    expect(nbsp(await form.getByTestId('payment-value').textContent())).toBe('Contre-valeur : 364 000 GNF');
    expect(await form.getByLabel('Montant remboursé', { exact: true }).isDisabled()).toBe(true);
    await pick(page, 'Rembourser maintenant (compte)', 'Caisse');
    await expect.poll(async () => nbsp(await form.getByLabel('Montant remboursé', { exact: true }).inputValue())).toBe('364 000');
    await form.getByLabel('Montant remboursé', { exact: true }).fill('300000');
    expect(await blockingViolations(page)).toEqual([]);
    await form.getByRole('button', { name: 'Enregistrer le règlement' }).click();
    await page.locator('.alert-success', { hasText: /^Règlement REG-\d{4}-\d+ — 364\s000 GNF\. Reste dû au tiers : 64\s000 GNF\.$/ }).waitFor();
    expect((await get<Party>('/treasury/third-parties/' + agentId)).balance).toBe('-64000.00');
    const left = await get<{ fx_balance: string; book_gnf: string }[]>('/fx/parties?party_type=supplier');
    expect(left.map((b) => [b.fx_balance, b.book_gnf])).toEqual([['60.00', '540000.00']]);
  });

  it('records a claim, settles it in part then in full from the preview, and shows what was realised', async () => {
    const page = await open('/fx/tiers');
    await page.getByRole('heading', { level: 4, name: 'Tiers en devise' }).waitFor();
    const charge = page.locator('.card', { hasText: 'Nouvelle dette ou créance en devise' });
    await charge.getByRole('button', { name: 'Enregistrer' }).click();
    await page.locator('.alert-danger', { hasText: 'Tiers, montant et taux sont requis.' }).waitFor();
    await pick(page, 'Tiers', 'Import Diallo');
    await charge.getByLabel('Devise', { exact: true }).fill('usd');
    expect(await charge.getByLabel('Devise', { exact: true }).inputValue()).toBe('USD');
    await expect.poll(async () => nbsp(await charge.getByLabel('Taux (GNF)', { exact: true }).inputValue())).toBe('8 600');
    await charge.getByLabel('Montant', { exact: true }).fill('1000');
    await charge.getByLabel('Taux (GNF)', { exact: true }).fill('8500');
    expect(nbsp(await charge.getByTestId('charge-value').textContent())).toContain('Valeur : 8 500 000 GNF');
    await charge.getByRole('button', { name: 'Enregistrer' }).click();
    await success(page, 'Créance de 1 000,00 USD enregistrée.');

    const exposure = page.getByTestId('fx-exposure');
    await expect.poll(async () => nbsp(await exposure.locator('.card', { hasText: 'USD' }).textContent())).toBe(
      'USDTaux du jour : 8 600En coffre600,00 USDCréances (on nous doit)1 000,00 USDDettes (nous devons)− 0,00 USDPosition nette1 600,00 USD' +
        'Écart latent+ 100 000 GNF',
    );
    await page.getByRole('tab', { name: 'Comptes ouverts (2)' }).waitFor();
    const claim = page.locator('tbody tr', { hasText: 'Import Diallo' });
    expect(nbsp(await claim.textContent())).toBe('Import DialloClientCréance1 000,00 USD8 5008 6008 500 000 GNF+ 100 000 GNF');
    const supplier = page.locator('tbody tr', { hasText: 'Shenzhen Tools' });
    await supplier.getByTestId('row-actions').click();
    expect((await page.getByRole('menuitem').allTextContents()).map((t) => t.replace(/^\W+/, ''))).toEqual(['Relevé', 'Voir la fiche']);
    await page.keyboard.press('Escape');
    expect(await blockingViolations(page)).toEqual([]);

    // 400 at 8 600: 3 400 000 of book released, a gain of 40 000, read before it is saved.
    await claim.getByTestId('row-actions').click();
    await menuItem(page, 'Encaisser').click();
    let dialog = page.getByRole('dialog', { name: 'Encaisser — Import Diallo (USD)' });
    expect(nbsp(await dialog.getByLabel('Montant (USD)', { exact: true }).inputValue())).toBe('1 000');
    expect(nbsp(await dialog.getByLabel('Taux du règlement (GNF)', { exact: true }).inputValue())).toBe('8 600');
    expect((await dialog.getByLabel('Encaissé sur', { exact: true }).locator('option').allTextContents()).map(nbsp)).toEqual([
      '— aucun compte —',
      'Caisse (94 610 000 GNF)',
      'Coffre dollars (600,00 USD)',
    ]);
    await dialog.getByLabel('Montant (USD)', { exact: true }).fill('400');
    expect(nbsp(await dialog.getByTestId('settle-preview').textContent())).toBe(
      'Valeur du règlement : 3 440 000 GNF · valeur comptable libérée : 3 400 000 GNFÉcart de change : + 40 000 GNF',
    );
    await dialog.getByLabel('Encaissé sur', { exact: true }).selectOption({ index: 2 });
    expect(await blockingViolations(page)).toEqual([]);
    await dialog.getByRole('button', { name: 'Valider' }).click();
    await success(page, 'Encaissement enregistré — gain de change : 40 000 GNF.');
    expect(await balanceOf('Coffre dollars')).toBe('1000.00');

    // The 600 left at 8 450 into the till: a loss of 30 000; over-settling first is refused.
    await claim.getByTestId('row-actions').click();
    await menuItem(page, 'Encaisser').click();
    dialog = page.getByRole('dialog', { name: 'Encaisser — Import Diallo (USD)' });
    expect(await dialog.getByLabel('Montant (USD)', { exact: true }).inputValue()).toBe('600');
    await dialog.getByLabel('Montant (USD)', { exact: true }).fill('601');
    await dialog.getByRole('button', { name: 'Valider' }).click();
    await page.locator('.alert-danger', { hasText: 'Le montant dépasse le solde ouvert.' }).waitFor();
    await dialog.getByLabel('Montant (USD)', { exact: true }).fill('600');
    await dialog.getByLabel('Taux du règlement (GNF)', { exact: true }).fill('8450');
    expect(nbsp(await dialog.getByTestId('settle-preview').textContent())).toBe(
      'Valeur du règlement : 5 070 000 GNF · valeur comptable libérée : 5 100 000 GNFÉcart de change : − 30 000 GNF',
    );
    await dialog.getByLabel('Encaissé sur', { exact: true }).selectOption({ index: 1 });
    await dialog.getByRole('button', { name: 'Valider' }).click();
    await success(page, 'Encaissement enregistré — perte de change : 30 000 GNF.');
    await page.getByRole('tab', { name: 'Comptes ouverts (1)' }).waitFor();
    expect(await balanceOf('Caisse')).toBe('99680000.00');

    await supplier.getByTestId('row-actions').click();
    await menuItem(page, 'Relevé').click();
    const statement = page.getByRole('dialog', { name: 'Relevé — Shenzhen Tools (EUR)' });
    await expect.poll(async () => statement.locator('tbody tr').count()).toBe(2);
    expect((await statement.locator('tbody tr').allTextContents()).map(nbsp)).toEqual([
      expect.stringMatching(/^\d{4}-\d{2}-\d{2}DetteFacture fournisseur100,00 EUR9 000900 000 GNF—100,00 EUR$/),
      expect.stringMatching(/^\d{4}-\d{2}-\d{2}RèglementRèglement REG-\d{4}-\d+40,00 EUR9 100364 000 GNF− 4 000 GNF60,00 EUR$/),
    ]);
    await statement.getByRole('button', { name: 'Fermer', exact: true }).click();

    await page.getByRole('tab', { name: 'Écarts de change réalisés' }).click();
    expect(nbsp(await page.getByTestId('realized-total').textContent())).toBe('Total réalisé+ 6 000 GNFEUR− 4 000 GNFUSD+ 10 000 GNF');
    await expect.poll(async () => page.locator('.data-table tbody tr').count()).toBe(3);
    expect(await blockingViolations(page)).toEqual([]);
    // The tab chosen is the one the page opens on next time.
    await page.reload();
    await page.getByTestId('realized-total').waitFor();
  });
});
