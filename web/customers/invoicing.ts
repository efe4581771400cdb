// The invoicing page's pure rules: the editor's totals (the server's rule, in exact hundredths), the
// lines sent, the bodies of the calls and the list's situation texts.
import { parseMoney, lineTotal, ZERO, type Money } from '../core/money';
import { parseQuantity } from '../core/quantity';

export type DocumentMode = 'proforma' | 'invoice';
export type PricingMode = 'retail' | 'wholesale';
export type DiscountType = 'percent' | 'amount';
export type SettleChoice = 'cash' | 'credit' | 'partial';
export type InvoicingSettlement = 'cash' | 'credit' | 'mixed' | 'unpaid';
export type InvoicingPaymentState = 'paid' | 'unpaid' | 'partial';

export interface InvoicingItem {
  id: string;
  variant_id: string | null;
  is_misc: boolean;
  label: string;
  quantity: string | number;
  unit_price: string;
  remaining_qty?: string | number;
}

export interface InvoicingDocument {
  id: string;
  proforma_number: string | null;
  invoice_number: string | null;
  receipt_number?: string | null;
  status: string;
  customer_id: string | null;
  customer_name: string | null;
  payer_customer_id: string | null;
  total_amount: string;
  discount_amount: string | null;
  vat_applicable: boolean;
  pricing_mode: PricingMode | null;
  converted_to_order_id: string | null;
  settlement: InvoicingSettlement;
  payment_state: InvoicingPaymentState;
  delivery_state: string;
  delivery_pct: number;
  state_label: string | null;
  created_at: string;
  stock_mode: string;
  fully_delivered: boolean;
  verification_url: string | null;
  items: InvoicingItem[];
}

export const INVOICING_SETTLEMENT_LABELS: Record<InvoicingSettlement, string> = {
  cash: 'Cash',
  credit: 'À crédit',
  mixed: 'Mixte',
  unpaid: '—',
};
export const INVOICING_SETTLEMENT_BADGES: Record<InvoicingSettlement, string> = {
  cash: 'bg-success',
  credit: 'bg-danger',
  mixed: 'bg-warning text-dark',
  unpaid: 'bg-light text-muted',
};

export const PAYMENT_METHODS = [
  { value: 'cash', label: 'Espèces' },
  { value: 'orange_money', label: 'Orange Money' },
  { value: 'mtn_momo', label: 'MTN MoMo' },
  { value: 'card', label: 'Carte' },
] as const;

export interface InvoiceLineDraft {
  variant_id: string | null;
  is_misc: boolean;
  label: string;
  quantity: string;
  unit_price: string;
  price_edited?: boolean;
  expense_category_id?: string | null;
  expense_amount?: string;
  expense_account_id?: string | null;
  expense_note?: string;
}

export interface DocumentTotals {
  base: Money;
  discount: Money;
  net: Money;
  vat: Money;
  total: Money;
}

function halfUp(numerator: bigint, denominator: bigint): bigint {
  return (numerator + denominator / 2n) / denominator;
}

// Empty or unreadable texts count as 0; `vatRate` is the company's rate text, null when no VAT applies.
export function documentTotals(
  lines: readonly { quantity: string; unit_price: string }[],
  type: DiscountType,
  value: string,
  vatRate: string | null,
): DocumentTotals {
  let base = ZERO;
  for (const line of lines) base += lineTotal(parseMoney(line.unit_price) ?? ZERO, line.quantity || '0') ?? ZERO;
  const typed = parseMoney(value.trim() === '' ? '0' : value.trim()) ?? ZERO;
  let discount = typed <= ZERO ? ZERO : type === 'percent' ? halfUp(base * typed, 1_000_000n) * 100n : typed;
  if (discount > base) discount = base < ZERO ? ZERO : base;
  const net = base - discount;
  const rate = vatRate === null ? ZERO : (parseMoney(vatRate) ?? ZERO);
  const vat = rate > ZERO ? halfUp(net * rate, 10_000n) : ZERO;
  return { base, discount, net, vat, total: net + vat };
}

// A rate stored as "18.00" shows as "18".
export function rateText(rate: string): string {
  const amount = parseMoney(rate);
  if (amount === null) return rate;
  const whole = amount / 100n;
  const rest = amount % 100n;
  return rest === 0n ? whole.toString() : whole.toString() + '.' + rest.toString().padStart(2, '0').replace(/0$/, '');
}

function quantityAbove0(text: string): boolean {
  const q = parseQuantity(text);
  return q !== null && q > 0n;
}

// A line that is neither an article nor a free line: shown, counted, never sent.
export function isOrphanLine(line: InvoiceLineDraft): boolean {
  return !line.variant_id && !line.is_misc;
}

function orEmptyNull(value: string | null | undefined): string | null {
  return value === undefined || value === null || value === '' ? null : value;
}

export function linesToSend(lines: readonly InvoiceLineDraft[]): Record<string, unknown>[] {
  return lines
    .filter((l) => (l.variant_id || l.is_misc) && quantityAbove0(l.quantity))
    .map((l) =>
      l.is_misc
        ? {
            label: l.label,
            quantity: l.quantity,
            unit_price: l.unit_price,
            expense_category_id: orEmptyNull(l.expense_category_id),
            expense_amount: orEmptyNull(l.expense_amount),
            expense_account_id: orEmptyNull(l.expense_account_id),
            expense_note: orEmptyNull(l.expense_note),
          }
        : { variant_id: l.variant_id, quantity: l.quantity, unit_price: orEmptyNull(l.unit_price) },
    );
}

export const NO_LINE = 'Ajoutez au moins un article depuis le catalogue ou une ligne libre.';
export const ORPHAN_LINE = "Ligne sans article : re-sélectionnez l'article ou supprimez la ligne.";
export const CREDIT_NEEDS_CUSTOMER = 'Facture directe à crédit : sélectionnez un client existant.';
export const DEPOSIT_NEEDED = "Indiquez le montant de l'acompte encaissé.";

export function discountBody(type: DiscountType, value: string, pin: string, reason: string) {
  return { type, value: value.trim() === '' ? '0' : value, manager_pin: pin === '' ? null : pin, reason: reason === '' ? null : reason };
}

// The settlement part of an issue's body: for cash, one payment of `cashAmount`.
export function settleBody(choice: SettleChoice, method: string, deposit: string, cashAmount: string) {
  if (choice === 'credit') return { on_credit: true };
  if (choice === 'partial') return { on_credit: true, payments: [{ method, amount: deposit }] };
  return { payments: [{ method, amount: cashAmount }] };
}

export function issuedMessage(delivered: boolean, number?: string): string {
  return (
    'Facture' +
    (number ? ' ' + number : '') +
    ' émise' +
    (delivered ? ' et livrée (BL émis)' : ' — à livrer, le stock n\'a pas bougé') +
    '.'
  );
}

export function documentSearchText(d: InvoicingDocument): string {
  return [d.proforma_number ?? '', d.invoice_number ?? '', d.customer_name ?? ''].join(' ');
}

export type Tab = 'all' | 'proforma' | 'invoice';
export function inTab(d: InvoicingDocument, tab: Tab): boolean {
  if (tab === 'proforma') return !d.invoice_number && d.status !== 'cancelled';
  if (tab === 'invoice') return !!d.invoice_number;
  return true;
}

export function stateTone(d: InvoicingDocument): string {
  if (d.payment_state === 'paid' && d.delivery_state === 'delivered') return 'bg-success';
  if (d.payment_state === 'unpaid' || d.payment_state === 'partial') return 'bg-danger';
  return 'bg-warning text-dark';
}

// Who settles an invoice on the customer page: the payer when another customer pays.
export function payLink(d: InvoicingDocument): string | null {
  const who = d.payer_customer_id ?? d.customer_id;
  return who ? '/customers/' + who + '?pay=sale:' + d.id : null;
}
