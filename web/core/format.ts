// How every amount, quantity and date looks on screen (fr-FR, half away from zero).

export const HOME_CURRENCY = 'GNF';
const TWO_DECIMAL_CURRENCIES = new Set(['USD', 'EUR']);

const formatters = new Map<string, Intl.NumberFormat>();

function numberFormat(min: number, max: number): Intl.NumberFormat {
  const key = min + ':' + max;
  let found = formatters.get(key);
  if (!found) {
    found = new Intl.NumberFormat('fr-FR', {
      minimumFractionDigits: min,
      maximumFractionDigits: max,
      roundingMode: 'halfExpand',
      // No "-0" for a value that rounds to zero (-0.0005 shown with three decimals).
      signDisplay: 'negative',
    } as Intl.NumberFormatOptions);
    formatters.set(key, found);
  }
  return found;
}

function toNumber(value: number | string | null | undefined): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value);
  return Number.NaN;
}

// The franc has no cents in use: every GNF amount is shown whole.
export function formatGnf(amount: number | string | null | undefined): string {
  const n = toNumber(amount);
  return (Number.isFinite(n) ? numberFormat(0, 0).format(n) : '—') + ' ' + HOME_CURRENCY;
}

export function formatMoney(amount: number | string | null | undefined, currency?: string): string {
  const n = toNumber(amount);
  if (!Number.isFinite(n)) return '';
  const min = currency && TWO_DECIMAL_CURRENCIES.has(currency.toUpperCase()) ? 2 : 0;
  const text = numberFormat(min, 2).format(n);
  return currency ? text + ' ' + currency : text;
}

export function formatQty(quantity: number | string | null | undefined, unit?: string): string {
  const n = toNumber(quantity);
  const text = Number.isFinite(n) ? numberFormat(0, 3).format(n) : '—';
  return unit ? text + ' ' + unit : text;
}

// A length in millimetres: at most one decimal, written with a comma ("72 mm", "8,5 mm").
export function formatMm(mm: number | string | null | undefined): string {
  const n = toNumber(mm);
  return (Number.isFinite(n) ? numberFormat(0, 1).format(n) : '—') + ' mm';
}

// Money inputs keep two decimals whatever the currency.
export function amountDecimals(_currency?: string): number {
  return 2;
}

// Made on first use: building a date format loads the locale's data, some 30 ms that the sign-in
// page, which shows no date, would pay before its first render.
let dateTimeFormat: Intl.DateTimeFormat | undefined;

export function formatDateTime(iso: string | null | undefined): string {
  if (!iso) return '-';
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '-';
  dateTimeFormat ??= new Intl.DateTimeFormat('fr-FR', {
    day: '2-digit',
    month: '2-digit',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });
  return dateTimeFormat.format(date).replace(',', '');
}

// Badge classes of a status tone: subtle background, text of the same tone.
export type Tone = 'secondary' | 'warning' | 'info' | 'success' | 'danger' | 'dark' | 'primary' | 'light';

export function badgeClass(tone: Tone): string {
  return 'bg-' + tone + '-subtle text-' + tone;
}
