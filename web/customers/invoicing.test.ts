import { describe, expect, it } from 'vitest';
import { moneyText } from '../core/money';
import { documentTotals, linesToSend, payLink, rateText, type DiscountType, type InvoicingDocument } from './invoicing';

describe('documentTotals', () => {
  // The same cases as the server's rule test: one rule on both sides.
  const cases: [string, string[], DiscountType, string, string | null, string, string, string, string][] = [
    ['12.5 % of 1 001 rounds 125.125 down', ['1001'], 'percent', '12.5', null, '125.00', '876.00', '0.00', '876.00'],
    ['0.05 % of 1 000 rounds its half up', ['1000'], 'percent', '0.05', null, '1.00', '999.00', '0.00', '999.00'],
    ['a rate above 100 % stops at the base', ['600', '400'], 'percent', '150', null, '1000.00', '0.00', '0.00', '0.00'],
    ['an amount above the base stops at it', ['1000'], 'amount', '5000', null, '1000.00', '0.00', '0.00', '0.00'],
    ['an amount is not rounded', ['1000'], 'amount', '10.50', null, '10.50', '989.50', '0.00', '989.50'],
    ['a negative value counts as 0', ['1000'], 'amount', '-50', null, '0.00', '1000.00', '0.00', '1000.00'],
    ['VAT 18 % on the net', ['1000'], 'percent', '', '18', '0.00', '1000.00', '180.00', '1180.00'],
    ['VAT rounded half up to the hundredth', ['1000.03'], 'percent', '', '18', '0.00', '1000.03', '180.01', '1180.04'],
    ['VAT after the discount', ['2000'], 'percent', '10', '18.00', '200.00', '1800.00', '324.00', '2124.00'],
  ];
  it.each(cases)('%s', (_name, prices, type, value, vat, discount, net, tax, total) => {
    const t = documentTotals(
      prices.map((p) => ({ quantity: '1', unit_price: p })),
      type,
      value,
      vat,
    );
    expect([t.discount, t.net, t.vat, t.total].map(moneyText)).toEqual([discount, net, tax, total]);
  });

  it('counts quantities and empty texts exactly', () => {
    const t = documentTotals(
      [
        { quantity: '1.5', unit_price: '0.10' },
        { quantity: '', unit_price: '500' },
        { quantity: '3', unit_price: '' },
      ],
      'amount',
      '',
      null,
    );
    expect(moneyText(t.base)).toBe('0.15');
  });
});

describe('what is sent', () => {
  it('leaves out lines without article or free mark and quantities not above 0', () => {
    const sent = linesToSend([
      { variant_id: '7', is_misc: false, label: 'Eau', quantity: '2', unit_price: '' },
      { variant_id: null, is_misc: false, label: 'Perdue', quantity: '1', unit_price: '100' },
      { variant_id: '8', is_misc: false, label: 'Savon', quantity: '0', unit_price: '100' },
      { variant_id: null, is_misc: true, label: 'Transport', quantity: '1', unit_price: '5000', expense_amount: '' },
    ]);
    expect(sent).toEqual([
      { variant_id: '7', quantity: '2', unit_price: null },
      {
        label: 'Transport',
        quantity: '1',
        unit_price: '5000',
        expense_category_id: null,
        expense_amount: null,
        expense_account_id: null,
        expense_note: null,
      },
    ]);
  });

  it('sends the payer to the repayment, not the billed customer', () => {
    const doc = { id: '12', customer_id: '3', payer_customer_id: '9' } as InvoicingDocument;
    expect(payLink(doc)).toBe('/customers/9?pay=sale:12');
    expect(payLink({ ...doc, payer_customer_id: null })).toBe('/customers/3?pay=sale:12');
  });

  it('writes rates in their shortest form', () => {
    expect([rateText('18.00'), rateText('7.50'), rateText('12.25')]).toEqual(['18', '7.5', '12.25']);
  });
});
