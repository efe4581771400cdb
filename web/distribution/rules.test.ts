import { describe, expect, it } from 'vitest';
import type { Packaging } from '../catalogue';
import { quantityText } from '../core/quantity';
import type { DeliverableSale, OrderInvoice, SalesOrder, SalesOrderItem } from './records';
import {
  availabilityOf,
  closeBody,
  defaultUnitPrice,
  deliveryBody,
  deliveryCandidates,
  deliveryPrefill,
  discountBody,
  invoicesCardShown,
  matchesOrderFilter,
  missingRecipientText,
  orderFilterCounts,
  packagingEquivalent,
  packagingLabel,
  paymentBody,
  previewAmounts,
  previewRequest,
  priceHelp,
  priceText,
  refundBody,
  repaymentBody,
  transferLines,
  typedDeliveryQuantity,
  type OrderFilter,
  type OrderLineForm,
  type VariantOption,
} from './rules';

const carton = { packaging_name: 'Carton', packaging_factor: 12, base_unit: 'pièce' };

describe('packaging texts of a line', () => {
  it.each([
    ['a carton of 12', carton, 'Carton (12 pièce)'],
    ['a factor sent as text, with decimals', { ...carton, packaging_factor: '2.5000' }, 'Carton (2.5 pièce)'],
    ['no base unit', { ...carton, base_unit: null }, 'Carton (12)'],
    ['a factor of 1', { ...carton, packaging_factor: 1 }, 'Carton'],
    ['no packaging', { ...carton, packaging_name: null }, ''],
  ])('label: %s', (_what, line, text) => {
    expect(packagingLabel(line)).toBe(text);
  });

  it.each([
    [30, carton, '= 2.5 cartons'],
    [12, carton, '= 1 carton'],
    [1, carton, '= 0.083 carton'],
    ['24', carton, '= 2 cartons'],
    [0, carton, ''],
    [-12, carton, ''],
    [12, { ...carton, packaging_factor: 1 }, ''],
    [12, { ...carton, packaging_name: null }, ''],
  ])('equivalent of %s', (quantity, line, text) => {
    expect(packagingEquivalent(quantity, line)).toBe(text);
  });
});

function item(remaining: number | string, available: number | string | null, more: Partial<SalesOrderItem> = {}): SalesOrderItem {
  return {
    id: 'i1',
    label: 'Eau',
    quantity: 10,
    delivered_qty: 0,
    remaining_qty: remaining,
    available_qty: available,
    unit_price: '1000.00',
    line_total: '10000.00',
    packaging_name: null,
    packaging_factor: 1,
    base_unit: 'bouteille',
    ...more,
  };
}

describe('availability of a line', () => {
  it.each([
    ['nothing remains', 0, 0, false, 100, 'success'],
    ['no stock figure counts as none', 4, null, false, 0, 'danger'],
    ['more stock than needed is 100', 4, 50, false, 100, 'success'],
    ['a half rounds up', 8, 1, false, 13, 'danger'],
    ['half the remainder', 4, 2, false, 50, 'warning'],
    ['just under half', 200, 99, false, 50, 'warning'],
    ['figures as texts', '3', '1', false, 33, 'danger'],
    ['a negative stock', 4, -2, false, -50, 'danger'],
    ['a delivered order is green whatever the stock', 4, 1, true, 25, 'success'],
  ])('%s', (_what, remaining, available, delivered, percent, tone) => {
    expect(availabilityOf(item(remaining, available), delivered)).toMatchObject({ percent, tone });
  });
});

describe('delivery quantities', () => {
  it('prefills the remainder, or the stock where it covers less, a negative figure included', () => {
    const items = [item(5, 9, { id: 'a' }), item(5, 2.5, { id: 'b' }), item(5, null, { id: 'c' }), item(5, -3, { id: 'd' })];
    const prefill = deliveryPrefill(items);
    expect(Object.fromEntries(Object.entries(prefill).map(([k, q]) => [k, quantityText(q)]))).toEqual({ a: '5', b: '2.5', c: '0', d: '-3' });
    // The submission keeps only quantities above 0.
    expect(deliveryBody(items, prefill, '')).toEqual({ lines: [{ item_id: 'a', qty: 5 }, { item_id: 'b', qty: 2.5 }] });
    expect(deliveryBody(items, prefill, '7')?.employee_id).toBe('7');
    expect(deliveryBody(items, { a: 0n, b: -1000n }, '7')).toBeNull();
  });

  it.each([
    ['5.0004', '5'],
    ['2.5', '2.5'],
    ['12', '6'],
    ['-1', '0'],
    ['', '0'],
    ['abc', '0'],
  ])('typing %j stores %s (remainder 6)', (typed, stored) => {
    expect(quantityText(typedDeliveryQuantity(typed, item(6, 6)))).toBe(stored);
  });
});

function order(status: SalesOrder['status'], tracking: Partial<NonNullable<SalesOrder['tracking']>> | null): SalesOrder {
  return {
    id: status,
    reference: null,
    status,
    customer_id: '1',
    store_id: '1',
    total_amount: '1000.00',
    on_credit: false,
    due_date: null,
    invoice_number: null,
    has_legacy_invoice: false,
    has_uninvoiced_deliveries: false,
    tracking:
      tracking === null
        ? null
        : { paid: '0.00', to_pay: '0.00', pay_state: 'unpaid', delivered_pct: 0, left_to_deliver: '0.00', prepaid_pending: false, age_days: 0, ...tracking },
  };
}

describe('order filters', () => {
  const cases: [string, SalesOrder, OrderFilter[]][] = [
    ['a quote owing money', order('quote', { to_pay: '1000.00', left_to_deliver: '1000.00' }), ['all']],
    ['a confirmed order to deliver and to pay', order('confirmed', { to_pay: '1000.00', left_to_deliver: '1000.00' }), ['all', 'to_deliver', 'to_pay']],
    ['a partial delivery, paid, goods waiting', order('partially_delivered', { left_to_deliver: '250.50', prepaid_pending: true }), ['all', 'to_deliver', 'prepaid']],
    ['a cancelled order with figures', order('cancelled', { to_pay: '1000.00', left_to_deliver: '1000.00', prepaid_pending: true }), ['all']],
    ['a delivered order still owing', order('delivered', { to_pay: '0.01' }), ['all', 'to_pay']],
    ['an order without tracking', order('confirmed', null), ['all']],
  ];

  it.each(cases)('%s', (_what, o, kept) => {
    const all: OrderFilter[] = ['all', 'to_deliver', 'prepaid', 'to_pay'];
    expect(all.filter((f) => matchesOrderFilter(o, f))).toEqual(kept);
  });

  it('counts each filter over the whole list', () => {
    expect(orderFilterCounts(cases.map((c) => c[1]))).toEqual({ all: 6, to_deliver: 2, prepaid: 1, to_pay: 2 });
  });
});

describe('creation: default prices and the preview', () => {
  const pack = (id: string, factor: string, display_price: string | null): Packaging => ({
    id,
    name: id === 'p6' ? 'Pack de 6' : 'Carton',
    unit_label: 'pack',
    factor,
    is_base: false,
    barcode: null,
    display_price,
    floor_price: null,
    cost_price: null,
  });
  const option = (wholesale: string | null, retail: string): VariantOption => ({
    id: 'v',
    label: 'EAU-15 · Eau — Standard',
    unit: 'bouteille',
    packagings: [pack('p6', '6', null), pack('c12', '12', '11000')],
    displayPrice: retail,
    wholesalePrice: wholesale,
  });

  it.each([
    ['the wholesale price of one unit', option('950', '1000'), undefined, '950.00'],
    ['the retail price without a wholesale one', option(null, '1000'), undefined, '1000.00'],
    ['six units for a pack of 6, ungrouped', option('12345.50', '13000'), pack('p6', '6', null), '74073.00'],
    ['a packaging priced on its own, whatever its factor', option('950', '1000'), pack('c12', '12', '11000'), '11000.00'],
    ['a factor with decimals', option(null, '1000'), pack('p6', '2.5', null), '2500.00'],
  ])('%s', (_what, o, p, text) => {
    expect(priceText(defaultUnitPrice(o, p))).toBe(text);
  });

  it('says which price is kept', () => {
    const o = option('950', '1000');
    const line: OrderLineForm = { variant_id: 'v', quantity: '12', packaging_id: 'p6', unit_price: '' };
    expect(priceHelp(o, line)).toBe('Prix retenu par défaut (Pack de 6) : 5700.00 GNF.');
    expect(priceHelp(o, { ...line, unit_price: '5000' })).toBe('Prix personnalisé du Pack de 6.');
    expect(priceHelp(o, { ...line, packaging_id: null, unit_price: '5000' })).toBe('Prix personnalisé.');
    expect(defaultUnitPrice(undefined, undefined)).toBeNull();
  });

  it('prices the lines with a variant and a quantity, and shows amounts by their place in the last preview', () => {
    const lines: OrderLineForm[] = [
      { variant_id: 'a', quantity: '2', packaging_id: null, unit_price: '' },
      { variant_id: '', quantity: '5', packaging_id: null, unit_price: '' },
      { variant_id: 'b', quantity: '0', packaging_id: null, unit_price: '' },
      { variant_id: 'c', quantity: '1,5', packaging_id: 'p6', unit_price: '900' },
    ];
    const ask = previewRequest(lines);
    expect(ask).toEqual({
      lines: [
        { variant_id: 'a', quantity: 2 },
        { variant_id: 'c', quantity: 1.5, packaging_id: 'p6', unit_price: '900' },
      ],
      positions: [0, 3],
    });
    const preview = { reply: { subtotal: '', discount_amount: '', total_amount: '', vat_amount: '', total_with_vat: '', lines: [{ line_total: '20.00' }, { line_total: '225.00' }] }, positions: ask.positions };
    expect(previewAmounts(preview, 4)).toEqual(['20.00', null, null, '225.00']);
    // With the first line deleted the form's places shift: the old preview is read at the new
    // places until the next one answers.
    const after = previewRequest(lines.slice(1));
    expect(after.positions).toEqual([2]);
    expect(previewAmounts(preview, 3)).toEqual(['20.00', null, null]);
    expect(previewAmounts(null, 2)).toEqual([null, null]);
  });

  it.each([
    ['percent', '10', { type: 'percent', value: '10' }],
    ['amount', ' 2500.5 ', { type: 'amount', value: '2500.5' }],
    ['percent', '0', undefined],
    ['amount', '', undefined],
  ] as const)('a discount of %s %j', (type, value, body) => {
    expect(discountBody(type, value)).toEqual(body);
  });
});

describe('the invoices card', () => {
  const invoice = { id: '1' } as OrderInvoice;
  const base = { ...order('confirmed', null), deliveries: [] };
  it.each([
    ['a quote with nothing', { ...base, status: 'quote' }, [], false],
    ['a confirmed order, nothing delivered: the whole-order invoice', base, [], true],
    ['a confirmed order with a delivery note', { ...base, deliveries: [{ id: 'd' } as never] }, [], false],
    ['notes not invoiced', { ...base, status: 'partially_delivered', has_uninvoiced_deliveries: true }, [], true],
    ['an invoice of the former scheme', { ...base, status: 'delivered', has_legacy_invoice: true }, [], true],
    ['invoices listed', { ...base, status: 'delivered' }, [invoice], true],
  ])('%s', (_what, o, invoices, shown) => {
    expect(invoicesCardShown(o as SalesOrder, invoices)).toBe(shown);
  });
});

describe('money bodies', () => {
  const form = { suggested: '5000', amount: '5000', account_id: '3', note: '' };
  it.each([
    ['a credit refund never names an account', { ...form, mode: 'credit' as const }, { amount: '5000', mode: 'credit', note: null, account_id: null }],
    ['a cash refund from an account', { ...form, mode: 'cash' as const, note: ' trop versé ' }, { amount: '5000', mode: 'cash', note: 'trop versé', account_id: '3' }],
    ['a cash refund without a trace', { ...form, mode: 'cash' as const, account_id: '' }, { amount: '5000', mode: 'cash', note: null, account_id: null }],
  ])('%s', (_what, f, body) => {
    expect(refundBody(f, 'k')).toEqual({ ...body, idempotency_key: 'k' });
  });

  it('leaves an empty note out of a payment and a repayment, and allocates the whole repayment to the order', () => {
    expect(paymentBody({ amount: '1000', account_id: '', note: '  ' }, 'k1')).toEqual({ amount: '1000', account_id: null, idempotency_key: 'k1' });
    expect(repaymentBody({ amount: '900000', account_id: '2', note: 'Versement' }, '8', 'k2')).toEqual({
      amount: '900000',
      account_id: '2',
      note: 'Versement',
      allocations: [{ sales_order_id: '8', amount: '900000' }],
      idempotency_key: 'k2',
    });
  });
});

describe('tournée bodies', () => {
  const tournee = {
    lines: [
      { variant_id: 'a', book_remaining: 4 },
      { variant_id: 'b', book_remaining: '2.5' },
    ],
  } as never;
  it('returns every line, "0" where nothing was typed, and leaves an empty note out', () => {
    expect(closeBody(tournee, {}, ' ')).toEqual({ returns: [{ variant_id: 'a', quantity_returned: '0' }, { variant_id: 'b', quantity_returned: '0' }] });
    expect(closeBody(tournee, { b: '2' }, '1 cassé')).toEqual({
      returns: [{ variant_id: 'a', quantity_returned: '0' }, { variant_id: 'b', quantity_returned: '2' }],
      note: '1 cassé',
    });
  });
  it('transfers only what is above 0', () => {
    expect(transferLines(tournee, {})).toEqual([]);
    expect(transferLines(tournee, { a: '0', b: '1.25' })).toEqual([{ variant_id: 'b', quantity: 1.25 }]);
  });
});

describe('home deliveries', () => {
  const sale = (id: string, status: string, channel: string, remaining: number[]): DeliverableSale => ({
    id,
    status,
    channel,
    customer_id: null,
    store_id: '1',
    total_amount: '1000.00',
    invoice_number: null,
    receipt_number: null,
    items: remaining.map((r, i) => ({ id: id + '-' + i, label: 'x', remaining_qty: r })),
  });

  it('merges web orders and paid sales by id, the paid sale winning, and keeps those with something to deliver', () => {
    const online = [sale('1', 'awaiting_payment', 'online', [1]), sale('2', 'cancelled', 'online', [2]), sale('3', 'awaiting_payment', 'online', [0])];
    const paid = [sale('1', 'paid', 'online', [1, 0]), sale('4', 'paid', 'pos_cashier', [0, 0]), sale('5', 'paid', 'pos_cashier', [0, 0.5])];
    const kept = deliveryCandidates(online, paid);
    expect(kept.map((s) => [s.id, s.status])).toEqual([
      ['1', 'paid'],
      ['5', 'paid'],
    ]);
  });

  it.each([
    [{ sale_id: '', name: '', phone: '', address: '' }, 'Renseignez la vente, le destinataire, le téléphone, l’adresse.'],
    [{ sale_id: '4', name: ' ', phone: '622', address: '' }, 'Renseignez le destinataire, l’adresse.'],
    [{ sale_id: '4', name: 'Aïssatou', phone: '622', address: 'Kaloum' }, null],
  ])('missing fields of %j', (fields, text) => {
    expect(missingRecipientText(fields)).toBe(text);
  });
});
