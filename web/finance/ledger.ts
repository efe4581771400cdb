// The ledger page's totals: money in and out per currency over every loaded entry.
import { parseMoney, ZERO, type Money } from '../core/money';
import type { LedgerEntry } from './records';

export interface CurrencyTotal {
  currency: string;
  moneyIn: Money;
  moneyOut: Money;
}

// An entry without a currency counts as GNF; currencies keep the order of their first entry.
export function ledgerTotals(entries: readonly LedgerEntry[]): CurrencyTotal[] {
  const totals = new Map<string, CurrencyTotal>();
  for (const entry of entries) {
    const currency = entry.currency_code || 'GNF';
    let total = totals.get(currency);
    if (!total) {
      total = { currency, moneyIn: ZERO, moneyOut: ZERO };
      totals.set(currency, total);
    }
    const amount = parseMoney(entry.amount) ?? ZERO;
    if (entry.direction === 'in') total.moneyIn += amount;
    else total.moneyOut += amount;
  }
  return [...totals.values()];
}

export const totalTitle = (currency: string) => 'Total entrées / sorties' + (currency === 'GNF' ? '' : ' (' + currency + ')');
