// What the customer screens show and send, apart from the screens.
import { formatQty } from '../core/format';
import { compareMoney, parseMoney, ZERO } from '../core/money';
import { parseQuantity } from '../core/quantity';
import type {
  Customer,
  CustomerListReply,
  CustomerListRow,
  CustomerProject,
  CustomerType,
  CustomerUpdate,
  NewCustomer,
  NewCustomerProject,
  Segment,
} from './records';

const MINUS = '\u2212';

// A decimal text of the wire above 0; anything unreadable counts as 0.
export function isAboveZero(text: string | null | undefined): boolean {
  const value = parseQuantity(text);
  return value !== null && value > 0n;
}

function moneySign(text: string | null | undefined): -1 | 0 | 1 {
  return compareMoney(parseMoney(text) ?? ZERO, ZERO);
}

// ---- the list -------------------------------------------------------------------------------

const LIST_FIELDS = [
  'id',
  'code',
  'full_name',
  'contact_name',
  'phone',
  'email',
  'customer_type',
  'discount_rate',
  'credit_limit',
  'credit_balance',
  'payment_terms_days',
  'is_active',
] as const satisfies readonly (keyof CustomerListRow)[];

// The list's rows from its short form, each field found by its name; a reply of whole records (a
// server that does not know the short form) is taken as it is.
export function listRowsOf(reply: CustomerListReply | CustomerListRow[]): CustomerListRow[] {
  if (Array.isArray(reply)) return reply;
  const at = LIST_FIELDS.map((name) => reply.fields.indexOf(name));
  const missing = LIST_FIELDS.filter((_, i) => at[i] < 0);
  if (missing.length > 0) throw new Error('Liste des clients illisible : ' + missing.join(', '));
  // Written out as one literal: every row then has the same shape from the start, made in well
  // under a millisecond per thousand rows, where setting the fields one by one by name took tens of
  // microseconds a row.
  const [id, code, fullName, contact, phone, email, type, rate, limit, balance, terms, active] = at;
  return reply.rows.map(
    (r) =>
      ({
        id: r[id],
        code: r[code],
        full_name: r[fullName],
        contact_name: r[contact],
        phone: r[phone],
        email: r[email],
        customer_type: r[type],
        discount_rate: r[rate],
        credit_limit: r[limit],
        credit_balance: r[balance],
        payment_terms_days: r[terms],
        is_active: r[active],
      }) as CustomerListRow,
  );
}

// The count is of the rows the segment keeps; the text search does not change it.
export function listTitle(debtorsOnly: boolean, count: number): string {
  return (debtorsOnly ? 'Débiteurs' : 'Clients') + ' (' + count + ')';
}

export function bySegment<T extends CustomerListRow>(rows: readonly T[], segment: Segment): T[] {
  return segment === 'all' ? [...rows] : rows.filter((c) => c.customer_type === segment);
}

// Made once per row received, already in lower case: the search box reads it, and lowers it, for
// every row at each keystroke.
const searchTexts = new WeakMap<CustomerListRow, string>();

export function customerSearchText(c: CustomerListRow): string {
  let text = searchTexts.get(c);
  if (text === undefined) {
    text = [c.full_name, c.contact_name ?? '', c.phone, c.email ?? ''].join(' ').toLowerCase();
    searchTexts.set(c, text);
  }
  return text;
}

// The badge of a professional customer, with its discount when there is one; none for retail.
export function segmentBadge(c: Pick<Customer, 'customer_type' | 'discount_rate'>): string | null {
  if (c.customer_type !== 'b2b') return null;
  return isAboveZero(c.discount_rate) ? 'Grossiste ' + MINUS + c.discount_rate + '%' : 'Grossiste';
}

export function termsColumn(days: number | undefined): string {
  return days !== undefined && days > 0 ? days + ' j' : '—';
}

export function termsProfile(days: number | undefined): string {
  return days !== undefined && days > 0 ? days + ' jours' : '—';
}

// Owed in red, held in green, settled plain.
export function balanceTone(balance: string): string {
  const sign = moneySign(balance);
  return sign > 0 ? 'text-danger fw-semibold' : sign < 0 ? 'text-success fw-semibold' : '';
}

export function owesMoney(balance: string): boolean {
  return moneySign(balance) > 0;
}

export function hasCeiling(limit: string): boolean {
  return moneySign(limit) !== 0;
}

// ---- the creation dialog --------------------------------------------------------------------

export interface NewCustomerFields {
  full_name: string;
  phone: string;
  email: string;
  credit_limit: string;
  customer_type: CustomerType;
  payment_terms_days: string;
  address: string;
  discount_rate: string;
  contact_name: string;
}

export const EMPTY_NEW_CUSTOMER: NewCustomerFields = {
  full_name: '',
  phone: '',
  email: '',
  credit_limit: '',
  customer_type: 'retail',
  payment_terms_days: '',
  address: '',
  discount_rate: '',
  contact_name: '',
};

// Number inputs give '' for what is not a number.
function daysOf(text: string): number {
  return text.trim() === '' ? 0 : Number(text);
}

// Texts as typed; the contact only for a professional customer; the rate for both types.
export function newCustomerBody(f: NewCustomerFields): NewCustomer {
  const body: NewCustomer = {
    full_name: f.full_name,
    phone: f.phone,
    credit_limit: f.credit_limit === '' ? '0' : f.credit_limit,
    customer_type: f.customer_type,
    discount_rate: f.discount_rate === '' ? '0' : f.discount_rate,
    payment_terms_days: daysOf(f.payment_terms_days),
  };
  if (f.customer_type === 'b2b' && f.contact_name !== '') body.contact_name = f.contact_name;
  if (f.email !== '') body.email = f.email;
  if (f.address !== '') body.address = f.address;
  return body;
}

export function createdMessage(name: string): string {
  return 'Client "' + name + '" créé.';
}

// ---- the edit form --------------------------------------------------------------------------

export interface CustomerEditFields {
  full_name: string;
  contact_name: string;
  phone: string;
  email: string;
  address: string;
  customer_type: CustomerType;
  discount_rate: string;
  credit_limit: string;
  payment_terms_days: string;
  whatsapp_opt_in: boolean;
  is_active: boolean;
  recruited_by_employee_id: string;
}

export function editFields(c: Customer, amountText: (value: string) => string): CustomerEditFields {
  return {
    full_name: c.full_name,
    contact_name: c.contact_name ?? '',
    phone: c.phone,
    email: c.email ?? '',
    address: c.address ?? '',
    customer_type: c.customer_type === 'b2b' ? 'b2b' : 'retail',
    discount_rate: c.discount_rate,
    credit_limit: amountText(c.credit_limit),
    payment_terms_days: String(c.payment_terms_days ?? 0),
    whatsapp_opt_in: c.whatsapp_opt_in,
    is_active: c.is_active,
    recruited_by_employee_id: c.recruited_by_employee_id ?? '',
  };
}

export function canSaveProfile(f: CustomerEditFields): boolean {
  return f.full_name.trim() !== '' && f.phone.trim() !== '';
}

const orNull = (text: string) => (text.trim() === '' ? null : text.trim());

// Sent unchecked: the server judges the rate, the ceiling and the terms.
export function customerUpdateBody(f: CustomerEditFields): CustomerUpdate {
  return {
    full_name: f.full_name.trim(),
    contact_name: orNull(f.contact_name),
    phone: f.phone.trim(),
    email: orNull(f.email),
    address: orNull(f.address),
    customer_type: f.customer_type,
    discount_rate: f.discount_rate === '' ? '0' : f.discount_rate,
    credit_limit: f.credit_limit === '' ? '0' : f.credit_limit,
    payment_terms_days: daysOf(f.payment_terms_days),
    whatsapp_opt_in: f.whatsapp_opt_in,
    is_active: f.is_active,
    recruited_by_employee_id: f.recruited_by_employee_id === '' ? null : f.recruited_by_employee_id,
  };
}

const RECRUITER_HELP_END = ' la prime de distribution de cette employée quand elle livre elle-même cette boutique.';

// The company's factor, written the French way; "Double" for 2 or when it could not be read.
export function recruiterHelp(multiplier: string | undefined): string {
  const thousandths = parseQuantity(multiplier);
  if (thousandths === null || thousandths <= 0n || thousandths === 2000n) return 'Double' + RECRUITER_HELP_END;
  return 'Multiplie par ' + formatQty(multiplier) + RECRUITER_HELP_END;
}

// ---- sub-accounts ---------------------------------------------------------------------------

export interface NewProjectFields {
  name: string;
  reference: string;
  opening: string;
  limit: string;
}

export const EMPTY_NEW_PROJECT: NewProjectFields = { name: '', reference: '', opening: '0', limit: '0' };

export function newProjectBody(f: NewProjectFields): NewCustomerProject {
  return { name: f.name.trim(), reference: orNull(f.reference), credit_limit: f.limit === '' ? '0' : f.limit };
}

// The opening balance sent after the creation, or null when none was entered.
export function projectOpening(f: NewProjectFields, project: Pick<CustomerProject, 'id'>) {
  if (moneySign(f.opening) <= 0) return null;
  return {
    amount: f.opening,
    project_id: project.id,
    note: "Solde d'ouverture chantier « " + f.name.trim() + ' » (reprise)',
  };
}
