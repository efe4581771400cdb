import { describe, expect, it } from 'vitest';
import { amountDecimals, formatDateTime, formatGnf, formatMm, formatMoney, formatQty } from './format';

// The platform's fr-FR groups use a narrow or plain no-break space; compare with plain spaces.
const plain = (text: string) => text.replace(/[\u00a0\u202f]/g, ' ');

describe('number formatting', () => {
  // How each kind of number reads on screen, as people in the shop write it.
  it.each([
    ['GNF', formatGnf(1234567), '1 234 567 GNF'],
    ['GNF from the wire', formatGnf('2500.00'), '2 500 GNF'],
    ['GNF average basket, whole', formatGnf('72087.5'), '72 088 GNF'],
    ['GNF cents dropped', formatGnf(12.49), '12 GNF'],
    ['GNF negative', formatGnf(-1500), '-1 500 GNF'],
    ['GNF half away from zero', formatGnf(-2.5), '-3 GNF'],
    ['GNF no minus zero', formatGnf(-0.4), '0 GNF'],
    ['GNF unreadable', formatGnf('abc'), '— GNF'],
    ['pieces', formatQty(2), '2'],
    ['weight', formatQty(4.75, 'kg'), '4,75 kg'],
    ['weight in grams precision', formatQty(1.23456, 'kg'), '1,235 kg'],
    ['volume from the wire', formatQty('1250.5', 'L'), '1 250,5 L'],
    ['smallest quantity', formatQty(0.0005), '0,001'],
    ['negative smallest quantity', formatQty(-0.0005), '-0,001'],
    ['no minus zero quantity', formatQty(-0, 'kg'), '0 kg'],
    ['paper width', formatMm(72), '72 mm'],
    ['paper width from a float', formatMm(72.0001), '72 mm'],
    ['margin', formatMm(8.5), '8,5 mm'],
    ['printable width', formatMm('71.96'), '72 mm'],
  ])('%s: %j', (_kind, shown, text) => {
    expect(plain(shown)).toBe(text);
  });

  it.each([
    [12, 'USD', '12,00 USD'],
    [12, 'eur', '12,00 eur'],
    [12.345, 'USD', '12,35 USD'],
    [12, 'GNF', '12 GNF'],
    [12.5, 'XOF', '12,5 XOF'],
    [12, undefined, '12'],
    ['1500.5', undefined, '1 500,5'],
    ['abc', 'USD', ''],
    ['', undefined, ''],
    [Number.POSITIVE_INFINITY, undefined, ''],
  ])('formatMoney(%s, %s) = "%s"', (amount, currency, text) => {
    expect(plain(formatMoney(amount, currency))).toBe(text);
  });

  it('amountDecimals is 2 for every currency', () => {
    expect([amountDecimals(), amountDecimals('GNF'), amountDecimals('USD')]).toEqual([2, 2, 2]);
  });
});

describe('formatDateTime', () => {
  it('reads dd/mm/yyyy hh:mm in local time', () => {
    const iso = '2026-03-07T09:05:00';
    expect(plain(formatDateTime(iso))).toBe('07/03/2026 09:05');
    const utc = new Date('2026-12-31T23:59:00Z');
    const local = formatDateTime(utc.toISOString());
    const pad = (n: number) => String(n).padStart(2, '0');
    expect(local).toBe(
      `${pad(utc.getDate())}/${pad(utc.getMonth() + 1)}/${utc.getFullYear()} ${pad(utc.getHours())}:${pad(utc.getMinutes())}`,
    );
  });

  it.each([[''], [null], [undefined], ['pas une date']])('%s gives "-"', (value) => {
    expect(formatDateTime(value)).toBe('-');
  });
});
