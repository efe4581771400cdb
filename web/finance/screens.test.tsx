import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { AxiosError, AxiosHeaders } from 'axios';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CommissionEntry, ExpenseCategory, LedgerEntry, ThirdParty, TreasuryAccount } from './records';

const calls = vi.hoisted(() => ({
  fetchAccounts: vi.fn(),
  fetchAvailableCurrencies: vi.fn(),
  createAccount: vi.fn(),
  updateAccount: vi.fn(),
  postMovement: vi.fn(),
  postTransfer: vi.fn(),
  fetchLedger: vi.fn(),
  fetchLedgerReceipt: vi.fn(),
  sendLedgerReceipt: vi.fn(),
  fetchThirdParty: vi.fn(),
  fetchThirdPartyEntries: vi.fn(),
  fetchThirdPartyStatement: vi.fn(),
  updateThirdParty: vi.fn(),
  fetchCommissions: vi.fn(),
  payCommissions: vi.fn(),
  fetchCustomers: vi.fn(),
  fetchExpenseCategories: vi.fn(),
  fetchExpenses: vi.fn(),
  seedDefaultCategories: vi.fn(),
  createExpense: vi.fn(),
  open: vi.fn(),
}));
vi.mock('./api', () => calls);
vi.mock('../core/documents', () => ({ openDocumentBlob: calls.open }));

const { TreasuryAccountsPage } = await import('./TreasuryAccountsPage');
const { TreasuryLedgerPage } = await import('./TreasuryLedgerPage');
const { PartyMovementDialog } = await import('./PartyMovementDialog');
const { ThirdPartyDetailPage } = await import('./ThirdPartyDetailPage');
const { ExpensesPage } = await import('./ExpensesPage');
const { CommissionsPage } = await import('./CommissionsPage');

afterEach(cleanup);
beforeEach(() => Object.values(calls).forEach((f) => f.mockReset()));

const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ');
const button = (name: string | RegExp, root: HTMLElement = document.body) => within(root).getByRole('button', { name }) as HTMLButtonElement;
const options = (select: HTMLElement) => [...(select as HTMLSelectElement).options].map((o) => o.textContent);

const account = (id: string, name: string, currency_code = 'GNF', current_balance = '0.00', is_active = true): TreasuryAccount => ({
  id,
  name,
  kind: currency_code === 'GNF' ? 'cash' : 'fx_vault',
  currency_code,
  current_balance,
  opening_balance: '0.00',
  payment_method_key: null,
  note: null,
  is_active,
});

function shown(element: React.ReactElement, path = '/', route = '/') {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path={route} element={element} />
      </Routes>
    </MemoryRouter>,
  );
}

async function openRowAction(row: HTMLElement, label: string) {
  fireEvent.click(within(row).getByTestId('row-actions'));
  return screen.findByRole('menuitem', { name: label });
}

describe('treasury accounts page', () => {
  it('offers a transfer from two accounts on, and the usual currencies when the currency service fails', async () => {
    calls.fetchAccounts.mockResolvedValue([account('1', 'Caisse')]);
    calls.fetchAvailableCurrencies.mockRejectedValue(new Error('down'));
    shown(<TreasuryAccountsPage />);
    await screen.findByText('Caisse');
    expect(button(/Virement interne/).disabled).toBe(true);
    fireEvent.click(button(/Nouveau compte/));
    await waitFor(() => expect(options(screen.getByLabelText('Devise'))).toEqual(['GNF', 'USD', 'EUR', 'XOF']));
    cleanup();

    calls.fetchAccounts.mockResolvedValue([account('1', 'Caisse'), account('2', 'Banque')]);
    calls.fetchAvailableCurrencies.mockResolvedValue({ codes: [] });
    shown(<TreasuryAccountsPage />);
    await screen.findByText('Banque');
    expect(button(/Virement interne/).disabled).toBe(false);
    fireEvent.click(button(/Nouveau compte/));
    await waitFor(() => expect(options(screen.getByLabelText('Devise'))).toEqual(['GNF']));
  });

  it('warns before editing an account that holds money, in the currency chosen, and keeps a currency the list lacks', async () => {
    calls.fetchAccounts.mockResolvedValue([account('1', 'Coffre', 'CNY', '1250.50'), account('2', 'Vide')]);
    calls.fetchAvailableCurrencies.mockResolvedValue({ codes: ['GNF', 'USD'] });
    shown(<TreasuryAccountsPage />);
    const row = (await screen.findByText('Coffre')).closest('tr') as HTMLElement;
    fireEvent.click(await openRowAction(row, 'Modifier'));
    const dialog = await screen.findByRole('dialog', { name: 'Modifier — Coffre' });
    await waitFor(() => expect(options(within(dialog).getByLabelText('Devise'))).toEqual(['GNF', 'USD', 'CNY']));
    fireEvent.change(within(dialog).getByLabelText('Devise'), { target: { value: 'USD' } });
    expect(nbsp(within(dialog).getByTestId('balance-warning').textContent)).toBe(
      'Solde existant (1 250,50 USD) : les écritures ne sont pas converties si le type ou la devise change.',
    );
    fireEvent.click(button('Annuler', dialog));

    fireEvent.click(await openRowAction((await screen.findByText('Vide')).closest('tr') as HTMLElement, 'Modifier'));
    const other = await screen.findByRole('dialog', { name: 'Modifier — Vide' });
    expect(within(other).queryByTestId('balance-warning')).toBeNull();
  });

  it('offers as destination the other active accounts of the source currency only', async () => {
    calls.fetchAccounts.mockResolvedValue([
      account('1', 'Caisse'),
      account('2', 'Banque'),
      account('3', 'Coffre USD', 'USD'),
      account('4', 'Ancienne caisse', 'GNF', '0.00', false),
    ]);
    calls.fetchAvailableCurrencies.mockResolvedValue({ codes: ['GNF'] });
    shown(<TreasuryAccountsPage />);
    await screen.findByText('Banque');
    fireEvent.click(button(/Virement interne/));
    const dialog = await screen.findByRole('dialog', { name: 'Virement interne' });
    expect(options(within(dialog).getByLabelText('Depuis'))).toEqual(['—', 'Caisse (GNF)', 'Banque (GNF)', 'Coffre USD (USD)']);
    fireEvent.change(within(dialog).getByLabelText('Depuis'), { target: { value: '1' } });
    expect(options(within(dialog).getByLabelText('Vers'))).toEqual(['—', 'Banque (GNF)']);
    fireEvent.change(within(dialog).getByLabelText('Vers'), { target: { value: '2' } });
    fireEvent.change(within(dialog).getByLabelText('Montant'), { target: { value: '5000' } });
    expect(button('Transférer', dialog).disabled).toBe(false);
    // The USD vault has no other account of its currency: the chosen destination goes with the source.
    fireEvent.change(within(dialog).getByLabelText('Depuis'), { target: { value: '3' } });
    expect(options(within(dialog).getByLabelText('Vers'))).toEqual(['—']);
    expect(within(dialog).getByText('Aucun autre compte dans cette devise.')).toBeTruthy();
    expect(button('Transférer', dialog).disabled).toBe(true);
  });
});

describe('treasury ledger page', () => {
  const entry = (id: string, note: string): LedgerEntry => ({
    id,
    entry_date: '2026-03-01',
    account_id: '1',
    piece_type: 'mystery_piece',
    note,
    reference: null,
    direction: 'in',
    amount: '1000.00',
    currency_code: null,
    balance_after: '1000.00',
    receipt_number: 'RC-2026-000001',
  });

  it('says when a receipt is unavailable, gives a network failure its own text, and opens the others', async () => {
    calls.fetchAccounts.mockResolvedValue([]);
    calls.fetchLedger.mockResolvedValue([entry('1', 'Dépôt')]);
    shown(<TreasuryLedgerPage />);
    const row = (await screen.findByText('Dépôt')).closest('tr') as HTMLElement;
    expect(within(row).getByText('mystery_piece')).toBeTruthy();
    expect(within(row).getByText('—')).toBeTruthy();

    const refused = new AxiosError('Request failed', 'ERR_BAD_REQUEST', undefined, undefined, {
      status: 404,
      statusText: 'Not Found',
      data: new Blob(['{}']),
      headers: {},
      config: { headers: new AxiosHeaders() },
    });
    calls.fetchLedgerReceipt.mockRejectedValueOnce(refused).mockRejectedValueOnce(new AxiosError('Network Error', 'ERR_NETWORK'));
    calls.fetchLedgerReceipt.mockResolvedValueOnce(new Blob(['%PDF']));
    fireEvent.click(await openRowAction(row, 'Ouvrir le reçu (PDF)'));
    expect((await screen.findByRole('alert')).textContent).toBe('Reçu indisponible.');
    fireEvent.click(await openRowAction(row, 'Ouvrir le reçu (PDF)'));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Serveur inaccessible. Vérifiez votre connexion.'));
    fireEvent.click(await openRowAction(row, 'Ouvrir le reçu (PDF)'));
    await waitFor(() => expect(calls.open).toHaveBeenCalledTimes(1));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(calls.fetchLedgerReceipt).toHaveBeenCalledWith('1');
  });

  it('waits on the WhatsApp action of the entry being sent only', async () => {
    calls.fetchAccounts.mockResolvedValue([]);
    calls.fetchLedger.mockResolvedValue([entry('1', 'Premier'), entry('2', 'Second')]);
    let finish: () => void = () => undefined;
    calls.sendLedgerReceipt.mockReturnValue(new Promise<void>((resolve) => (finish = resolve)));
    shown(<TreasuryLedgerPage />);
    const first = (await screen.findByText('Premier')).closest('tr') as HTMLElement;
    const second = screen.getByText('Second').closest('tr') as HTMLElement;
    fireEvent.click(await openRowAction(first, 'Envoyer le reçu par WhatsApp'));
    expect(((await openRowAction(first, 'Envoyer le reçu par WhatsApp')) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(((await openRowAction(second, 'Envoyer le reçu par WhatsApp')) as HTMLButtonElement).disabled).toBe(false);
    fireEvent.keyDown(document, { key: 'Escape' });
    finish();
    await screen.findByText('Reçu envoyé par WhatsApp.');
    expect(((await openRowAction(first, 'Envoyer le reçu par WhatsApp')) as HTMLButtonElement).disabled).toBe(false);
    expect(calls.sendLedgerReceipt).toHaveBeenCalledTimes(1);
  });
});

describe('third-party movement dialog', () => {
  const party = { id: '9', name: 'Mamadou', balance: '0.00' } as ThirdParty;
  const accounts = [account('1', 'Caisse'), account('2', 'Orange Money'), account('3', 'Coffre', 'USD'), account('4', 'Fermé', 'GNF', '0.00', false)];

  function dialog() {
    const onSubmit = vi.fn();
    render(<PartyMovementDialog party={party} accounts={accounts} busy={false} onSubmit={onSubmit} onClose={() => undefined} />);
    return { box: screen.getByRole('dialog', { name: 'Mouvement — Mamadou' }), onSubmit };
  }
  const change = (box: HTMLElement, label: string | RegExp, value: string) => fireEvent.change(within(box).getByLabelText(label), { target: { value } });

  it('asks a rate only for a foreign account, and saves only once it has one', () => {
    const { box, onSubmit } = dialog();
    expect(options(within(box).getByLabelText('Compte de trésorerie'))).toEqual(['—', 'Caisse', 'Orange Money', 'Coffre (USD)']);
    change(box, 'Compte de trésorerie', '3');
    change(box, 'Montant (USD)', '100');
    expect(button('Enregistrer', box).disabled).toBe(true);
    expect(nbsp(within(box).getByTestId('movement-preview').textContent)).toBe('Solde actuel : soldéNouveau solde après cette opération : soldé');
    change(box, /Taux \(USD → GNF/, '8600');
    expect(nbsp(within(box).getByTestId('movement-preview').textContent)).toContain("860 000 GNF — l'entreprise doit au tiers");
    fireEvent.click(button('Enregistrer', box));
    expect(onSubmit).toHaveBeenCalledWith(expect.objectContaining({ amount: '100', fx_rate: '8600', direction: 'in', tp_effect: 'settlement' }));
    change(box, 'Compte de trésorerie', '1');
    expect(within(box).queryByLabelText(/Taux/)).toBeNull();
  });

  it('never offers the main account as its own counterpart, neutralises the effect with one, and needs one for a transfer', () => {
    const { box, onSubmit } = dialog();
    fireEvent.click(button(/Cas particulier/, box));
    change(box, "Que s'est-il passé ?", 'transfer');
    change(box, 'Compte de trésorerie', '1');
    change(box, 'Montant', '50000');
    expect(options(within(box).getByLabelText('Compte de contrepartie'))).toEqual(['— aucun (mouvement simple) —', 'Orange Money', 'Coffre']);
    expect(button('Enregistrer', box).disabled).toBe(true);
    change(box, 'Compte de contrepartie', '2');
    expect(button('Enregistrer', box).disabled).toBe(false);

    change(box, "Que s'est-il passé ?", 'advanced');
    const effect = within(box).getByLabelText('Effet sur le solde du tiers') as HTMLSelectElement;
    expect(effect.disabled).toBe(true);
    expect(within(box).getByText('Neutralisé : opération appariée.')).toBeTruthy();
    // Choosing the counterpart as main account clears the counterpart.
    change(box, 'Compte de trésorerie', '2');
    expect((within(box).getByLabelText('Compte de contrepartie') as HTMLSelectElement).value).toBe('');
    expect(effect.disabled).toBe(false);
    change(box, 'Effet sur le solde du tiers', 'charge');
    change(box, 'Réglé en', 'goods');
    fireEvent.click(button('Enregistrer', box));
    expect(onSubmit).toHaveBeenCalledWith(expect.objectContaining({ account_id: '2', counterpart_account_id: null, tp_effect: 'charge', settled_in: 'goods' }));
  });
});

describe('third-party page', () => {
  it('shows an unknown third party as "Tiers" with the server error in a box that cannot be closed', async () => {
    calls.fetchThirdParty.mockRejectedValue(new Error('Tiers introuvable.'));
    calls.fetchThirdPartyEntries.mockRejectedValue(new Error('Tiers introuvable.'));
    calls.fetchCommissions.mockResolvedValue([]);
    shown(<ThirdPartyDetailPage />, '/treasury/third-parties/999', '/treasury/third-parties/:thirdPartyId');
    const box = await screen.findByTestId('party-load-error');
    expect(box.textContent).toBe('Tiers introuvable.');
    expect(within(box).queryByRole('button')).toBeNull();
    expect(screen.getByRole('heading', { level: 4 }).textContent).toBe('Tiers');
    expect(screen.queryByText('Fiche tiers')).toBeNull();
  });
});

describe('expenses page', () => {
  const category = (id: string, name: string, is_active = true): ExpenseCategory => ({ id, name, is_active, syscohada_account: null });

  it('offers the default categories while there is none, and only active categories for a new expense', async () => {
    calls.fetchAccounts.mockResolvedValue([]);
    calls.fetchExpenses.mockResolvedValue([]);
    calls.fetchExpenseCategories.mockResolvedValueOnce([]).mockResolvedValue([category('1', 'Loyer'), category('2', 'Ancienne', false)]);
    calls.seedDefaultCategories.mockResolvedValue(undefined);
    shown(<ExpensesPage />);
    fireEvent.click(await screen.findByRole('button', { name: /Nouvelle dépense/ }));
    const box = await screen.findByRole('dialog', { name: 'Nouvelle dépense' });
    fireEvent.click(button('Créer les catégories par défaut', box));
    await screen.findByText('Catégories par défaut ajoutées.');
    await waitFor(() => expect(options(within(box).getByLabelText('Catégorie'))).toEqual(['— choisir —', 'Loyer']));
    expect(within(box).queryByRole('button', { name: 'Créer les catégories par défaut' })).toBeNull();
    expect(options(screen.getByLabelText('Catégorie', { selector: '#ex-category' }))).toEqual(['Toutes', 'Loyer', 'Ancienne']);
  });
});

describe('commissions page', () => {
  const entry = (id: string, third_party_id: string, amount: string): CommissionEntry => ({
    id,
    employee_id: null,
    third_party_id,
    beneficiary_name: 'Apporteur A',
    customer_id: 'c-gone',
    reference: 'FA-2026-0001',
    base_amount: '100000.00',
    amount,
    status: 'payable',
    created_at: '2026-03-01T10:00:00Z',
  });

  it('pays every entry of the group in one call in cash, and shows what the server counted', async () => {
    calls.fetchCustomers.mockResolvedValue([]);
    calls.fetchAccounts.mockResolvedValue([account('1', 'Caisse'), account('2', 'Fermée', 'GNF', '0.00', false)]);
    calls.fetchCommissions.mockResolvedValueOnce([entry('5', '7', '5000.00'), entry('6', '7', '2500.00')]).mockResolvedValue([]);
    calls.payCommissions.mockResolvedValue({ paid: 2, total: '7500.00' });
    shown(<CommissionsPage />);
    const groups = (await screen.findByText('Commissions à payer par bénéficiaire')).closest('.card') as HTMLElement;
    const row = (await within(groups).findByText('Apporteur A', { exact: false })).closest('tr') as HTMLElement;
    expect(nbsp(row.textContent)).toBe('Apporteur A tiers27 500 GNF');
    expect(screen.getAllByRole('row').some((r) => r.textContent?.includes('FA-2026-0001') && r.textContent.includes('—'))).toBe(true);
    fireEvent.click(await openRowAction(row, 'Payer'));
    const box = await screen.findByRole('dialog', { name: 'Payer les commissions — Apporteur A' });
    expect(within(box).getByText('Sortie de trésorerie + écriture au relevé du tiers.')).toBeTruthy();
    expect(options(within(box).getByLabelText('Compte de trésorerie'))).toEqual(['—', 'Caisse']);
    const pay = button(/Régler/, box);
    expect(nbsp(pay.textContent)).toBe('Régler 7 500 GNF');
    expect(pay.disabled).toBe(true);
    fireEvent.change(within(box).getByLabelText('Compte de trésorerie'), { target: { value: '1' } });
    fireEvent.click(pay);
    await screen.findByText((t) => nbsp(t) === '2 commission(s) payée(s) — 7 500 GNF.');
    expect(calls.payCommissions).toHaveBeenCalledWith({
      beneficiary_type: 'third_party',
      beneficiary_id: '7',
      entry_ids: ['5', '6'],
      account_id: '1',
      method: 'cash',
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    await screen.findByText('Aucune commission en attente.');
  });
});
