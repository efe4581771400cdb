import { describe, expect, it } from 'vitest';
import { B2B_ONLY, SALE_KINDS, customerLabel, kindTarget, unavailableReason, type ChooserCustomer } from './kinds';

const retail: ChooserCustomer = { id: '7', code: null, full_name: 'Aïssatou Bah', phone: '620000001', customer_type: 'retail' };
const pro: ChooserCustomer = { id: '9', code: 'CL-09', full_name: 'Quincaillerie Kaloum', phone: '', customer_type: 'b2b' };

describe('sale kinds', () => {
  it('leads each kind where it belongs, for a walk-in, a retail and a professional customer', () => {
    const cases: [ChooserCustomer | null, Record<string, string>][] = [
      [null, { pos: '/pos', invoice: '/invoicing?new=1', order: '/distribution/orders/new' }],
      [retail, { pos: '/pos', invoice: '/invoicing?new=1&customer=7', order: '/distribution/orders/new?customer=7' }],
      [pro, { pos: '/pos', invoice: '/invoicing?new=1&customer=9', order: '/distribution/orders/new?customer=9' }],
    ];
    for (const [customer, targets] of cases)
      expect(Object.fromEntries(SALE_KINDS.map((k) => [k.key, kindTarget(k.key, customer)])), customer?.full_name ?? 'passage').toEqual(targets);
  });

  it('keeps the order to deliver for professional customers or a walk-in', () => {
    expect(SALE_KINDS.map((k) => unavailableReason(k.key, retail))).toEqual([null, null, B2B_ONLY]);
    expect(SALE_KINDS.map((k) => unavailableReason(k.key, pro))).toEqual([null, null, null]);
    expect(SALE_KINDS.map((k) => unavailableReason(k.key, null))).toEqual([null, null, null]);
  });

  it('labels a customer by code and name, or name alone', () => {
    expect(customerLabel(pro)).toBe('CL-09 · Quincaillerie Kaloum');
    expect(customerLabel(retail)).toBe('Aïssatou Bah');
  });
});
