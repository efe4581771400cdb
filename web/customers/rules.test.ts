import { describe, expect, it } from 'vitest';
import { amountInputText } from '../core/money';
import type { Customer } from './records';
import {
  EMPTY_NEW_CUSTOMER,
  EMPTY_NEW_PROJECT,
  balanceTone,
  bySegment,
  customerSearchText,
  customerUpdateBody,
  editFields,
  listRowsOf,
  listTitle,
  newCustomerBody,
  newProjectBody,
  projectOpening,
  recruiterHelp,
  segmentBadge,
  termsColumn,
  type CustomerEditFields,
} from './rules';

function customer(id: string, more: Partial<Customer> = {}): Customer {
  return {
    id,
    code: null,
    full_name: 'Client ' + id,
    contact_name: null,
    phone: '+22462000000' + id,
    email: null,
    address: null,
    customer_type: 'retail',
    discount_rate: '0',
    credit_limit: '0.00',
    credit_balance: '0.00',
    credit_available: '0.00',
    whatsapp_opt_in: false,
    is_active: true,
    recruited_by_employee_id: null,
    notes: null,
    loyalty_points: 0,
    ...more,
  };
}

describe('the list', () => {
  const rows = [customer('1'), customer('2', { customer_type: 'b2b' }), customer('3', { customer_type: 'b2b' })];

  it.each([
    [false, 'all', 'Clients (3)'],
    [false, 'retail', 'Clients (1)'],
    [true, 'b2b', 'Débiteurs (2)'],
    [true, 'all', 'Débiteurs (3)'],
  ] as const)('debtors %s, segment %s: %s', (debtors, segment, title) => {
    expect(listTitle(debtors, bySegment(rows, segment).length)).toBe(title);
  });

  it('keeps a segment the client does not know out of both named segments', () => {
    const odd = [...rows, customer('4', { customer_type: 'wholesale_vip' })];
    expect(bySegment(odd, 'all')).toHaveLength(4);
    expect(bySegment(odd, 'retail').map((c) => c.id)).toEqual(['1']);
    expect(bySegment(odd, 'b2b').map((c) => c.id)).toEqual(['2', '3']);
  });

  it.each([
    ['retail, even with a rate', { customer_type: 'retail', discount_rate: '10' }, null],
    ['b2b without a discount', { customer_type: 'b2b', discount_rate: '0' }, 'Grossiste'],
    ['b2b, "0.0"', { customer_type: 'b2b', discount_rate: '0.0' }, 'Grossiste'],
    ['b2b at 10 %', { customer_type: 'b2b', discount_rate: '10' }, 'Grossiste \u221210%'],
    ['b2b at 12.5 %, as received', { customer_type: 'b2b', discount_rate: '12.5' }, 'Grossiste \u221212.5%'],
  ] as const)('badge of %s', (_, record, badge) => {
    expect(segmentBadge(record)).toBe(badge);
  });

  it('searches the name, contact, phone and e-mail, and no "null" of a missing one', () => {
    expect(customerSearchText(customer('1', { contact_name: 'Ibrahima', email: 'A@b.gn' }))).toBe('client 1 ibrahima +224620000001 a@b.gn');
    expect(customerSearchText(customer('1'))).toBe('client 1  +224620000001 ');
  });

  it.each([
    [undefined, '—'],
    [0, '—'],
    [30, '30 j'],
  ])('terms %s show %s', (days, text) => {
    expect(termsColumn(days)).toBe(text);
  });

  it.each([
    ['1500.00', 'text-danger fw-semibold'],
    ['-200.00', 'text-success fw-semibold'],
    ['0.00', ''],
    ['0.004', ''],
  ])('balance %s is toned %j', (balance, tone) => {
    expect(balanceTone(balance)).toBe(tone);
  });
});

describe("the list's short form", () => {
  const shown = {
    id: '7',
    code: 'CL-00007',
    full_name: 'Boutique « Le Phare »',
    contact_name: null,
    phone: '+224 620',
    email: 'a@b.gn',
    customer_type: 'b2b',
    discount_rate: '12.5',
    credit_limit: '250000.50',
    credit_balance: '-1000.00',
    payment_terms_days: 30,
    is_active: false,
  };
  const names = Object.keys(shown);
  const values = Object.values(shown);

  it.each<[string, string[], unknown[]]>([
    ['in the order the client knows', names, values],
    ['in another order, with a field the client does not know', ['extra', ...names].reverse(), ['?', ...values].reverse()],
  ])('reads each field by its name: %s', (_what, fields, row) => {
    expect(listRowsOf({ fields, rows: [row, row] })).toEqual([shown, shown]);
  });

  it('takes whole records as they are, and refuses a short form that lacks a field', () => {
    const whole = [customer('1'), customer('2')];
    expect(listRowsOf(whole)).toBe(whole);
    expect(() => listRowsOf({ fields: names.filter((n) => n !== 'credit_balance'), rows: [] })).toThrow('credit_balance');
  });
});

describe('the creation body', () => {
  it.each([
    [
      'nothing optional typed',
      { full_name: 'Awa', phone: '+224620' },
      { full_name: 'Awa', phone: '+224620', credit_limit: '0', customer_type: 'retail', discount_rate: '0', payment_terms_days: 0 },
    ],
    [
      'texts as typed, blanks kept',
      { full_name: ' Awa ', phone: '620 ', email: 'awa@x.gn', address: 'Kaloum', credit_limit: '500000', payment_terms_days: '30' },
      {
        full_name: ' Awa ',
        phone: '620 ',
        email: 'awa@x.gn',
        address: 'Kaloum',
        credit_limit: '500000',
        customer_type: 'retail',
        discount_rate: '0',
        payment_terms_days: 30,
      },
    ],
    [
      'b2b with a contact and a rate',
      { full_name: 'Sika', phone: '621', customer_type: 'b2b', discount_rate: '12.5', contact_name: 'Moussa' },
      { full_name: 'Sika', phone: '621', contact_name: 'Moussa', credit_limit: '0', customer_type: 'b2b', discount_rate: '12.5', payment_terms_days: 0 },
    ],
    [
      'b2b typed then back to retail: the rate stays, the contact goes',
      { full_name: 'Sika', phone: '621', customer_type: 'retail', discount_rate: '10', contact_name: 'Moussa' },
      { full_name: 'Sika', phone: '621', credit_limit: '0', customer_type: 'retail', discount_rate: '10', payment_terms_days: 0 },
    ],
  ] as const)('%s', (_, typed, body) => {
    expect(newCustomerBody({ ...EMPTY_NEW_CUSTOMER, ...typed })).toEqual(body);
  });
});

describe('the edit body', () => {
  const stored = customer('7', {
    full_name: 'Boutique Diallo',
    customer_type: 'b2b',
    contact_name: 'Fanta',
    email: 'fanta@x.gn',
    discount_rate: '10',
    credit_limit: '300000.00',
    payment_terms_days: 30,
    recruited_by_employee_id: '12',
  });

  it('opens with the record, its ceiling as typed, and sends it back unchanged', () => {
    const fields = editFields(stored, amountInputText);
    expect(fields).toMatchObject({ credit_limit: '300000', payment_terms_days: '30', contact_name: 'Fanta', recruited_by_employee_id: '12' });
    expect(customerUpdateBody(fields)).toEqual({
      full_name: 'Boutique Diallo',
      contact_name: 'Fanta',
      phone: '+224620000007',
      email: 'fanta@x.gn',
      address: null,
      customer_type: 'b2b',
      discount_rate: '10',
      credit_limit: '300000',
      payment_terms_days: 30,
      whatsapp_opt_in: false,
      is_active: true,
      recruited_by_employee_id: '12',
    });
    expect(editFields(customer('8'), amountInputText)).toMatchObject({ payment_terms_days: '0', credit_limit: '0', contact_name: '' });
  });

  it.each([
    ['texts trimmed, emptied ones null', { full_name: '  Awa ', phone: ' 620 ', email: '  ', contact_name: '', address: ' Kipé ' }, {
      full_name: 'Awa',
      phone: '620',
      email: null,
      contact_name: null,
      address: 'Kipé',
    }],
    ['emptied numbers as zero, no recruiter as null', { discount_rate: '', credit_limit: '', payment_terms_days: '', recruited_by_employee_id: '' }, {
      discount_rate: '0',
      credit_limit: '0',
      payment_terms_days: 0,
      recruited_by_employee_id: null,
    }],
    ['out of bounds sent unchecked', { discount_rate: '100.5', payment_terms_days: '2.5' }, { discount_rate: '100.5', payment_terms_days: 2.5 }],
    ['a retail customer still sends contact, rate and recruiter', { customer_type: 'retail' }, {
      customer_type: 'retail',
      contact_name: 'Fanta',
      discount_rate: '10',
      recruited_by_employee_id: '12',
    }],
  ] as const)('%s', (_, edit, sent) => {
    const fields: CustomerEditFields = { ...editFields(stored, amountInputText), ...edit };
    const body = customerUpdateBody(fields);
    expect(body).toMatchObject(sent);
    expect(Object.keys(body)).toHaveLength(12);
  });

  it.each([
    [undefined, 'Double'],
    ['2', 'Double'],
    ['2.00', 'Double'],
    ['pas un nombre', 'Double'],
    ['3', 'Multiplie par 3'],
    ['1.5', 'Multiplie par 1,5'],
  ])('the recruiter help for a factor %j starts with %j', (factor, start) => {
    const help = recruiterHelp(factor);
    expect(help.startsWith(start + ' la prime de distribution')).toBe(true);
    expect(help.endsWith('quand elle livre elle-même cette boutique.')).toBe(true);
  });
});

describe('a new sub-account', () => {
  it('sends the trimmed name, the reference or null, and the ceiling', () => {
    expect(newProjectBody({ name: '  Villa Kipé ', reference: ' ', opening: '0', limit: '' })).toEqual({
      name: 'Villa Kipé',
      reference: null,
      credit_limit: '0',
    });
    expect(newProjectBody({ ...EMPTY_NEW_PROJECT, name: 'R+2', reference: ' K-12 ', limit: '2000000' })).toEqual({
      name: 'R+2',
      reference: 'K-12',
      credit_limit: '2000000',
    });
  });

  it.each([
    ['0', null],
    ['', null],
    ['500000', { amount: '500000', project_id: 'p9', note: "Solde d'ouverture chantier « Villa Kipé » (reprise)" }],
    ['0.5', { amount: '0.5', project_id: 'p9', note: "Solde d'ouverture chantier « Villa Kipé » (reprise)" }],
  ])('an opening balance of %j sends %j after the creation', (opening, sent) => {
    expect(projectOpening({ name: ' Villa Kipé ', reference: '', opening, limit: '0' }, { id: 'p9' })).toEqual(sent);
  });
});
