import { describe, expect, it } from 'vitest';
import {
  addMoney,
  amountInputText,
  compareMoney,
  formatMoneyGnf,
  formatMoneyIn,
  lineTotal,
  moneyText,
  multiplyByRate,
  multiplyMoney,
  parseMoney,
  parseRate,
  rateText,
  roundToFranc,
  shareOf,
  subtractMoney,
  sumMoney,
} from './money';
import { parseQuantity } from './quantity';

const nnbsp = (s: string) => s.replace(/[\u202f\u00a0]/g, ' ');

describe('parseMoney', () => {
  it.each([
    ['1500', 150000n],
    ['1500.00', 150000n],
    ['1500.5', 150050n],
    ['0.01', 1n],
    ['.5', 50n],
    ['7.', 700n],
    ['  42.10 ', 4210n],
    ['+3', 300n],
    ['-12.25', -1225n],
    ['-0.005', -1n],
    ['0.004', 0n],
    ['0.005', 1n],
    ['2.675', 268n],
    ['19.999', 2000n],
    ['98765432109876543210.99', 9876543210987654321099n],
    [1500, 150000n],
    [12.5, 1250n],
    [-0.1, -10n],
    [1.005, 101n],
    [0.1 + 0.2, 30n],
  ])('%j is %s hundredths', (value, expected) => {
    expect(parseMoney(value)).toBe(expected);
  });

  it.each([[''], [' '], ['abc'], ['1,5'], ['1 500'], ['1.2.3'], ['1e5'], ['--1'], ['-'], ['.'], ['0x10'], [Number.NaN], [Infinity], [1e20], [null], [undefined]])(
    'refuses %j',
    (value) => {
      expect(parseMoney(value)).toBeNull();
    },
  );
});

describe('moneyText', () => {
  it.each([
    [0n, '0.00'],
    [1n, '0.01'],
    [-1n, '-0.01'],
    [150050n, '1500.50'],
    [-122500n, '-1225.00'],
    [9876543210987654321099n, '98765432109876543210.99'],
  ])('%s hundredths is %s', (amount, text) => {
    expect(moneyText(amount)).toBe(text);
    expect(parseMoney(text)).toBe(amount);
  });
});

describe('an amount of a reply written into an input', () => {
  it.each([
    ['300000.00', '300000'],
    ['1000.00', '1000'],
    ['1250.50', '1250.5'],
    ['0.05', '0.05'],
    ['0.00', '0'],
    ['-1500.00', '-1500'],
    [300000, '300000'],
    ['abc', ''],
    [null, ''],
  ] as const)('%s is typed as %j', (value, text) => {
    expect(amountInputText(value)).toBe(text);
  });
});

describe('sums and comparisons', () => {
  it('adds without the drift of floating point', () => {
    const tenCents = parseMoney('0.10')!;
    expect(moneyText(addMoney(...Array.from({ length: 10 }, () => tenCents)))).toBe('1.00');
    expect(moneyText(addMoney(parseMoney('0.1')!, parseMoney('0.2')!))).toBe('0.30');
    expect(addMoney()).toBe(0n);
    expect(moneyText(subtractMoney(parseMoney('100')!, parseMoney('250.75')!))).toBe('-150.75');
    const rows = [{ amount: '9007199254740993.01' }, { amount: '0.99' }];
    expect(moneyText(sumMoney(rows, (r) => parseMoney(r.amount)!))).toBe('9007199254740994.00');
  });

  it.each([
    ['1500', '1500.00', 0],
    ['1500.01', '1500', 1],
    ['-3', '2', -1],
    ['-0.01', '0', -1],
  ])('compares %s with %s', (a, b, expected) => {
    expect(compareMoney(parseMoney(a)!, parseMoney(b)!)).toBe(expected);
  });
});

describe('price times quantity', () => {
  it.each([
    ['1500', '3', '4500.00'],
    ['1500', '0.5', '750.00'],
    ['1999.99', '1.234', '2467.99'],
    ['0.05', '0.1', '0.01'],
    ['0.05', '0.09', '0.00'],
    ['0.01', '0.5', '0.01'],
    ['-0.01', '0.5', '-0.01'],
    ['-1500', '2.5', '-3750.00'],
    ['1500', '-1', '-1500.00'],
    ['3.33', '3', '9.99'],
    ['125000000000', '1000.001', '125000125000000.00'],
  ])('%s × %s = %s', (price, quantity, expected) => {
    expect(moneyText(lineTotal(parseMoney(price)!, quantity)!)).toBe(expected);
  });

  it('takes a quantity to the thousandth, half away from zero', () => {
    expect(parseQuantity('1.2345')).toBe(1235n);
    expect(parseQuantity('-1.2345')).toBe(-1235n);
    expect(parseQuantity(2.5)).toBe(2500n);
    expect(multiplyMoney(100n, 1500n)).toBe(150n);
    expect(lineTotal(100n, 'deux')).toBeNull();
    expect(lineTotal(100n, '')).toBeNull();
  });
});

describe('formatting', () => {
  it('goes through the shared formats', () => {
    expect(nnbsp(formatMoneyGnf(parseMoney('1234567.5')!))).toBe('1 234 568 GNF');
    expect(nnbsp(formatMoneyGnf(parseMoney('-1500')!))).toBe('-1 500 GNF');
    expect(nnbsp(formatMoneyGnf(parseMoney('123456789012.34')!))).toBe('123 456 789 012 GNF');
    expect(nnbsp(formatMoneyIn(parseMoney('12.5')!, 'EUR'))).toBe('12,50 EUR');
  });
});

describe('rates', () => {
  it('reads a rate in millionths, writes it back plain, and values an amount at it half away from zero', () => {
    expect([parseRate('8600'), parseRate('17.5'), parseRate('0.000001'), parseRate('1,5'), parseRate('')]).toEqual([8600000000n, 17500000n, 1n, null, null]);
    expect(['8600', '17.5', '0.000001', '-2.25'].map((t) => rateText(parseRate(t) as bigint))).toEqual(['8600', '17.5', '0.000001', '-2.25']);
    expect(moneyText(multiplyByRate(parseMoney('500') as bigint, parseRate('8600') as bigint))).toBe('4300000.00');
    // 0.01 × 0.5 = 0.005 → 0.01; and the same below zero.
    expect(multiplyByRate(1n, 500000n)).toBe(1n);
    expect(multiplyByRate(-1n, 500000n)).toBe(-1n);
    expect(multiplyByRate(1n, 499999n)).toBe(0n);
  });

  it('shares a value in proportion, and rounds to the franc with halves upwards', () => {
    expect(moneyText(shareOf(parseMoney('8500000') as bigint, parseMoney('400') as bigint, parseMoney('1000') as bigint))).toBe('3400000.00');
    expect(shareOf(100n, 1n, 3n)).toBe(33n);
    expect(shareOf(200n, 1n, 3n)).toBe(67n);
    expect(
      [150n, 149n, 50n, 49n, 0n, -49n, -50n, -51n, -150n, -151n].map((cents) => roundToFranc(cents) / 100n),
    ).toEqual([2n, 1n, 1n, 0n, 0n, 0n, 0n, -1n, -1n, -2n]);
  });
});
