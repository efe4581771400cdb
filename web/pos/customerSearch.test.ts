import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCustomerSearch, customerDetails } from './customerSearch';
import type { Customer } from './records';

const customer = (over: Partial<Customer> = {}): Customer => ({
  id: '1',
  code: null,
  full_name: 'Mariama Bah',
  phone: '620405060',
  customer_type: 'retail',
  discount_rate: '0',
  loyalty_points: 0,
  ...over,
});

describe('the customer search of the till', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setUp() {
    const asked: string[] = [];
    const replies = new Map<string, (found: Customer[]) => void>();
    const shown: string[][] = [];
    const search = createCustomerSearch(
      (text) => {
        asked.push(text);
        return new Promise((resolve) => replies.set(text, resolve));
      },
      (found) => shown.push(found.map((c) => c.full_name)),
    );
    return { search, asked, replies, shown };
  }

  it('asks nothing under two characters and once per pause of 300 ms', async () => {
    const s = setUp();
    s.search.type('M');
    await vi.advanceTimersByTimeAsync(1000);
    expect(s.asked).toEqual([]);
    expect(s.shown).toEqual([[]]);
    s.search.type('Ma');
    await vi.advanceTimersByTimeAsync(299);
    s.search.type('Mar');
    await vi.advanceTimersByTimeAsync(299);
    expect(s.asked).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.asked).toEqual(['Mar']);
  });

  it('shows only the reply to the latest text', async () => {
    const s = setUp();
    s.search.type('Ma');
    await vi.advanceTimersByTimeAsync(300);
    s.search.type('Mam');
    await vi.advanceTimersByTimeAsync(300);
    s.replies.get('Mam')?.([customer({ full_name: 'Mamadou' })]);
    s.replies.get('Ma')?.([customer()]);
    await vi.advanceTimersByTimeAsync(0);
    expect(s.shown).toEqual([['Mamadou']]);
    // Emptied below two characters, and a reply still on its way is dropped.
    s.search.type('Fa');
    await vi.advanceTimersByTimeAsync(300);
    s.search.type('F');
    s.replies.get('Fa')?.([customer({ full_name: 'Fatou' })]);
    await vi.advanceTimersByTimeAsync(0);
    expect(s.shown).toEqual([['Mamadou'], []]);
  });

  it.each([
    [customer(), { b2b: null, points: null }],
    [customer({ customer_type: 'b2b', discount_rate: '5', loyalty_points: 12 }), { b2b: 'B2B −5%', points: '12 pts' }],
    [customer({ customer_type: 'b2b', discount_rate: '0.00' }), { b2b: 'B2B', points: null }],
  ])('details of %j', (c, details) => {
    expect(customerDetails(c)).toEqual(details);
  });
});
