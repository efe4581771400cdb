// Quantities in the client: an exact count of thousandths (bigint), as money is one of hundredths.
// Read from the wire (the server writes quantities as JSON numbers, and takes decimal text) and
// from what people type ("1,5" as well as "1.5"), added and compared exactly, written back as
// decimal text; how one looks on screen stays in format.ts.
import { formatQty } from './format';

export type Quantity = bigint;

export const NO_QUANTITY: Quantity = 0n;
export const ONE_UNIT: Quantity = 1000n;

const DECIMAL = /^([+-]?)(\d+)(?:\.(\d*))?$|^([+-]?)\.(\d+)$/;

// A plain decimal (optional sign, digits, optional "." and decimals) to a count of 10^-decimals,
// further decimals rounded half away from zero. Anything else (empty, spaces, commas, exponents,
// several points) is null. Money reads its texts with it too.
export function parseScaled(text: string, decimals: number): bigint | null {
  const match = DECIMAL.exec(text.trim());
  if (!match) return null;
  const sign = match[1] ?? match[4] ?? '';
  const whole = match[2] ?? '0';
  const fraction = match[3] ?? match[5] ?? '';
  const kept = (fraction + '0'.repeat(decimals)).slice(0, decimals);
  let value = BigInt(whole + kept);
  if (fraction.length > decimals && fraction[decimals] >= '5') value += 1n;
  return sign === '-' ? -value : value;
}

// A JSON number as the server wrote it: a number's shortest text is the decimal text the server sent
// ("1.5", "0.125"), read like any other text. Ones too large to be held exactly, and those written
// with an exponent ("1e-7"), are no amount or quantity of this client.
export function scaledFromNumber(value: number, decimals: number): bigint | null {
  return Number.isFinite(value) && Math.abs(value) < 1e15 ? parseScaled(String(value), decimals) : null;
}

// The wire's quantity (a number, or decimal text) in thousandths; null when it is none.
export function parseQuantity(value: string | number | null | undefined): Quantity | null {
  if (typeof value === 'number') return scaledFromNumber(value, 3);
  if (typeof value !== 'string') return null;
  return parseScaled(value, 3);
}

// A quantity as people type it: a decimal comma or point, spaces between digit groups. Null for
// an empty field or anything that is not a number.
export function readQuantity(text: string): Quantity | null {
  const compact = text.replace(/[\s\u00a0\u202f]/g, '').replace(',', '.');
  return compact === '' ? null : parseScaled(compact, 3);
}

// The wire quantity, or zero when the field is missing or unreadable.
export function quantityOf(value: string | number | null | undefined): Quantity {
  return parseQuantity(value) ?? NO_QUANTITY;
}

// The decimal text sent to the server and put into a field: "2", "1.5", "0.125", "-3".
export function quantityText(quantity: Quantity): string {
  const negative = quantity < 0n;
  const digits = (negative ? -quantity : quantity).toString().padStart(4, '0');
  const fraction = digits.slice(-3).replace(/0+$/, '');
  return (negative ? '-' : '') + digits.slice(0, -3) + (fraction ? '.' + fraction : '');
}

// As French readers write it: "4,75", "1 250", with the unit when given.
export function formatQuantity(quantity: Quantity, unit?: string): string {
  return formatQty(quantityText(quantity), unit);
}

export function units(count: number | bigint): Quantity {
  return BigInt(count) * ONE_UNIT;
}

export function isWholeQuantity(quantity: Quantity): boolean {
  return quantity % ONE_UNIT === 0n;
}

export function maxQuantity(a: Quantity, b: Quantity): Quantity {
  return a > b ? a : b;
}

export function minQuantity(a: Quantity, b: Quantity): Quantity {
  return a < b ? a : b;
}

// Kept between low and high (high wins when they cross).
export function clampQuantity(quantity: Quantity, low: Quantity, high: Quantity): Quantity {
  return minQuantity(high, maxQuantity(low, quantity));
}

// What is left of `total` once `taken` went, never below zero.
export function remainingQuantity(total: Quantity, taken: Quantity): Quantity {
  return maxQuantity(NO_QUANTITY, total - taken);
}

// The smallest step of a quantity with that many decimals (0 to 3): 1, 0.1, 0.01 or 0.001.
export function quantityStep(decimals: number): Quantity {
  const kept = Math.max(0, Math.min(3, Math.trunc(decimals)));
  return 10n ** BigInt(3 - kept);
}
