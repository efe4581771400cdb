// Small helpers the finance pages share: optional texts, dates and rates as French readers write them.

// An optional text left empty is sent as null, trimmed.
export const trimmedOrNull = (text: string): string | null => (text.trim() === '' ? null : text.trim());

// Today as the YYYY-MM-DD date of the current UTC day.
export const utcToday = () => new Date().toISOString().slice(0, 10);

let dayFormat: Intl.DateTimeFormat | undefined;

// "2026-03-01" (or a date-time) as "01/03/2026"; a bare date is a calendar day, shown as such
// whatever the device's time zone.
export function frDate(iso: string | null | undefined): string {
  if (!iso) return '—';
  const bare = /^\d{4}-\d{2}-\d{2}$/.test(iso);
  const date = new Date(bare ? iso + 'T00:00:00Z' : iso);
  if (Number.isNaN(date.getTime())) return '—';
  dayFormat ??= new Intl.DateTimeFormat('fr-FR', { day: '2-digit', month: '2-digit', year: 'numeric' });
  return bare ? date.toLocaleDateString('fr-FR', { timeZone: 'UTC' }) : dayFormat.format(date);
}

let rateFormat: Intl.NumberFormat | undefined;

// A rate or a plain number as a fr-FR number ("8 600", "17,5"); "—" when there is none.
export function frNumber(value: string | number | null | undefined): string {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : Number.NaN;
  if (!Number.isFinite(n)) return '—';
  rateFormat ??= new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 6 });
  return rateFormat.format(n);
}
