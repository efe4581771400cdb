import { describe, expect, it } from 'vitest';
import { billedText, EMPTY_FREE_LINE, freeLineReady, freeLineRequest, type FreeLineForm } from './freeLine';

const form = (over: Partial<FreeLineForm> = {}): FreeLineForm => ({
  ...EMPTY_FREE_LINE,
  label: 'Transport',
  unit_price: '5000',
  ...over,
});

const spaced = (text: string) => text.replace(/\s/g, ' ');

describe('the free line form', () => {
  it.each([
    ['filled in', form(), true],
    ['a label of spaces', form({ label: '   ' }), false],
    ['no price', form({ unit_price: '' }), false],
    ['a price of 0', form({ unit_price: '0' }), true],
    ['a quantity of 0', form({ quantity: '0' }), false],
    ['an empty quantity', form({ quantity: '' }), false],
    ['a quantity that is no number', form({ quantity: 'abc' }), false],
    ['a decimal quantity', form({ quantity: '0.5' }), true],
  ])('%s: ready %s', (_name, f, ready) => {
    expect(freeLineReady(f)).toBe(ready);
  });

  it('sends no expense field with the box unticked, whatever was typed before', () => {
    const typed = { expense_category_id: '3', expense_amount: '4000', expense_account_id: '1', expense_note: 'x' };
    expect(freeLineRequest(form({ label: '  Transport ', quantity: '2', ...typed }))).toEqual({
      label: 'Transport',
      quantity: '2',
      unit_price: '5000',
      expense_category_id: null,
      expense_amount: null,
      expense_account_id: null,
      expense_note: null,
    });
  });

  it('sends each expense field filled in with the box ticked, the others null', () => {
    expect(freeLineRequest(form({ recordExpense: true, expense_category_id: '3', expense_amount: '' }))).toMatchObject({
      expense_category_id: '3',
      expense_amount: null,
      expense_account_id: null,
      expense_note: null,
    });
  });

  it.each([
    [form({ quantity: '2', unit_price: '5000' }), '10 000 GNF'],
    [form({ quantity: '1.5', unit_price: '333.33' }), '500 GNF'],
    [form({ quantity: '', unit_price: '5000' }), '0 GNF'],
    [form({ quantity: '3', unit_price: '' }), '0 GNF'],
  ])('billed amount of %j is %s', (f, text) => {
    expect(spaced(billedText(f))).toBe(text);
  });
});
