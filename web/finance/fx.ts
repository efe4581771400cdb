// The currency desk's and the parties' rules: which accounts a deal may use, the rates a form takes
// by itself, the estimates, and the settlement preview, every product in exact decimals.
import { formatGnf, formatMoney } from '../core/format';
import { amountInputText, moneyText, multiplyByRate, parseMoney, parseRate, rateText, roundToFranc, shareOf, ZERO, type Money } from '../core/money';
import { activeAccounts } from './accounts';
import type { CurrencyRate, FxPartyBalance, FxSide, FxSupplierPaymentReply, TreasuryAccount } from './records';
import type { Tone } from './movement';

export const FALLBACK_DEAL_CURRENCIES = ['USD', 'EUR', 'CNY'] as const;

// Money moves only on active accounts: the server refuses the others.
export const gnfAccounts = (accounts: readonly TreasuryAccount[]) => activeAccounts(accounts).filter((a) => a.currency_code === 'GNF');
export const vaults = (accounts: readonly TreasuryAccount[]) => activeAccounts(accounts).filter((a) => a.kind === 'fx_vault');

// The vaults' currencies, in order of first appearance.
export function vaultCurrencies(accounts: readonly TreasuryAccount[]): string[] {
  return [...new Set(vaults(accounts).map((a) => a.currency_code))];
}

export const rateRow = (rates: readonly CurrencyRate[], currency: string) =>
  rates.find((r) => r.currency_code.toUpperCase() === currency.toUpperCase());

// A rate of the server as the user would type it: "8600.000000" → "8600".
export function plainRate(value: string | null | undefined): string | null {
  const rate = value === null || value === undefined ? null : parseRate(value);
  return rate === null ? null : rateText(rate);
}

// The day's rate a deal takes: the buy rate for a purchase, the sell rate for a sale; none without it.
export function dealRate(rates: readonly CurrencyRate[], currency: string, direction: 'buy' | 'sell'): string | null {
  const row = rateRow(rates, currency);
  return plainRate(direction === 'buy' ? row?.buy_rate : row?.sell_rate);
}

// The first vault of the currency, or none.
export const vaultFor = (accounts: readonly TreasuryAccount[], currency: string) => vaults(accounts).find((a) => a.currency_code === currency)?.id ?? '';

// amount × rate when both are numbers and the product is above 0, else nothing.
export function estimate(amount: string, rate: string): Money | null {
  const a = parseMoney(amount);
  const r = parseRate(rate);
  if (a === null || r === null) return null;
  const value = multiplyByRate(a, r);
  return value > ZERO ? value : null;
}

// The reimbursed amount a supplier payment fills in: amount × rate written as typed.
export function reimbursedText(amount: string, rate: string): string | null {
  const value = estimate(amount, rate);
  return value === null ? null : amountInputText(moneyText(value));
}

// "Règlement REG-… — 364 000 GNF. Reste dû au tiers : 364 000 GNF." — or, once the third party owes the
// company, what it owes.
export function supplierPaymentMessage(reply: FxSupplierPaymentReply): string {
  const balance = parseMoney(reply.third_party_balance) ?? ZERO;
  const head = 'Règlement ' + reply.payment_reference + ' — ' + formatGnf(reply.gnf_amount) + '. ';
  if (balance > ZERO) return head + "Le tiers doit à l'entreprise : " + formatGnf(moneyText(balance)) + '.';
  return head + 'Reste dû au tiers : ' + formatGnf(moneyText(-balance)) + '.';
}

// The rate the charge form takes for its currency: the day's reference rate.
export const chargeRate = (rates: readonly CurrencyRate[], currency: string) => plainRate(rateRow(rates, currency)?.rate_to_base);

// What the settlement dialog opens with: the whole balance at today's rate, else the booked one.
export function settlementPrefill(balance: FxPartyBalance): { fx_amount: string; rate: string } {
  return {
    fx_amount: amountInputText(balance.fx_balance),
    rate: plainRate(balance.market_rate) ?? plainRate(balance.avg_rate) ?? '0',
  };
}

export interface SettlementPreview {
  value: Money;
  released: Money;
  difference: Money; // whole francs, above 0 a gain
}

// The book value released (all of it for the whole balance, else its share), the value at the
// rate, and the difference to the franc, halves upwards: what the server books, to the franc.
export function settlementPreview(side: FxSide, amount: string, rate: string, balance: string, book: string): SettlementPreview | null {
  const a = parseMoney(amount);
  const r = parseRate(rate);
  const b = parseMoney(balance);
  const k = parseMoney(book) ?? ZERO;
  if (a === null || r === null || b === null || a <= ZERO || r <= 0n || b <= ZERO) return null;
  const released = a === b ? k : shareOf(k, a, b);
  const value = multiplyByRate(a, r);
  const difference = roundToFranc(side === 'payable' ? released - value : value - released);
  return { value, released, difference };
}

// A signed GNF amount: "—" unknown, "0", "+ 40 000 GNF" in green, "− 30 000 GNF" in red.
export function signedGnf(value: string | Money | null | undefined): { text: string; tone: Tone } {
  const amount = typeof value === 'bigint' ? value : value === null || value === undefined ? null : parseMoney(value);
  if (amount === null) return { text: '—', tone: 'muted' };
  if (amount === ZERO) return { text: '0', tone: 'muted' };
  if (amount > ZERO) return { text: '+ ' + formatGnf(moneyText(amount)), tone: 'success' };
  return { text: '\u2212 ' + formatGnf(moneyText(-amount)), tone: 'danger' };
}

export const sideLabel = (side: FxSide) => (side === 'payable' ? 'Dette' : 'Créance');

// A statement row by kind and side; any kind but a charge reads as a settlement.
export function statementLabel(kind: string, side: FxSide): string {
  if (kind === 'charge') return sideLabel(side);
  return side === 'payable' ? 'Règlement' : 'Encaissement';
}

export function settleMessage(side: FxSide, gain: string): string {
  const g = parseMoney(gain);
  const head = (side === 'payable' ? 'Règlement' : 'Encaissement') + ' enregistré';
  if (g === null || g === ZERO) return head + '.';
  return head + ' — ' + (g > ZERO ? 'gain' : 'perte') + ' de change : ' + formatGnf(moneyText(g > ZERO ? g : -g)) + '.';
}

export const chargeMessage = (side: FxSide, amount: string, currency: string) => sideLabel(side) + ' de ' + formatMoney(amount, currency) + ' enregistrée.';
