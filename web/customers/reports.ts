// What the dashboard and the reports screen share: dates of the window, axis labels, the label
// tables of the codes and the five exports with their file names.
import { parseMoney } from '../core/money';
import type { ReportPeriod } from './records';

// The current moment moved back `days` on the local calendar (same clock time), written as the UTC
// date of that moment: near midnight it can differ from the local date.
export function isoDateDaysAgo(days: number, now: Date = new Date()): string {
  const moment = new Date(now.getTime());
  moment.setDate(moment.getDate() - days);
  return moment.toISOString().slice(0, 10);
}

// Today's UTC calendar date.
export function isoToday(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

// An axis value in thousands, whole, without grouping: 1 499 999 → "1500k".
export function thousandsLabel(value: number | string): string {
  const n = Math.round(Number(value) / 1000);
  return (Object.is(n, -0) ? 0 : n) + 'k';
}

// An amount of the wire as the plain number a chart draws; a missing one is 0.
export function chartNumber(value: string | number | null | undefined): number {
  if (typeof value === 'number') return value;
  const cents = parseMoney(value ?? '0');
  return cents === null ? 0 : Number(cents) / 100;
}

export const REPORT_CHANNEL_LABELS: Readonly<Record<string, string>> = {
  pos_agent: 'Agent',
  pos_cashier: 'Caisse',
  self_scan: 'Self-scan',
  online: 'En ligne',
};

export const REPORT_METHOD_LABELS: Readonly<Record<string, string>> = {
  cash: 'Espèces',
  orange_money: 'Orange Money',
  mtn_momo: 'MTN MoMo',
  credit: 'Crédit',
  card: 'Carte',
};

// A code's label; any other code as it comes, a missing one empty.
export function reportLabel(table: Readonly<Record<string, string>>, code: string | null | undefined): string {
  if (code === null || code === undefined) return '';
  return Object.hasOwn(table, code) ? table[code] : code;
}

export interface ReportExport {
  key: 'sales' | 'journal' | 'syscohada' | 'credit' | 'payables';
  label: string;
  path: string;
  // Whether the period is sent (and names the file).
  ranged: boolean;
  filename: (period: ReportPeriod) => string;
}

const rangedName = (stem: string) => (p: ReportPeriod) => stem + '_' + p.from + '_' + p.to + '.csv';

export const REPORT_EXPORTS: readonly ReportExport[] = [
  { key: 'sales', label: 'Ventes (CSV)', path: '/reports/sales.csv', ranged: true, filename: rangedName('ventes') },
  {
    key: 'journal',
    label: 'Journal comptable (CSV)',
    path: '/reports/journal.csv',
    ranged: true,
    filename: rangedName('journal'),
  },
  {
    key: 'syscohada',
    label: 'Journal SYSCOHADA — partie double (CSV)',
    path: '/reports/syscohada.csv',
    ranged: true,
    filename: rangedName('syscohada'),
  },
  {
    key: 'credit',
    label: 'Créances clients (CSV)',
    path: '/reports/credit.csv',
    ranged: false,
    filename: () => 'creances.csv',
  },
  {
    key: 'payables',
    label: 'Dettes fournisseurs (CSV)',
    path: '/reports/supplier-payables.csv',
    ranged: false,
    filename: () => 'dettes_fournisseurs.csv',
  },
];
