import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { CreditNote, Sale } from './records';
import { amountForMethod, noteAmount, usePaymentForm } from './usePaymentForm';

afterEach(cleanup);

const sale = (over: Partial<Sale> = {}): Sale => ({
  id: '7',
  store_id: '1',
  status: 'awaiting_payment',
  channel: 'pos_cashier',
  receipt_number: null,
  invoice_number: null,
  created_at: '2026-01-01T00:00:00Z',
  customer_id: 'c1',
  customer_name: 'Fanta Keita',
  customer_loyalty_points: null,
  pricing_mode: 'retail',
  discount_amount: '0.00',
  total_amount: '15000.00',
  paid_amount: '0.00',
  balance_due: '15000.00',
  stock_mode: 'immediate',
  fully_delivered: true,
  has_returns: false,
  items: [],
  payments: [],
  ...over,
});

const note = (id: string, balance: string) => ({ id, balance }) as CreditNote;

describe('amounts the payment form fills in', () => {
  it.each([
    // [note balance, due, amount]: whole francs, never "15000.00"
    ['6000.00', '15000.00', '6000'],
    ['20000.00', '15000.00', '15000'],
    ['2375.50', '9000.00', '2375.50'],
  ])('a note of %s on %s due pays %s', (balance, due, amount) => {
    expect(noteAmount(note('n', balance), { balance_due: due })).toBe(amount);
  });

  it.each([
    ['', '15000'],
    ['0', '15000'],
    ['abc', '15000'],
    ['9000', '9000'],
  ])('typed %j becomes %j for a method other than cash', (typed, amount) => {
    expect(amountForMethod(typed, { balance_due: '15000.00' })).toBe(amount);
  });
});

describe('the payment form', () => {
  function setUp(notes: Record<string, CreditNote[]>, start: Sale = sale()) {
    let current: Sale | null = start;
    const asked: string[] = [];
    const fetchNotes = async (customer: string) => {
      asked.push(customer);
      return notes[customer] ?? [];
    };
    const hook = renderHook(({ s }) => usePaymentForm(s, () => current, fetchNotes), { initialProps: { s: start as Sale | null } });
    return {
      ...hook,
      asked,
      show: (next: Sale | null) => {
        current = next;
        hook.rerender({ s: next });
      },
    };
  }

  it('fills the due for a card, keeps cash as typed, and a note its own amount', async () => {
    const { result } = setUp({ c1: [note('n1', '6000.00'), note('n2', '40000.00')] });
    await waitFor(() => expect(result.current.creditNotes).toHaveLength(2));
    act(() => result.current.chooseMethod('card'));
    expect(result.current.amount).toBe('15000');
    act(() => result.current.setAmount('20000'));
    act(() => result.current.chooseMethod('cash'));
    expect(result.current.amount).toBe('20000');
    act(() => result.current.chooseMethod('credit_note'));
    expect([result.current.creditNoteId, result.current.amount]).toEqual(['n1', '6000']);
    act(() => result.current.chooseCreditNote('n2'));
    expect([result.current.creditNoteId, result.current.amount]).toEqual(['n2', '15000']);
    expect(result.current.ask()).toEqual({ method: 'credit_note', typed: '15000', creditNoteId: 'n2' });
  });

  it('drops a spent note, and goes back to cash when the customer and their notes go', async () => {
    const { result, show, asked } = setUp({ c1: [note('n1', '6000.00')] });
    await waitFor(() => expect(result.current.creditNotes).toHaveLength(1));
    act(() => result.current.chooseMethod('credit_note'));
    act(() => result.current.recorded(result.current.ask()));
    expect(result.current.creditNotes).toEqual([]);
    expect(result.current.amount).toBe('');
    await waitFor(() => expect(result.current.method).toBe('cash'));

    show(sale({ id: '8', customer_id: null }));
    expect(asked).toEqual(['c1']);
    expect(result.current.creditNotes).toEqual([]);
  });
});
