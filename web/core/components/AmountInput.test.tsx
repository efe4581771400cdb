import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { caretAfter, displayAmount, parseAmount } from './AmountInput';
import { AmountInput } from './index';

afterEach(cleanup);
const S = '\u00a0';

describe('AmountInput parsing', () => {
  it.each([
    ['1,5', false, '1.5'],
    ['12.345.67', false, '12.34'],
    ['-50', false, '50'],
    ['-50', true, '-50'],
    ['  -1 250,756', true, '-1250.75'],
    ['5-0', true, '50'],
    ['abc', false, ''],
    ['-', true, ''],
    ['1 250 000 GNF', false, '1250000'],
    [`1${S}234${S}567,5`, false, '1234567.5'],
    ['007', false, '7'],
    ['0.5', false, '0.5'],
    ['00,50', false, '0.50'],
    ['12,', false, '12.'],
    ['1\u202f000', false, '1000'],
  ])('"%s" (negative %s) → "%s"', (typed, allowNegative, value) => {
    expect(parseAmount(typed, allowNegative)).toBe(value);
  });

  it.each([
    ['', ''],
    ['-', '-'],
    ['1234567.5', `1${S}234${S}567,5`],
    ['12.', '12,'],
    ['-1000', `-1${S}000`],
    ['999', '999'],
  ])('"%s" shows "%s"', (value, shown) => {
    expect(displayAmount(value)).toBe(shown);
  });

  it.each([
    [`1${S}234`, 2, 3],
    [`1${S}234`, 0, 0],
    [`12${S}345`, 9, 6],
  ])('caret in "%s" after %i characters → %i', (display, count, at) => {
    expect(caretAfter(display, count)).toBe(at);
  });
});

function Owner({ allowNegative = false }: { allowNegative?: boolean }) {
  const [value, setValue] = useState('');
  return (
    <>
      <AmountInput id="m" value={value} onChange={setValue} allowNegative={allowNegative} />
      <output data-testid="value">{value}</output>
    </>
  );
}

describe('AmountInput', () => {
  it('gives the owner a plain decimal and shows groups and a comma', () => {
    render(<Owner />);
    const input = screen.getByRole('textbox') as HTMLInputElement;
    expect(input.getAttribute('inputmode')).toBe('decimal');
    fireEvent.change(input, { target: { value: '1234567,5' } });
    expect(screen.getByTestId('value').textContent).toBe('1234567.5');
    expect(input.value).toBe(`1${S}234${S}567,5`);
  });

  it('keeps the caret after the same digits when groups move', () => {
    render(<Owner />);
    const input = screen.getByRole('textbox') as HTMLInputElement;
    input.focus();
    fireEvent.change(input, { target: { value: '123' } });
    // Type "4" between "1" and "2": 1423 → "1 423", caret after "14".
    fireEvent.change(input, { target: { value: '1423', selectionStart: 2, selectionEnd: 2 } });
    expect(input.value).toBe(`1${S}423`);
    expect(input.selectionStart).toBe(3);
  });

  it('keeps a leading minus only when allowed', () => {
    render(<Owner allowNegative />);
    const input = screen.getByRole('textbox') as HTMLInputElement;
    fireEvent.change(input, { target: { value: '-2500' } });
    expect(input.value).toBe(`-2${S}500`);
    expect(screen.getByTestId('value').textContent).toBe('-2500');
  });
});
