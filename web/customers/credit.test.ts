import { describe, expect, it } from 'vitest';
import { moneyText } from '../core/money';
import {
  allocatedSum,
  allocationsOf,
  amountAfterTicks,
  amountBelowAllocated,
  canAdjust,
  depositBody,
  entryBadge,
  heldCredit,
  matchDocument,
  payableDocuments,
  preTicked,
  repaymentBody,
  shownAmount,
  tick,
  tickAll,
  unallocated,
  withdrawalBody,
  EMPTY_REPAYMENT,
  type Ticks,
} from './credit';
import type { CustomerLedgerEntry, SettlementDocument } from './records';

function doc(key: string, outstanding: string, more: Partial<SettlementDocument> = {}): SettlementDocument {
  const [kind, id] = key.split(':');
  return {
    key,
    number: 'F-' + id,
    issued_at: '2026-01-01T00:00:00Z',
    due_date: null,
    outstanding,
    sale_id: kind === 'sale' ? id : null,
    sales_order_id: kind === 'order' ? id : null,
    sales_order_invoice_id: kind === 'oinv' ? id : null,
    ...more,
  };
}

function entry(entry_type: string, balance_after: string, more: Partial<CustomerLedgerEntry> = {}): CustomerLedgerEntry {
  return {
    id: entry_type + balance_after,
    created_at: '2026-01-01T00:00:00Z',
    entry_type,
    note: null,
    amount: '1000.00',
    balance_after,
    sale_id: null,
    sales_order_id: null,
    sales_order_invoice_id: null,
    ...more,
  };
}

describe('payable documents', () => {
  it('keeps what is still due, not "other", oldest first by text with a missing date first', () => {
    const list = [
      doc('sale:3', '500.00', { issued_at: '2026-03-01T00:00:00Z' }),
      doc('other:9', '100.00', { issued_at: null }),
      doc('sale:4', '0.00'),
      doc('oinv:2', '300.00', { issued_at: '2026-02-01T00:00:00Z' }),
      doc('order:7', 'abc'),
      doc('sale:1', '200.00', { issued_at: null }),
    ];
    expect(payableDocuments(list).map((d) => d.key)).toEqual(['sale:1', 'oinv:2', 'sale:3']);
  });
});

describe('allocations', () => {
  const a = doc('sale:1', '100000.00');
  const b = doc('oinv:2', '50000.00');

  it.each<[string, string, Ticks, boolean, string]>([
    // name, amount typed, ticks, red line, pool
    ['both ticked, amount follows', '150000', [['sale:1', '100000'], ['oinv:2', '50000']], false, '0.00'],
    ['amount below the ticks', '120000', [['sale:1', '100000'], ['oinv:2', '50000']], true, '0.00'],
    ['amount above the ticks', '200000', [['sale:1', '100000'], ['oinv:2', '50000']], false, '50000.00'],
    ['emptied document field counts 0', '50000', [['sale:1', ''], ['oinv:2', '50000']], false, '0.00'],
    ['empty amount with ticks', '', [['sale:1', '100000']], true, '0.00'],
    ['nothing ticked', '5000', [], false, '5000.00'],
  ])('%s', (_name, amount, ticks, red, pool) => {
    expect(amountBelowAllocated(amount, ticks)).toBe(red);
    expect(moneyText(unallocated(amount, ticks))).toBe(pool);
  });

  it('ticks keep their order, the amount field follows the sum as a plain number', () => {
    let ticks = tick([], b, true);
    ticks = tick(ticks, a, true);
    expect(ticks).toEqual([
      ['oinv:2', '50000'],
      ['sale:1', '100000'],
    ]);
    expect(amountAfterTicks(ticks)).toBe('150000');
    expect(moneyText(allocatedSum([...ticks, ['sale:9', 'x']]))).toBe('150000.00');
    expect(amountAfterTicks(tick(ticks, b, false).map(([k]) => [k, '']))).toBe('');
    expect(tickAll([a, b])).toEqual([
      ['sale:1', '100000'],
      ['oinv:2', '50000'],
    ]);
  });

  it('builds the body from the ticks in order, leaving out those at 0, keys split at the first colon', () => {
    const ticks: Ticks = [
      ['oinv:2', '30000'],
      ['sale:1', '0'],
      ['order:5', '1000.5'],
      ['sale:7', ''],
    ];
    expect(allocationsOf(ticks)).toEqual([
      { sale_id: null, sales_order_id: null, sales_order_invoice_id: '2', amount: '30000' },
      { sale_id: null, sales_order_id: '5', sales_order_invoice_id: null, amount: '1000.5' },
    ]);
    expect(repaymentBody({ ...EMPTY_REPAYMENT, amount: '5000' }, [])).toEqual({
      amount: '5000',
      account_id: null,
      project_id: null,
      allocations: [],
    });
    expect(repaymentBody({ amount: '5000', note: 'Alpha', accountId: '3', projectId: '8' }, [])).toEqual({
      amount: '5000',
      note: 'Alpha',
      account_id: '3',
      method: 'cash',
      project_id: '8',
      allocations: [],
    });
  });

  it('pre-ticks only a payable document named by the address, at its full amount', () => {
    expect(preTicked([a, b], 'oinv:2')).toEqual([['oinv:2', '50000']]);
    expect(preTicked([a, b], 'sale:99')).toEqual([]);
  });
});

describe('the ledger', () => {
  it.each<[string, CustomerLedgerEntry[], number, string, boolean, boolean]>([
    ['adjustment that raised', [entry('adjustment', '150000.00'), entry('charge', '100000.00')], 0, '50000.00', false, true],
    ['adjustment that lowered', [entry('adjustment', '80000.00'), entry('charge', '100000.00')], 0, '-20000.00', false, false],
    ['oldest adjustment', [entry('charge', '1.00'), entry('adjustment', '70000.00')], 1, '70000.00', false, true],
    ['withdrawal', [entry('withdrawal', '-5000.00', { amount: '20000.00' })], 0, '20000.00', true, false],
    ['refund', [entry('refund', '0.00', { amount: '700.00' })], 0, '700.00', true, false],
    ['repayment', [entry('repayment', '0.00', { amount: '900.00' })], 0, '900.00', false, false],
  ])('%s', (_name, entries, index, value, out, plus) => {
    expect(shownAmount(entries, index)).toEqual({ value, out, plus });
  });

  it('labels known types and shows others raw in grey', () => {
    expect(entryBadge('deposit')).toEqual({ label: 'Acompte versé', className: 'badge bg-info-subtle text-info' });
    expect(entryBadge('bonus')).toEqual({ label: 'bonus', className: 'badge bg-secondary-subtle text-secondary' });
    expect(entryBadge('constructor').label).toBe('constructor');
  });

  it('matches a charge to its document, never null against null', () => {
    const docs = [
      doc('order:5', '0.00'),
      { ...doc('oinv:2', '0.00'), sales_order_id: '5' },
      doc('sale:1', '300.00'),
    ];
    const cases: [Partial<CustomerLedgerEntry>, string | undefined][] = [
      [{ sales_order_invoice_id: '2', sales_order_id: '5' }, 'oinv:2'],
      [{ sales_order_id: '5' }, 'order:5'],
      [{ sale_id: '1' }, 'sale:1'],
      // Both named: the first of the list that matches either.
      [{ sale_id: '1', sales_order_id: '5' }, 'order:5'],
      [{ sale_id: '1', sales_order_id: '7' }, 'sale:1'],
      [{ sales_order_invoice_id: '9' }, undefined],
      [{}, undefined],
    ];
    for (const [more, key] of cases) expect(matchDocument(entry('charge', '0', more), docs)?.key).toBe(key);
  });
});

describe('deposits, withdrawals, adjustments', () => {
  it('shows the credit held, never below 0', () => {
    expect(moneyText(heldCredit('-25000.00'))).toBe('25000.00');
    expect(moneyText(heldCredit('3000.00'))).toBe('0.00');
  });

  it('sends a deposit with its sub-account and a withdrawal without', () => {
    const f = { operation: 'withdrawal' as const, amount: '1000', accountId: '', projectId: '4' };
    expect(depositBody(f)).toEqual({ amount: '1000', account_id: null, method: 'cash', project_id: '4' });
    expect(withdrawalBody(f)).toEqual({ amount: '1000', account_id: null, method: 'cash' });
  });

  it.each([
    ['0', 'Motif', false],
    ['-0', 'Motif', false],
    ['', 'Motif', false],
    ['100', '   ', false],
    ['-15000', ' Reprise ', true],
  ])('adjustment %s / "%s" → %s', (delta, note, ok) => {
    expect(canAdjust({ delta, note })).toBe(ok);
  });
});
