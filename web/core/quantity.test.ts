import { describe, expect, it } from 'vitest';
import {
  clampQuantity,
  formatQuantity,
  isWholeQuantity,
  parseQuantity,
  quantityOf,
  quantityStep,
  quantityText,
  readQuantity,
  remainingQuantity,
} from './quantity';

const spaced = (text: string) => text.replace(/[\u00a0\u202f]/g, ' ');

describe('quantities read from the wire and from a field', () => {
  it.each<[string | number | null | undefined, bigint | null, bigint | null]>([
    // [value, from the wire, as typed]
    [2.5, 2500n, null],
    [0.1 + 0.2, 300n, null],
    [1.2345, 1235n, null],
    [999999999.999, 999999999999n, null],
    [-0.001, -1n, null],
    [1e-7, null, null],
    [1e21, null, null],
    ['1.2345', 1235n, 1235n],
    ['-1.2345', -1235n, -1235n],
    ['1,5', null, 1500n],
    [' 1 250,5 ', null, 1250500n],
    ['1\u00a0250', null, 1250000n],
    ['.5', 500n, 500n],
    ['1.', 1000n, 1000n],
    ['', null, null],
    ['abc', null, null],
    ['1e3', null, null],
    ['1.2.3', null, null],
    [Number.NaN, null, null],
    [null, null, null],
    [undefined, null, null],
  ])('%j', (value, wire, typed) => {
    expect(parseQuantity(value)).toBe(wire);
    if (typeof value === 'string') expect(readQuantity(value)).toBe(typed);
  });

  it('counts a missing or unreadable wire quantity as none', () => {
    expect(quantityOf(undefined)).toBe(0n);
    expect(quantityOf('x')).toBe(0n);
    expect(quantityOf(3)).toBe(3000n);
  });
});

describe('quantities written back', () => {
  it.each<[bigint, string, string]>([
    // [thousandths, wire text, on screen]
    [2000n, '2', '2'],
    [1500n, '1.5', '1,5'],
    [4750n, '4.75', '4,75'],
    [125n, '0.125', '0,125'],
    [5n, '0.005', '0,005'],
    [0n, '0', '0'],
    [-3000n, '-3', '-3'],
    [-250n, '-0.25', '-0,25'],
    [1250000n, '1250', '1 250'],
  ])('%d thousandths', (q, wire, screen) => {
    expect(quantityText(q)).toBe(wire);
    expect(spaced(formatQuantity(q))).toBe(screen);
    expect(readQuantity(quantityText(q))).toBe(q);
  });

  it('puts the unit after the number', () => {
    expect(spaced(formatQuantity(1750n, 'kg'))).toBe('1,75 kg');
  });
});

describe('arithmetic on quantities', () => {
  it.each<[number, bigint]>([
    [0, 1000n],
    [1, 100n],
    [2, 10n],
    [3, 1n],
    [5, 1n],
    [-1, 1000n],
  ])('the step of %d decimals is %d thousandths', (decimals, step) => {
    expect(quantityStep(decimals)).toBe(step);
  });

  it('keeps what remains at zero or more, and a clamp inside its bounds', () => {
    expect(remainingQuantity(3000n, 1250n)).toBe(1750n);
    expect(remainingQuantity(2000n, 3000n)).toBe(0n);
    expect(clampQuantity(7000n, 0n, 5000n)).toBe(5000n);
    expect(clampQuantity(-1000n, 0n, 5000n)).toBe(0n);
    expect(clampQuantity(2500n, 0n, 5000n)).toBe(2500n);
  });

  it('tells whole pieces from fractions', () => {
    expect(isWholeQuantity(3000n)).toBe(true);
    expect(isWholeQuantity(3001n)).toBe(false);
    expect(isWholeQuantity(0n)).toBe(true);
  });
});
