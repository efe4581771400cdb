import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { moneyText } from '../core/money';
import {
  buildIntroducer,
  documentTotals,
  introducerDraftOf,
  linesToSend,
  payLink,
  rateText,
  type DiscountType,
  type InvoicingDocument,
} from './invoicing';

interface TotalsCase {
  name: string;
  lines: [string, string][];
  discount: [DiscountType, string] | null;
  vat_rate: string | null;
  expected: { discount: string; net: string; vat: string; total: string };
}
const totals = JSON.parse(
  readFileSync(join(import.meta.dirname, '../../server/tests/data/document_totals.json'), 'utf8'),
) as { cases: TotalsCase[] };

describe('documentTotals', () => {
  // The same table as the server's rule test: one rule on both sides.
  it.each(totals.cases)('$name', ({ lines, discount, vat_rate, expected }) => {
    const t = documentTotals(
      lines.map(([quantity, unit_price]) => ({ quantity, unit_price })),
      discount?.[0] ?? 'percent',
      discount?.[1] ?? '',
      vat_rate,
    );
    expect([t.discount, t.net, t.vat, t.total].map(moneyText)).toEqual([expected.discount, expected.net, expected.vat, expected.total]);
  });

  it('counts empty texts as 0', () => {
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

describe("a document's introducer", () => {
  const doc = (fields: Partial<InvoicingDocument>) =>
    ({
      introducer_employee_id: null,
      introducer_third_party_id: null,
      commission_fixed: null,
      commission_rate_pct: null,
      ...fields,
    }) as InvoicingDocument;
  it.each([
    ['an employee on a rate', doc({ introducer_employee_id: '3', commission_rate_pct: '7.50' }), { kind: 'employee', id: '3', mode: 'pct', value: '7.5' }],
    ['a third party on an amount', doc({ introducer_third_party_id: '9', commission_fixed: '5000.00' }), { kind: 'third_party', id: '9', mode: 'fixed', value: '5000' }],
    ['nobody', doc({}), { kind: 'none', id: '', mode: 'pct', value: '' }],
  ])('reopens %s as it was saved', (_name, d, draft) => {
    expect(introducerDraftOf(d)).toEqual(draft);
  });

  it('sends nothing without a person, and the chosen commission only', () => {
    expect(buildIntroducer({ kind: 'employee', id: '', mode: 'pct', value: '5' })).toBeNull();
    expect(buildIntroducer({ kind: 'third_party', id: '9', mode: 'fixed', value: '5000' })).toEqual({
      third_party_id: '9',
      employee_id: null,
      rate_pct: null,
      fixed_amount: '5000',
    });
  });
});
