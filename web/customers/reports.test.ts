import { afterEach, describe, expect, it } from 'vitest';
import { REPORT_EXPORTS, REPORT_METHOD_LABELS, isoDateDaysAgo, reportLabel, thousandsLabel } from './reports';

const zone = process.env.TZ;
afterEach(() => {
  if (zone === undefined) delete process.env.TZ;
  else process.env.TZ = zone;
});

describe('the window of the dashboard', () => {
  // 2026-11-20 00:30 UTC is the evening of the 19th in New York, and the 29 days back cross the end
  // of its summer time.
  const now = new Date('2026-11-20T00:30:00Z');
  it.each([
    ['UTC', 0, '2026-11-20'],
    ['UTC', 29, '2026-10-22'],
    ['America/New_York', 0, '2026-11-20'],
    ['America/New_York', 29, '2026-10-21'],
  ])('in %s, %i days back', (tz, days, expected) => {
    process.env.TZ = tz;
    expect(isoDateDaysAgo(days, now)).toBe(expected);
  });
});

describe('axis labels in thousands', () => {
  it.each([
    [1_499_999, '1500k'],
    [499, '0k'],
    [-499, '0k'],
    [2500, '3k'],
    ['1250000', '1250k'],
  ])('%s', (value, label) => expect(thousandsLabel(value)).toBe(label));
});

describe('the exports', () => {
  const name = (key: string, from: string, to: string) =>
    REPORT_EXPORTS.find((e) => e.key === key)!.filename({ from, to });
  it.each([
    ['sales', '2026-12-16', '2026-12-16', 'ventes_2026-12-16_2026-12-16.csv'],
    ['sales', '', '2026-12-16', 'ventes__2026-12-16.csv'],
    ['journal', '2026-12-20', '2026-12-01', 'journal_2026-12-20_2026-12-01.csv'],
    ['syscohada', '2026-12-01', '', 'syscohada_2026-12-01_.csv'],
    ['credit', '2026-12-01', '2026-12-16', 'creances.csv'],
    ['payables', '', '', 'dettes_fournisseurs.csv'],
  ])('%s from "%s" to "%s"', (key, from, to, file) => expect(name(key, from, to)).toBe(file));

  it('keeps their order, and only the dated ones send the period', () => {
    expect(REPORT_EXPORTS.map((e) => [e.key, e.ranged])).toEqual([
      ['sales', true],
      ['journal', true],
      ['syscohada', true],
      ['credit', false],
      ['payables', false],
    ]);
  });

  it('shows a code outside the table raw, a missing one empty', () => {
    expect(reportLabel(REPORT_METHOD_LABELS, 'cash')).toBe('Espèces');
    expect(reportLabel(REPORT_METHOD_LABELS, 'credit_note')).toBe('credit_note');
    expect(reportLabel(REPORT_METHOD_LABELS, 'toString')).toBe('toString');
    expect(reportLabel(REPORT_METHOD_LABELS, null)).toBe('');
  });
});
