// Money in the client: an exact count of hundredths (bigint), read from and written to the decimal
// strings of the wire. Totals are added and multiplied here, never in floating point; how an amount
// looks on screen stays in format.ts.
import { formatGnf, formatMoney } from './format';
import { parseQuantity, parseScaled, scaledFromNumber, type Quantity } from './quantity';

export type Money = bigint;

export const ZERO: Money = 0n;

// The wire's decimal text (or a number the server sent) as money; null when it is not an amount.
export function parseMoney(value: string | number | null | undefined): Money | null {
  if (typeof value === 'number') return scaledFromNumber(value, 2);
  if (typeof value !== 'string') return null;
  return parseScaled(value, 2);
}

// The decimal text sent to the server: two decimals, a plain "-" for negatives.
export function moneyText(amount: Money): string {
  const negative = amount < 0n;
  const digits = (negative ? -amount : amount).toString().padStart(3, '0');
  return (negative ? '-' : '') + digits.slice(0, -2) + '.' + digits.slice(-2);
}

export function addMoney(...amounts: Money[]): Money {
  return amounts.reduce((sum, amount) => sum + amount, ZERO);
}

export function subtractMoney(amount: Money, taken: Money): Money {
  return amount - taken;
}

function divideRounded(numerator: bigint, denominator: bigint): bigint {
  const half = denominator / 2n;
  return numerator < 0n ? -((-numerator + half) / denominator) : (numerator + half) / denominator;
}

// A unit price times a quantity of thousandths, rounded to the hundredth half away from zero.
export function multiplyMoney(unitPrice: Money, quantity: Quantity): Money {
  return divideRounded(unitPrice * quantity, 1000n);
}

// A unit price times a typed or received quantity; null when the quantity is not a number.
export function lineTotal(unitPrice: Money, quantity: string | number): Money | null {
  const thousandths = parseQuantity(quantity);
  return thousandths === null ? null : multiplyMoney(unitPrice, thousandths);
}

export function compareMoney(a: Money, b: Money): -1 | 0 | 1 {
  return a < b ? -1 : a > b ? 1 : 0;
}

export function sumMoney<T>(rows: readonly T[], amountOf: (row: T) => Money): Money {
  return rows.reduce((sum, row) => sum + amountOf(row), ZERO);
}

export function formatMoneyGnf(amount: Money): string {
  return formatGnf(moneyText(amount));
}

export function formatMoneyIn(amount: Money, currency?: string): string {
  return formatMoney(moneyText(amount), currency);
}

// An amount of a reply put into an input as the user would type it: "300000.00" → "300000",
// "1250.50" → "1250.5"; anything that is not an amount gives an empty input.
export function amountInputText(value: string | number | null | undefined): string {
  const amount = parseMoney(value);
  if (amount === null) return '';
  return moneyText(amount).replace(/\.?0+$/, '');
}

// An exchange rate (GNF for one unit of a currency) as an exact count of millionths, as the server
// keeps it; null when the text is not a decimal. Zero and negative rates are read, the caller decides.
export type Rate = bigint;

export function parseRate(value: string | number | null | undefined): Rate | null {
  if (typeof value === 'number') return scaledFromNumber(value, 6);
  if (typeof value !== 'string') return null;
  return parseScaled(value, 6);
}

// A rate as a plain number for a field: "8600", "17.5".
export function rateText(rate: Rate): string {
  const negative = rate < 0n;
  const digits = (negative ? -rate : rate).toString().padStart(7, '0');
  const fraction = digits.slice(-6).replace(/0+$/, '');
  return (negative ? '-' : '') + digits.slice(0, -6) + (fraction ? '.' + fraction : '');
}

// An amount of a currency times a rate: its GNF value, to the hundredth, half away from zero.
export function multiplyByRate(amount: Money, rate: Rate): Money {
  return divideRounded(amount * rate, 1_000_000n);
}

// total × part ÷ whole, to the hundredth, half away from zero (the share of a value that goes with a
// part of an amount); whole must not be 0.
export function shareOf(total: Money, part: Money, whole: Money): Money {
  return whole < 0n ? divideRounded(-total * part, -whole) : divideRounded(total * part, whole);
}

// To the whole franc, halves towards +∞ (−0.5 gives 0, 0.5 gives 1).
export function roundToFranc(amount: Money): Money {
  const shifted = amount + 50n;
  // bigint division truncates towards 0: floor for the negatives.
  const francs = shifted >= 0n ? shifted / 100n : -((-shifted + 99n) / 100n);
  return francs * 100n;
}
