// The invoicing page's pure rules: the editor's totals (the server's rule, in exact hundredths), the
// lines sent, the bodies of the calls and the list's situation texts.
import { amountInputText, parseMoney, lineTotal, ZERO, type Money } from '../core/money';
import { parseQuantity, quantityOf, quantityText, readQuantity } from '../core/quantity';
import type { ExchangeModalProps } from '../pos';
import type { HandOverLine, IntroducerBody } from './records';

export type DocumentMode = 'proforma' | 'invoice';
export type PricingMode = 'retail' | 'wholesale';
export type DiscountType = 'percent' | 'amount';
export type SettleChoice = 'cash' | 'credit' | 'partial';
export type InvoicingSettlement = 'cash' | 'credit' | 'mixed' | 'unpaid';
export type InvoicingPaymentState = 'paid' | 'unpaid' | 'partial';

// An issued invoice is a sale of the register: the list's rows are the register's sale records with
// what a document adds.
type Sale = NonNullable<ExchangeModalProps['sale']>;
export type InvoicingItem = Sale['items'][number];

export interface InvoicingDocument extends Omit<Sale, 'pricing_mode' | 'discount_amount'> {
  proforma_number: string | null;
  payer_customer_id: string | null;
  discount_amount: string | null;
  vat_applicable: boolean;
  pricing_mode: PricingMode | null;
  converted_to_order_id: string | null;
  settlement: InvoicingSettlement;
  payment_state: InvoicingPaymentState;
  delivery_state: string;
  delivery_pct: number;
  state_label: string | null;
  verification_url: string | null;
  introducer_employee_id: string | null;
  introducer_third_party_id: string | null;
  commission_fixed: string | null;
  commission_rate_pct: string | null;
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

export type IntroducerKind = 'none' | 'third_party' | 'employee';
export interface IntroducerDraft {
  kind: IntroducerKind;
  id: string;
  mode: 'pct' | 'fixed';
  value: string;
}
export const EMPTY_INTRODUCER: IntroducerDraft = { kind: 'none', id: '', mode: 'pct', value: '' };

export function buildIntroducer(d: IntroducerDraft): IntroducerBody | null {
  if (d.kind === 'none' || !d.id) return null;
  return {
    third_party_id: d.kind === 'third_party' ? d.id : null,
    employee_id: d.kind === 'employee' ? d.id : null,
    rate_pct: d.mode === 'pct' && d.value !== '' ? d.value : null,
    fixed_amount: d.mode === 'fixed' && d.value !== '' ? d.value : null,
  };
}

// The introducer dialog's own copy of a document's introducer: a rate stored as "7.50" reads 7.5.
export function introducerDraftOf(d: InvoicingDocument): IntroducerDraft {
  const kind: IntroducerKind = d.introducer_employee_id ? 'employee' : d.introducer_third_party_id ? 'third_party' : 'none';
  const fixed = d.commission_fixed !== null && d.commission_fixed !== '';
  const value = fixed ? amountInputText(d.commission_fixed) : d.commission_rate_pct ? amountInputText(d.commission_rate_pct) : '';
  return { kind, id: d.introducer_employee_id ?? d.introducer_third_party_id ?? '', mode: fixed ? 'fixed' : 'pct', value };
}

export const WHATSAPP_SIMULATED = 'WhatsApp simulé (configurez le numéro dans Administration › WhatsApp).';
export const WHATSAPP_SENT = 'Facture envoyée par WhatsApp.';
export function whatsAppMessage(status: string): string {
  return status === 'simulated' ? WHATSAPP_SIMULATED : WHATSAPP_SENT;
}

export const HANDED_OVER = 'Facture marquée remise au client.';
export const HANDOVER_RECORDED = 'Remise enregistrée : bon de livraison émis, stock sorti.';
export const HANDOVER_EMPTY = 'Indiquez au moins une quantité remise.';

// The lines with something left to hand over (an absent remaining quantity reads as 0).
export function handOverItems(d: InvoicingDocument): InvoicingItem[] {
  return d.items.filter((i) => quantityOf(i.remaining_qty) > 0n);
}

// The hand-over dialog starts with what is left of each line.
export function handOverPrefill(d: InvoicingDocument): Record<string, string> {
  return Object.fromEntries(handOverItems(d).map((i) => [i.id, quantityText(quantityOf(i.remaining_qty))]));
}

// What was typed above 0, in line order, as typed: the server refuses a quantity above what is left.
export function handOverLines(d: InvoicingDocument, typed: Readonly<Record<string, string>>): HandOverLine[] {
  return handOverItems(d)
    .filter((i) => (readQuantity(typed[i.id] ?? '') ?? 0n) > 0n)
    .map((i) => ({ sale_item_id: i.id, quantity: typed[i.id].trim() }));
}

// The exchange dialog takes the invoice as the sale it is.
export function exchangeSaleOf(d: InvoicingDocument): Sale {
  return { ...d, pricing_mode: d.pricing_mode ?? 'retail', discount_amount: d.discount_amount ?? '0' };
}
