import { beforeEach, describe, expect, it } from 'vitest';
import { handoverText, remainingOf } from './HandoverModal';
import {
  amountToRecord,
  fieldAmount,
  OVERPAYMENT_TEXT,
  overpaymentRefusal,
  applyHeld,
  changeAfterPayment,
  changeFor,
  HELD_PAYMENTS_PREFIX,
  makeIdempotencyKey,
  quickCashAmounts,
  readHeldPayments,
  writeHeldPayments,
  type HeldPayment,
} from './payments';
import type { Sale } from './records';

const sale = (over: Partial<Sale> = {}): Sale => ({
  id: '7',
  store_id: '1',
  status: 'draft',
  channel: 'pos_cashier',
  receipt_number: null,
  invoice_number: null,
  created_at: '2026-01-01T00:00:00Z',
  customer_id: null,
  customer_name: null,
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

const held = (method: HeldPayment['method'], amount: string, key: string): HeldPayment => ({
  method,
  amount,
  idempotency_key: key,
});

describe('amounts of a payment', () => {
  it.each([
    // [method, typed, due, sent, refusal]: only cash may exceed what is due
    ['cash', '20000', '15000.00', '20000', null],
    ['orange_money', '20000', '15000.00', '20000', OVERPAYMENT_TEXT],
    ['card', '999999', '2375.00', '999999', OVERPAYMENT_TEXT],
    ['card', '2375', '2375.00', '2375', null],
    ['card', '9000.50', '15000.00', '9000.50', null],
    ['credit', '15000', '15000.00', '15000', null],
    // nothing due: the server says why it refuses
    ['mtn_momo', '5000', '0.00', '5000', null],
    ['cash', '0', '15000.00', null, null],
    ['cash', '', '15000.00', null, null],
    ['card', '12abc', '15000.00', null, null],
  ] as const)('%s typed %j on %s records %j, refused with %j', (method, typed, due, sent, refusal) => {
    expect(amountToRecord(typed)).toBe(sent);
    expect(overpaymentRefusal(method, typed, due)).toBe(refusal);
  });

  it.each([
    ['2375.00', '2375'],
    ['2375.50', '2375.50'],
    ['100', '100'],
    ['0.00', '0'],
  ])('the wire amount %s goes into a field as %s', (wire, field) => {
    expect(fieldAmount(wire)).toBe(field);
  });

  it.each([
    ['20000', '15000.00', 500000n],
    ['15000', '15000.00', 0n],
    ['1000', '15000.00', 0n],
    ['', '15000.00', 0n],
  ])('change on %j against %s is %d hundredths', (typed, due, change) => {
    expect(changeFor(typed, due)).toBe(change);
  });

  it('change after payment is what was paid above the total', () => {
    expect(changeAfterPayment({ paid_amount: '20000.00', total_amount: '15000.00' })).toBe(500000n);
    expect(changeAfterPayment({ paid_amount: '10000.00', total_amount: '15000.00' })).toBe(0n);
  });

  it.each([
    ['12000.00', [20000, 50000, 100000]],
    ['5000.00', [5000, 10000, 20000, 50000, 100000]],
    ['100000.00', [100000]],
    ['100000.01', []],
  ] as const)('quick cash amounts on %s', (due, amounts) => {
    expect(quickCashAmounts(due)).toEqual(amounts);
  });
});

describe('held payments', () => {
  it('mirror each payment on the sale, in order, without rounding through floats', () => {
    const mirrored = applyHeld(sale({ total_amount: '15000.10', balance_due: '15000.10' }), [
      held('cash', '5000.05', 'a'),
      held('orange_money', '10000.05', 'b'),
      held('cash', '100', 'c'),
    ]);
    expect(mirrored.paid_amount).toBe('15100.10');
    expect(mirrored.balance_due).toBe('0.00');
    expect(mirrored.status).toBe('awaiting_payment');
    expect(mirrored.payments.map((p) => [p.id, p.method, p.amount])).toEqual([
      ['local-a', 'cash', '5000.05'],
      ['local-b', 'orange_money', '10000.05'],
      ['local-c', 'cash', '100'],
    ]);
    expect(applyHeld(sale({ status: 'paid' }), [held('cash', '1', 'd')]).status).toBe('paid');
  });

  beforeEach(() => window.localStorage.clear());

  it('are kept per sale on the device and come back as they were', () => {
    const list = [held('cash', '5000', 'k1'), held('card', '10000.00', 'k2')];
    expect(writeHeldPayments('7', list)).toBe(true);
    writeHeldPayments('8', [held('mtn_momo', '1', 'k3')]);
    expect(readHeldPayments('7')).toEqual(list);
    expect(readHeldPayments('9')).toEqual([]);
    writeHeldPayments('7', []);
    expect(window.localStorage.getItem(HELD_PAYMENTS_PREFIX + '7')).toBeNull();
    expect(readHeldPayments('8')).toHaveLength(1);
  });

  it.each([
    ['not JSON', '{'],
    ['not a list', '{"method":"cash"}'],
    ['a credit note, never held', '[{"method":"credit_note","amount":"1","idempotency_key":"x"}]'],
    ['an amount that is not one', '[{"method":"cash","amount":"1e3","idempotency_key":"x"}]'],
    ['no key', '[{"method":"cash","amount":"100"}]'],
  ])('an entry that cannot be read is left out: %s', (_what, text) => {
    window.localStorage.setItem(HELD_PAYMENTS_PREFIX + '7', text);
    expect(readHeldPayments('7')).toEqual([]);
  });

  it('keys differ per click and keep the time and random digits in base 36', () => {
    expect(makeIdempotencyKey(1700000000000, 0.5)).toBe((1700000000000).toString(36) + '-i');
    expect(makeIdempotencyKey()).not.toBe(makeIdempotencyKey());
  });
});

describe('hand-over quantities', () => {
  it.each([
    ['7', 5000n, '5'],
    ['2.5', 5000n, '2.5'],
    ['2,5', 5000n, '2.5'],
    ['-1', 5000n, '0'],
    ['abc', 5000n, '0'],
    ['', 5000n, '0'],
  ])('typed %j with %d thousandths remaining keeps %j', (typed, remaining, kept) => {
    expect(handoverText(typed, remaining)).toBe(kept);
  });

  it('remaining counts an absent delivered quantity as none', () => {
    expect(remainingOf({ quantity: 3 })).toBe(3000n);
    expect(remainingOf({ quantity: 3, delivered_qty: 1.25 })).toBe(1750n);
    expect(remainingOf({ quantity: 3, delivered_qty: 4 })).toBe(0n);
  });
});
