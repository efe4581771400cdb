import { describe, expect, it } from 'vitest';
import type { Product } from '../../catalogue';
import { moneyText } from '../../core/money';
import type { Sale, SaleItem } from '../records';
import {
  canRefund,
  cappedText,
  exchangeOptions,
  exchangeSummary,
  paidTotal,
  quantityLines,
  refundModesFor,
  returnableQty,
  rowActions,
} from './rules';

function item(id: string, quantity: number, unit: string, more: Partial<SaleItem> = {}): SaleItem {
  return {
    id,
    variant_id: 'v' + id,
    label: 'Article ' + id,
    quantity,
    packaging_id: null,
    unit_price: unit,
    unit_display_price: unit,
    line_total: unit,
    is_misc: false,
    remaining_qty: 0,
    ...more,
  };
}

function sale(more: Partial<Sale> = {}): Sale {
  return {
    id: 's1',
    store_id: '1',
    status: 'paid',
    channel: 'pos_cashier',
    receipt_number: 'T-1',
    invoice_number: null,
    created_at: '2026-12-15T10:00:00Z',
    customer_id: null,
    customer_name: null,
    customer_loyalty_points: null,
    pricing_mode: 'retail',
    discount_amount: '0.00',
    total_amount: '10000.00',
    paid_amount: '10000.00',
    balance_due: '0.00',
    stock_mode: 'at_checkout',
    fully_delivered: true,
    has_returns: false,
    items: [item('a', 4, '2500.00')],
    payments: [],
    ...more,
  };
}

describe('sales history rules', () => {
  it('adds only the paid sales, exactly, to the paid total', () => {
    const list = [
      sale({ total_amount: '0.10' }),
      sale({ total_amount: '0.20' }),
      sale({ status: 'refunded', total_amount: '5000.00' }),
      sale({ status: 'draft', total_amount: '700.00' }),
    ];
    expect(moneyText(paidTotal(list))).toBe('0.30');
  });

  it('offers each sale the actions of its state', () => {
    const cases: [string, Partial<Sale>, string[]][] = [
      ['a draft only goes back to the register', { status: 'draft', receipt_number: null }, ['resume']],
      ['a sale waiting for payment too', { status: 'awaiting_payment' }, ['resume']],
      ['a walk-in sale handed over', {}, ['receipt', 'invoice']],
      ['goods still to collect', { fully_delivered: false }, ['receipt', 'invoice', 'handover']],
      ['a customer may exchange', { customer_id: 'c1' }, ['receipt', 'invoice', 'exchange']],
      ['not once everything came back', { customer_id: 'c1', items: [item('a', 4, '2500.00', { returned_qty: 4 })] }, ['receipt', 'invoice']],
      ['a refunded sale offers nothing', { status: 'refunded' }, []],
      ['a cancelled one neither', { status: 'cancelled' }, []],
    ];
    for (const [name, more, actions] of cases) expect(rowActions(sale(more)), name).toEqual(actions);
  });

  it('refunds a paid sale until its returns credited the whole total', () => {
    const cases: [Partial<Sale>, boolean][] = [
      [{}, true],
      [{ returned_amount: '9999.99' }, true],
      [{ returned_amount: '10000.00' }, false],
      [{ status: 'refunded' }, false],
      [{ total_amount: '0.00', returned_amount: '0.00' }, true],
    ];
    for (const [more, offered] of cases) expect(canRefund(sale(more)), JSON.stringify(more)).toBe(offered);
  });

  it('offers a credit note or the account only for a sale with a customer', () => {
    expect(refundModesFor(sale())).toEqual(['cash']);
    expect(refundModesFor(sale({ customer_id: 'c1' }))).toEqual(['none', 'cash', 'account_credit']);
  });

  it('caps what a line gives back at what is left after earlier returns', () => {
    // In thousandths: 0.3 − 0.1 is 0.2 exactly, not 0.19999999999999998.
    expect(returnableQty(item('a', 4, '1', { returned_qty: 1.5 }))).toBe(2500n);
    expect(returnableQty(item('a', 0.3, '1', { returned_qty: 0.1 }))).toBe(200n);
    expect(returnableQty(item('a', 2, '1', { returned_qty: 3 }))).toBe(0n);
    const typed: [string, bigint, string][] = [
      ['5', 2500n, '2.5'],
      ['-1', 2000n, '0'],
      ['1.', 2000n, '1.'],
      ['', 2000n, ''],
      ['abc', 2000n, 'abc'],
      ['1.5', 2000n, '1.5'],
      ['2,5', 2000n, '2'],
    ];
    for (const [text, max, kept] of typed) expect(cappedText(text, max), text).toBe(kept);
  });

  it('sends only the lines with a quantity above 0, as typed', () => {
    const items = [item('a', 4, '1'), item('b', 2, '1'), item('c', 2, '1'), item('d', 2, '1'), item('e', 2, '1')];
    const lines = quantityLines(items, { a: ' 1.5 ', b: '0', c: '', d: 'deux' });
    expect(lines).toEqual([{ sale_item_id: 'a', quantity: '1.5' }]);
  });
});

describe('exchange', () => {
  const products = [
    {
      id: 'p1',
      name: 'Savon',
      variants: [
        { id: 'v1', name: 'Standard', display_price: '2500.00' },
        { id: 'v0', name: 'Échantillon', display_price: '0.00' },
      ],
    },
    { id: 'p2', name: 'Eau', variants: [{ id: 'v2', name: '1,5 L', display_price: '1000.00' }] },
  ] as unknown as Product[];
  const options = exchangeOptions(products);

  it('offers the variants that have a retail price', () => {
    expect(options).toEqual([
      { id: 'v1', label: 'Savon — Standard', price: '2500.00' },
      { id: 'v2', label: 'Eau — 1,5 L', price: '1000.00' },
    ]);
  });

  it('sums what comes back and what goes, and keeps the surplus on the credit note', () => {
    const items = [item('a', 4, '2500.00'), item('b', 3, '0.35')];
    const cases: [Record<string, string>, { variantId: string; quantity: string }[], string, string, string, boolean][] = [
      [{ a: '4' }, [{ variantId: 'v1', quantity: '2' }, { variantId: 'v2', quantity: '1' }], '10000.00', '6000.00', '0.00', true],
      [{ a: '1' }, [{ variantId: 'v2', quantity: '4' }], '2500.00', '4000.00', '1500.00', false],
      [{ b: '3' }, [{ variantId: 'v2', quantity: '0.001' }], '1.05', '1.00', '0.00', true],
      [{ a: '' }, [], '0.00', '0.00', '0.00', false],
    ];
    for (const [returned, news, back, taken, difference, surplus] of cases) {
      const s = exchangeSummary(items, returned, news.map((n) => ({ ...n, label: '' })), options);
      expect([moneyText(s.returned), moneyText(s.taken), moneyText(s.difference), s.surplus]).toEqual([back, taken, difference, surplus]);
    }
  });
});
