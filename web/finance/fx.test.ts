import { describe, expect, it } from 'vitest';
import { moneyText } from '../core/money';
import {
  chargeRate,
  dealRate,
  estimate,
  reimbursedText,
  settleMessage,
  settlementPrefill,
  settlementPreview,
  signedGnf,
  statementLabel,
  supplierPaymentMessage,
  vaultCurrencies,
} from './fx';
import type { CurrencyRate, FxPartyBalance, TreasuryAccount } from './records';

const nbsp = (s: string) => s.replace(/[\u202f\u00a0]/g, ' ');

describe('settlement preview', () => {
  // A balance of 1 000 USD booked at 8 500 000 GNF.
  it.each<[string, 'payable' | 'receivable', string, string, string | null, string?, string?]>([
    ['payable, whole, dearer', 'payable', '1000', '8600', '8600000.00', '8500000.00', '-100000.00'],
    ['receivable, whole, dearer', 'receivable', '1000', '8600', '8600000.00', '8500000.00', '100000.00'],
    ['payable, 400 of it', 'payable', '400', '8600', '3440000.00', '3400000.00', '-40000.00'],
    ['receivable, 400 of it, cheaper', 'receivable', '400', '8450.5', '3380200.00', '3400000.00', '-19800.00'],
    ['an amount of 0', 'payable', '0', '8600', null],
    ['a rate of 0', 'payable', '1000', '0', null],
    ['an empty rate', 'receivable', '1000', '', null],
  ])('%s', (_, side, amount, rate, value, released, difference) => {
    const p = settlementPreview(side, amount, rate, '1000.00', '8500000.00');
    if (value === null) {
      expect(p).toBeNull();
      return;
    }
    expect(p && [moneyText(p.value), moneyText(p.released), moneyText(p.difference)]).toEqual([value, released, difference]);
  });

  it('gives no preview for a closed balance, and rounds a half franc upwards as the server does', () => {
    expect(settlementPreview('payable', '1', '8600', '0.00', '0.00')).toBeNull();
    // 1 of 3 units of a book of 100.00 releases 33.33; at 33.325 the value is 33.33 as well.
    expect(moneyText(settlementPreview('payable', '1', '30', '3.00', '100.00')!.released)).toBe('33.33');
    expect(moneyText(settlementPreview('payable', '1', '1000', '1.00', '1000.50')!.difference)).toBe('1.00');
    expect(moneyText(settlementPreview('payable', '1', '1001', '1.00', '1000.50')!.difference)).toBe('0.00');
    expect(moneyText(settlementPreview('payable', '1', '1001.01', '1.00', '1000.50')!.difference)).toBe('-1.00');
  });

  it('opens on the whole balance at the day rate, else the booked one, else 0', () => {
    const balance = { fx_balance: '1250.50', market_rate: '8650.000000', avg_rate: '8500' } as FxPartyBalance;
    expect(settlementPrefill(balance)).toEqual({ fx_amount: '1250.5', rate: '8650' });
    expect(settlementPrefill({ ...balance, market_rate: null })).toEqual({ fx_amount: '1250.5', rate: '8500' });
    expect(settlementPrefill({ ...balance, market_rate: null, avg_rate: null }).rate).toBe('0');
  });
});

describe('desk rules', () => {
  const rates: CurrencyRate[] = [
    { currency_code: 'USD', buy_rate: '8550.000000', sell_rate: '8650.5', rate_to_base: '8600' },
    { currency_code: 'EUR', buy_rate: null, sell_rate: null, rate_to_base: '9400' },
  ];
  const vault = (id: string, currency_code: string, is_active = true) => ({ id, currency_code, kind: 'fx_vault', is_active }) as TreasuryAccount;

  it('takes the day rate of the direction, and keeps the typed one without it', () => {
    expect([dealRate(rates, 'USD', 'buy'), dealRate(rates, 'USD', 'sell'), dealRate(rates, 'EUR', 'buy'), dealRate(rates, 'CNY', 'buy')]).toEqual([
      '8550',
      '8650.5',
      null,
      null,
    ]);
    expect([chargeRate(rates, 'usd'), chargeRate(rates, 'EUR'), chargeRate(rates, 'XOF')]).toEqual(['8600', '9400', null]);
  });

  it('lists the vault currencies once, in order, active vaults only', () => {
    expect(vaultCurrencies([vault('1', 'EUR'), vault('2', 'USD'), vault('3', 'EUR'), vault('4', 'CNY', false)])).toEqual(['EUR', 'USD']);
  });

  it('estimates exactly, and fills the reimbursement as typed', () => {
    expect(moneyText(estimate('0.1', '0.3')!)).toBe('0.03');
    expect(moneyText(estimate('1234.56', '8600.123456')!)).toBe('10617368.41');
    expect([estimate('', '8600'), estimate('10', ''), estimate('10', '0'), estimate('abc', '1')]).toEqual([null, null, null, null]);
    expect(reimbursedText('500', '8600')).toBe('4300000');
    expect(reimbursedText('12.5', '8600.1')).toBe('107501.25');
  });

  it("tells what is left owed to the third party, or what it now owes the company", () => {
    const reply = { payment_reference: 'REG-2026-0001', gnf_amount: '4300000.00' };
    expect(nbsp(supplierPaymentMessage({ ...reply, third_party_balance: '-4300000.00' }))).toBe(
      'Règlement REG-2026-0001 — 4 300 000 GNF. Reste dû au tiers : 4 300 000 GNF.',
    );
    expect(nbsp(supplierPaymentMessage({ ...reply, third_party_balance: '0.00' }))).toBe('Règlement REG-2026-0001 — 4 300 000 GNF. Reste dû au tiers : 0 GNF.');
    expect(nbsp(supplierPaymentMessage({ ...reply, third_party_balance: '150000.00' }))).toBe(
      "Règlement REG-2026-0001 — 4 300 000 GNF. Le tiers doit à l'entreprise : 150 000 GNF.",
    );
  });
});

describe('parties texts', () => {
  it('signs GNF amounts, names statement rows and settlement results', () => {
    expect([null, '0.00', '40000.00', '-30000.00'].map((v) => ({ ...signedGnf(v), text: nbsp(signedGnf(v).text) }))).toEqual([
      { text: '—', tone: 'muted' },
      { text: '0', tone: 'muted' },
      { text: '+ 40 000 GNF', tone: 'success' },
      { text: '\u2212 30 000 GNF', tone: 'danger' },
    ]);
    expect([
      statementLabel('charge', 'payable'),
      statementLabel('charge', 'receivable'),
      statementLabel('settlement', 'payable'),
      statementLabel('settlement', 'receivable'),
      statementLabel('reversal', 'receivable'),
    ]).toEqual(['Dette', 'Créance', 'Règlement', 'Encaissement', 'Encaissement']);
    expect(nbsp(settleMessage('receivable', '100000.00'))).toBe('Encaissement enregistré — gain de change : 100 000 GNF.');
    expect(nbsp(settleMessage('payable', '-100000.00'))).toBe('Règlement enregistré — perte de change : 100 000 GNF.');
    expect(settleMessage('payable', '0.00')).toBe('Règlement enregistré.');
  });
});
