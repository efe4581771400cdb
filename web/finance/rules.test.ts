import { describe, expect, it } from 'vitest';
import { moneyText } from '../core/money';
import { canTransfer, createAccountBody, currencyChoices, editCurrencyChoices, gnfTotal, NEW_ACCOUNT, transferDestinations } from './accounts';
import { beneficiaryGroups } from './commissions';
import { expenseBody, expenseReady, freshExpense } from './expenses';
import { COMMISSION_STATUS_LABELS, labelOf, LEDGER_PIECE_TYPE_LABELS, pageEntryType, statementEntryType, THIRD_PARTY_KIND_LABELS } from './labels';
import { ledgerTotals } from './ledger';
import { balanceCard, editPartyBody, entryAmount, partyTotals } from './parties';
import type { CommissionEntry, LedgerEntry, ThirdParty, TreasuryAccount } from './records';

const nbsp = (s: string) => s.replace(/[\u202f\u00a0]/g, ' ');

const account = (id: string, currency_code: string, current_balance: string, is_active = true): TreasuryAccount => ({
  id,
  name: 'Compte ' + id,
  kind: 'cash',
  currency_code,
  current_balance,
  opening_balance: '0.00',
  payment_method_key: null,
  note: null,
  is_active,
});

describe('treasury accounts', () => {
  it('offers the currency service codes, GNF alone for an empty list, the usual four without a list', () => {
    expect(currencyChoices({ codes: ['GNF', 'USD'] })).toEqual(['GNF', 'USD']);
    expect(currencyChoices({ codes: [] })).toEqual(['GNF']);
    expect(currencyChoices({})).toEqual(['GNF', 'USD', 'EUR', 'XOF']);
    expect(currencyChoices(null)).toEqual(['GNF', 'USD', 'EUR', 'XOF']);
    expect(editCurrencyChoices(['GNF', 'USD'], 'CNY')).toEqual(['GNF', 'USD', 'CNY']);
    expect(editCurrencyChoices(['GNF', 'USD'], 'USD')).toEqual(['GNF', 'USD']);
  });

  it('totals the accounts whose code is exactly GNF, inactive ones included, to the hundredth', () => {
    const accounts = [account('1', 'GNF', '1000000.10'), account('2', 'GNF', '-250000.05', false), account('3', 'USD', '500.00'), account('4', 'gnf', '7.00')];
    expect(moneyText(gnfTotal(accounts))).toBe('750000.05');
    expect(moneyText(gnfTotal([]))).toBe('0.00');
  });

  it('sends the creation trimmed, GNF for an emptied currency and 0 for an emptied opening balance', () => {
    expect(createAccountBody({ ...NEW_ACCOUNT, name: '  Coffre  ', currency_code: ' usd ', opening_balance: '', payment_method_key: '' })).toEqual({
      name: 'Coffre',
      kind: 'cash',
      currency_code: 'USD',
      opening_balance: '0',
      payment_method_key: null,
      note: null,
    });
    expect(createAccountBody({ ...NEW_ACCOUNT, name: 'Caisse', currency_code: ' ', payment_method_key: 'cash' })).toMatchObject({
      currency_code: 'GNF',
      payment_method_key: 'cash',
    });
  });

  it('transfers only between active accounts of one currency', () => {
    const accounts = [account('1', 'GNF', '0'), account('2', 'GNF', '0'), account('3', 'USD', '0'), account('4', 'GNF', '0', false), account('5', 'USD', '0')];
    expect(transferDestinations(accounts, '1').map((a) => a.id)).toEqual(['2']);
    expect(transferDestinations(accounts, '3').map((a) => a.id)).toEqual(['5']);
    expect(transferDestinations([account('1', 'GNF', '0'), account('3', 'USD', '0')], '3')).toEqual([]);
    expect(transferDestinations(accounts, '').map((a) => a.id)).toEqual(['1', '2', '3', '5']);
    const form = { from_account_id: '1', to_account_id: '2', amount: '10', note: '' };
    expect(canTransfer(form, accounts)).toBe(true);
    expect(canTransfer({ ...form, to_account_id: '1' }, accounts)).toBe(false);
    expect(canTransfer({ ...form, to_account_id: '3' }, accounts)).toBe(false);
    expect(canTransfer({ ...form, to_account_id: '4' }, accounts)).toBe(false);
    expect(canTransfer({ ...form, amount: '' }, accounts)).toBe(false);
  });
});

describe('ledger totals', () => {
  const entry = (id: string, direction: 'in' | 'out', amount: string, currency_code: string | null): LedgerEntry => ({
    id,
    entry_date: '2026-03-01',
    account_id: '1',
    piece_type: 'manual',
    note: null,
    reference: null,
    direction,
    amount,
    currency_code,
    balance_after: '0',
    receipt_number: null,
  });

  it('sums in and out per currency in order of first entry, a missing code counting as GNF, exactly', () => {
    const totals = ledgerTotals([
      entry('1', 'in', '0.10', 'USD'),
      entry('2', 'in', '0.20', 'USD'),
      entry('3', 'out', '1500.00', null),
      entry('4', 'in', '100000.00', 'GNF'),
      entry('5', 'out', '0.05', 'USD'),
    ]);
    expect(totals.map((t) => [t.currency, moneyText(t.moneyIn), moneyText(t.moneyOut)])).toEqual([
      ['USD', '0.30', '0.05'],
      ['GNF', '100000.00', '1500.00'],
    ]);
    expect(ledgerTotals([])).toEqual([]);
  });
});

describe('commission groups', () => {
  const entry = (id: string, employee_id: string | null, third_party_id: string | null, name: string, amount: string): CommissionEntry => ({
    id,
    employee_id,
    third_party_id,
    beneficiary_name: name,
    customer_id: null,
    reference: null,
    base_amount: '0',
    amount,
    status: 'payable',
    created_at: '2026-03-01T10:00:00Z',
  });

  it('groups by type and identifier in order of first entry, named after the first, with exact totals', () => {
    const groups = beneficiaryGroups([
      entry('10', null, '7', 'Apporteur A', '15000.10'),
      entry('11', '3', null, 'Employé B', '5000.00'),
      entry('12', null, '7', 'Apporteur A (renommé)', '2500.20'),
      entry('13', null, '8', 'Apporteur C', '1.00'),
      // The same identifier as an employee and as a third party: two beneficiaries.
      entry('14', '7', null, 'Employé D', '3.00'),
    ]);
    expect(groups.map((g) => [g.key, g.name, g.entryIds, moneyText(g.total)])).toEqual([
      ['third_party:7', 'Apporteur A', ['10', '12'], '17500.30'],
      ['employee:3', 'Employé B', ['11'], '5000.00'],
      ['third_party:8', 'Apporteur C', ['13'], '1.00'],
      ['employee:7', 'Employé D', ['14'], '3.00'],
    ]);
  });
});

describe('labels', () => {
  it('shows an unknown code as itself', () => {
    expect(labelOf(LEDGER_PIECE_TYPE_LABELS, 'fx_deal')).toBe('Opération de change');
    expect(labelOf(LEDGER_PIECE_TYPE_LABELS, 'loyalty_bonus')).toBe('loyalty_bonus');
    expect(labelOf(LEDGER_PIECE_TYPE_LABELS, 'toString')).toBe('toString');
    expect(labelOf(THIRD_PARTY_KIND_LABELS, 'broker')).toBe('broker');
    expect(labelOf(COMMISSION_STATUS_LABELS, 'paid')).toBe('payée');
    expect(['charge', 'settlement', 'adjustment', 'refund'].map(statementEntryType)).toEqual(['Dette', 'Règlement', 'Ajustement', 'Ajustement']);
    expect(['charge', 'settlement', 'adjustment', 'refund'].map(pageEntryType)).toEqual(['Facturation', 'Règlement', 'Ajustement', 'refund']);
  });
});

describe('third parties', () => {
  const party = (balance: string) => ({ balance }) as ThirdParty;

  it('adds the negative balances to what the company owes, the positive to what is owed to it', () => {
    const totals = partyTotals([party('-250000.00'), party('100000.50'), party('0.00'), party('-0.50'), party('20000.00')]);
    expect([moneyText(totals.weOwe), moneyText(totals.theyOwe)]).toEqual(['250000.50', '120000.50']);
  });

  it('reads the page balance card and the movement signs', () => {
    const card = (cents: bigint) => {
      const c = balanceCard(cents);
      return [nbsp(c.text), c.tone, c.line];
    };
    expect(card(-25000000n)).toEqual(['250 000 GNF', 'success', "L'entreprise doit au tiers"]);
    expect(card(25000000n)).toEqual(['250 000 GNF', 'danger', "Le tiers doit à l'entreprise"]);
    expect(card(0n)).toEqual(['Soldé', 'muted', "Aucune dette dans un sens ou dans l'autre"]);
    const amount = (cash_direction: 'in' | 'out' | null) => {
      const a = entryAmount({ amount: '5000.00', cash_direction });
      return [nbsp(a.text), a.tone];
    };
    expect([amount('in'), amount('out'), amount(null)]).toEqual([
      ['+ 5 000 GNF', 'success'],
      ['\u2212 5 000 GNF', 'danger'],
      ['5 000 GNF', undefined],
    ]);
  });

  it('saves the name trimmed and the other texts as typed, null when empty', () => {
    expect(editPartyBody({ kind: 'other', name: '  Mamadou  ', phone: '', address: ' Conakry ', mobile_money_account: '', note: '', is_active: false })).toEqual({
      kind: 'other',
      name: 'Mamadou',
      phone: null,
      address: ' Conakry ',
      mobile_money_account: null,
      note: null,
      is_active: false,
    });
  });
});

describe('expenses', () => {
  it('needs a category and an amount above 0, and sends an emptied date as today', () => {
    const form = { ...freshExpense('2026-03-01'), category_id: '4', amount: '15000', description: '  Loyer ', reference: ' ' };
    expect(expenseReady(form)).toBe(true);
    expect(expenseReady({ ...form, amount: '0' })).toBe(false);
    expect(expenseReady({ ...form, amount: '' })).toBe(false);
    expect(expenseReady({ ...form, category_id: '' })).toBe(false);
    expect(expenseBody({ ...form, expense_date: '' }, '2026-04-02')).toEqual({
      category_id: '4',
      amount: '15000',
      expense_date: '2026-04-02',
      account_id: null,
      method: 'cash',
      description: 'Loyer',
      reference: null,
    });
  });
});
