// What the distribution screens compute: packaging texts, availability, the delivery quantities,
// the order filters, the creation's default prices and preview, the bodies of the money calls, the
// tournée bodies and the home-delivery form. No call, no clock, no storage.
import { hasAnyPrice, isStockOnlyType, type Packaging, type Product } from '../catalogue';
import { formatGnf } from '../core/format';
import { moneyText, multiplyMoney, parseMoney, ZERO, type Money } from '../core/money';
import {
  clampQuantity,
  NO_QUANTITY,
  ONE_UNIT,
  parseQuantity,
  quantityOf,
  quantityText,
  readQuantity,
  type Quantity,
} from '../core/quantity';
import type {
  CustomerRepaymentBody,
  DeliverableSale,
  DeliverBody,
  DiscountType,
  ManifestLineBody,
  OrderDiscount,
  OrderInvoice,
  OrderLineBody,
  OrderPaymentBody,
  OrderPreview,
  OrderRefundBody,
  OrderRefundMode,
  SalesOrder,
  SalesOrderItem,
  Tournee,
  TourneeCloseBody,
  TourneeSaleBody,
  WireQuantity,
} from './records';

export const money = (value: string | number | null | undefined): Money => parseMoney(value) ?? ZERO;
export const isPositive = (value: string | number | null | undefined): boolean => money(value) > ZERO;

// A quantity as the JSON number the server takes: the exact decimal text read as a number.
export const quantityNumber = (q: Quantity): number => Number(quantityText(q));

// A quantity typed in a field: the core's parser, rounded to the thousandth, 0 when it is none.
export const typedQuantity = (text: string): Quantity => readQuantity(text) ?? NO_QUANTITY;

function roundedRatio(numerator: bigint, denominator: bigint): bigint {
  // Halves upward, for negative numerators too: floor((2n + d) / 2d) with d > 0.
  const n = 2n * numerator + denominator;
  const d = 2n * denominator;
  const q = n / d;
  return n < 0n && q * d !== n ? q - 1n : q;
}

// ---- packagings ---------------------------------------------------------------------------

type PackagedLine = Pick<SalesOrderItem, 'packaging_name' | 'packaging_factor' | 'base_unit'>;

const factorOf = (line: PackagedLine): Quantity => parseQuantity(line.packaging_factor) ?? ONE_UNIT;

// "Carton (12 pièce)": the packaging and how many base units it holds.
export function packagingLabel(line: PackagedLine): string {
  if (!line.packaging_name) return '';
  const factor = factorOf(line);
  if (factor <= ONE_UNIT) return line.packaging_name;
  return line.packaging_name + ' (' + quantityText(factor) + (line.base_unit ? ' ' + line.base_unit : '') + ')';
}

// "= 2.5 cartons": a quantity in base units counted in the line's packaging.
export function packagingEquivalent(quantity: WireQuantity | Quantity | null | undefined, line: PackagedLine): string {
  const q = typeof quantity === 'bigint' ? quantity : quantityOf(quantity);
  const factor = factorOf(line);
  if (!line.packaging_name || factor <= ONE_UNIT || q <= NO_QUANTITY) return '';
  const n = roundedRatio(q * ONE_UNIT, factor);
  return '= ' + quantityText(n) + ' ' + line.packaging_name.toLowerCase() + (n > ONE_UNIT ? 's' : '');
}

// ---- availability and deliveries -----------------------------------------------------------

export type Tone = 'success' | 'warning' | 'danger';

// The share of a remainder the stock covers, in whole percent (halves up), at most 100.
export function coverPercent(available: Quantity, remaining: Quantity): number {
  if (remaining <= NO_QUANTITY) return 100;
  const pct = roundedRatio(available * 100n, remaining);
  return Number(pct > 100n ? 100n : pct);
}

export interface Availability {
  available: Quantity;
  remaining: Quantity;
  percent: number;
  tone: Tone;
}

export function availabilityOf(item: SalesOrderItem, orderDelivered: boolean): Availability {
  const remaining = quantityOf(item.remaining_qty);
  const available = quantityOf(item.available_qty);
  const percent = coverPercent(available, remaining);
  const tone: Tone = orderDelivered || percent >= 100 ? 'success' : percent >= 50 ? 'warning' : 'danger';
  return { available, remaining, percent, tone };
}

// The tone of a line in the delivery dialog: what the stock can serve of its remainder.
export function deliveryRowTone(item: SalesOrderItem): Tone {
  const available = quantityOf(item.available_qty);
  if (available >= quantityOf(item.remaining_qty)) return 'success';
  return available > NO_QUANTITY ? 'warning' : 'danger';
}

export type DeliveryQuantities = Readonly<Record<string, Quantity>>;

// Each line's remainder, or the stock when it covers less (a negative stock figure included: the
// submission drops it).
export function deliveryPrefill(items: readonly SalesOrderItem[]): DeliveryQuantities {
  const out: Record<string, Quantity> = {};
  for (const item of items) {
    const remaining = quantityOf(item.remaining_qty);
    const available = quantityOf(item.available_qty);
    out[item.id] = available >= remaining ? remaining : available;
  }
  return out;
}

// A typed delivery quantity: rounded to the thousandth, kept between 0 and the line's remainder.
export function typedDeliveryQuantity(text: string, item: SalesOrderItem): Quantity {
  return clampQuantity(typedQuantity(text), NO_QUANTITY, quantityOf(item.remaining_qty));
}

export const NO_DELIVERY_QUANTITY = 'Indiquez au moins une quantité > 0 à livrer.';

// The deliver call's body, or null when no line has a quantity above 0.
export function deliveryBody(items: readonly SalesOrderItem[], quantities: DeliveryQuantities, employeeId: string): DeliverBody | null {
  const lines = items
    .map((item) => ({ item_id: item.id, q: quantities[item.id] ?? NO_QUANTITY }))
    .filter((l) => l.q > NO_QUANTITY)
    .map((l) => ({ item_id: l.item_id, qty: quantityNumber(l.q) }));
  if (lines.length === 0) return null;
  return employeeId ? { lines, employee_id: employeeId } : { lines };
}

// ---- the orders list -----------------------------------------------------------------------

export type OrderFilter = 'all' | 'to_deliver' | 'prepaid' | 'to_pay';

export const ORDER_FILTERS: readonly { key: OrderFilter; label: string }[] = [
  { key: 'all', label: 'Toutes' },
  { key: 'to_deliver', label: 'À livrer' },
  { key: 'prepaid', label: 'Payées, à retirer' },
  { key: 'to_pay', label: 'Reste à payer' },
];

export function matchesOrderFilter(order: SalesOrder, filter: OrderFilter): boolean {
  if (filter === 'all') return true;
  const t = order.tracking;
  if (!t || order.status === 'cancelled') return false;
  switch (filter) {
    case 'to_deliver':
      return isPositive(t.left_to_deliver) && (order.status === 'confirmed' || order.status === 'partially_delivered');
    case 'prepaid':
      return t.prepaid_pending === true;
    case 'to_pay':
      return isPositive(t.to_pay) && order.status !== 'quote';
  }
}

// The items each filter keeps, in the list's order, sorted out in one pass over the whole list.
export function ordersByFilter<T>(items: readonly T[], orderOf: (item: T) => SalesOrder): Record<OrderFilter, readonly T[]> {
  const lists = { all: items } as Record<OrderFilter, readonly T[]>;
  const narrow = ORDER_FILTERS.filter((f) => f.key !== 'all').map((f) => ({ key: f.key, kept: [] as T[] }));
  for (const item of items) {
    const order = orderOf(item);
    for (const n of narrow) if (matchesOrderFilter(order, n.key)) n.kept.push(item);
  }
  for (const n of narrow) lists[n.key] = n.kept;
  return lists;
}

// How many orders of the whole list each filter keeps.
export function orderFilterCounts(orders: readonly SalesOrder[]): Record<OrderFilter, number> {
  const lists = ordersByFilter(orders, (o) => o);
  const counts = {} as Record<OrderFilter, number>;
  for (const f of ORDER_FILTERS) counts[f.key] = lists[f.key].length;
  return counts;
}

// The list's money and delivery columns say "—" where they mean nothing.
export const noPaymentFigures = (o: SalesOrder) => !o.tracking || o.status === 'quote' || o.status === 'cancelled';
export const noDeliveryFigure = (o: SalesOrder) => !o.tracking || o.status === 'quote';
export const noLeftToDeliver = (o: SalesOrder) => noPaymentFigures(o) || !isPositive(o.tracking?.left_to_deliver);
// Paid goods still waiting after a month.
export const waitingDays = (o: SalesOrder): number | null =>
  o.tracking?.prepaid_pending && o.tracking.age_days >= 30 ? o.tracking.age_days : null;

export function availabilityColour(pct: number): string {
  if (pct >= 100) return '#20c997';
  return pct >= 50 ? '#fd7e14' : '#dc3545';
}

// Names of the lists: the reply's own, else the side list's, else the id.
export function nameOf(own: string | null | undefined, names: ReadonlyMap<string, string>, id: string): string {
  return own || names.get(id) || id;
}

// ---- order creation ------------------------------------------------------------------------

export interface VariantOption {
  id: string;
  label: string;
  unit: string;
  packagings: Packaging[];
  displayPrice: string | null;
  wholesalePrice: string | null;
}

// The variants offered on a form: every active one, or with `sellable` only those a customer may
// order (a price, and a product that is not only stocked).
export function variantOptions(products: readonly Product[], sellable: boolean): VariantOption[] {
  const out: VariantOption[] = [];
  for (const p of products) {
    if (p.is_active === false || (sellable && isStockOnlyType(p.product_type))) continue;
    for (const v of p.variants ?? []) {
      if (v.is_active === false || (sellable && !hasAnyPrice(v))) continue;
      out.push({
        id: v.id,
        label: (v.sku ? v.sku + ' · ' : '') + p.name + ' — ' + v.name,
        unit: p.base_unit,
        packagings: v.packagings ?? [],
        displayPrice: v.display_price ?? null,
        wholesalePrice: v.wholesale_price ?? null,
      });
    }
  }
  return out;
}

export interface OrderLineForm {
  variant_id: string;
  quantity: string;
  packaging_id: string | null;
  unit_price: string;
}

export const EMPTY_ORDER_LINE: OrderLineForm = { variant_id: '', quantity: '1', packaging_id: null, unit_price: '' };

// What the server charges for a line sent without a price, as the page announces it: the
// packaging's own price, else the variant's wholesale (or retail) price times the factor.
export function defaultUnitPrice(option: VariantOption | undefined, packaging: Packaging | undefined): Money | null {
  if (!option) return null;
  if (packaging && isPositive(packaging.display_price)) return money(packaging.display_price);
  const base = isPositive(option.wholesalePrice) ? money(option.wholesalePrice) : money(option.displayPrice);
  const factor = packaging ? (parseQuantity(packaging.factor) ?? ONE_UNIT) : ONE_UNIT;
  return multiplyMoney(base, factor);
}

// "66000.00": two decimals, no grouping, as the field's placeholder.
export const priceText = (amount: Money | null): string => (amount === null ? '' : moneyText(amount));

export function packagingOf(option: VariantOption | undefined, line: OrderLineForm): Packaging | undefined {
  return line.packaging_id ? option?.packagings.find((p) => p.id === line.packaging_id) : undefined;
}

export function priceHelp(option: VariantOption | undefined, line: OrderLineForm): string {
  if (!option) return '';
  const packaging = packagingOf(option, line);
  if (line.unit_price !== '') return 'Prix personnalisé' + (packaging ? ' du ' + packaging.name : '') + '.';
  return (
    'Prix retenu par défaut' + (packaging ? ' (' + packaging.name + ')' : '') + ' : ' + priceText(defaultUnitPrice(option, packaging)) + ' GNF.'
  );
}

export function orderLineBody(line: OrderLineForm): OrderLineBody {
  const body: OrderLineBody = { variant_id: line.variant_id, quantity: quantityNumber(typedQuantity(line.quantity)) };
  if (line.packaging_id) body.packaging_id = line.packaging_id;
  if (line.unit_price !== '') body.unit_price = line.unit_price;
  return body;
}

// The lines a preview prices (a variant and a quantity above 0) and where each sits on the form.
export function previewRequest(lines: readonly OrderLineForm[]): { lines: OrderLineBody[]; positions: number[] } {
  const positions: number[] = [];
  lines.forEach((line, index) => {
    if (line.variant_id && typedQuantity(line.quantity) > NO_QUANTITY) positions.push(index);
  });
  return { lines: positions.map((i) => orderLineBody(lines[i])), positions };
}

// The amount the last preview gave each of the form's `count` lines by its position, null where it
// priced none, in one pass over the preview.
export function previewAmounts(preview: { reply: OrderPreview; positions: number[] } | null, count: number): (string | null)[] {
  const out: (string | null)[] = new Array<string | null>(count).fill(null);
  preview?.positions.forEach((index, at) => {
    if (index < count) out[index] = preview.reply.lines[at]?.line_total ?? null;
  });
  return out;
}

export function discountBody(type: DiscountType, value: string): OrderDiscount | undefined {
  return isPositive(value.trim()) ? { type, value: value.trim() } : undefined;
}

export const CREATION_INCOMPLETE = 'Choisissez un client, un magasin et au moins une ligne.';

// ---- invoices -----------------------------------------------------------------------------

export function wholeOrderInvoicing(order: SalesOrder, invoices: readonly OrderInvoice[]): boolean {
  return order.status === 'confirmed' && (order.deliveries ?? []).length === 0 && invoices.length === 0 && !order.has_legacy_invoice;
}

export function invoicesCardShown(order: SalesOrder, invoices: readonly OrderInvoice[]): boolean {
  return invoices.length > 0 || order.has_uninvoiced_deliveries || order.has_legacy_invoice || wholeOrderInvoicing(order, invoices);
}

// ---- money of an order --------------------------------------------------------------------

// A key for one payment, made once and kept until the server has answered it.
export function newPaymentKey(fill: (bytes: Uint8Array<ArrayBuffer>) => void = (b) => crypto.getRandomValues(b)): string {
  const bytes = new Uint8Array(16);
  fill(bytes);
  return [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
}

export interface MoneyForm {
  amount: string;
  account_id: string;
  note: string;
}

export const EMPTY_MONEY_FORM: MoneyForm = { amount: '', account_id: '', note: '' };

export function paymentBody(form: MoneyForm, key: string): OrderPaymentBody {
  const body: OrderPaymentBody = { amount: form.amount, account_id: form.account_id || null, idempotency_key: key };
  if (form.note.trim() !== '') body.note = form.note.trim();
  return body;
}

export function repaymentBody(form: MoneyForm, orderId: string, key: string): CustomerRepaymentBody {
  const body: CustomerRepaymentBody = {
    amount: form.amount,
    account_id: form.account_id || null,
    allocations: [{ sales_order_id: orderId, amount: form.amount }],
    idempotency_key: key,
  };
  if (form.note.trim() !== '') body.note = form.note.trim();
  return body;
}

export interface RefundForm {
  suggested: string;
  amount: string;
  mode: OrderRefundMode;
  account_id: string;
  note: string;
}

// A credit refund is carried to the customer's balance and never names an account.
export function refundBody(form: RefundForm, key: string): OrderRefundBody {
  return {
    amount: form.amount,
    mode: form.mode,
    note: form.note.trim() === '' ? null : form.note.trim(),
    account_id: form.mode === 'cash' && form.account_id ? form.account_id : null,
    idempotency_key: key,
  };
}

export function refundDone(form: RefundForm): string {
  return 'Remboursement de ' + formatGnf(form.amount) + ' enregistré (' + (form.mode === 'credit' ? 'avoir crédit' : 'espèces') + ').';
}

// ---- tournées -----------------------------------------------------------------------------

export interface ManifestLineForm {
  variant_id: string;
  quantity: string;
}

export const EMPTY_MANIFEST_LINE: ManifestLineForm = { variant_id: '', quantity: '1' };

export function manifestLines(lines: readonly ManifestLineForm[]): ManifestLineBody[] {
  return lines
    .map((l) => ({ variant_id: l.variant_id, q: typedQuantity(l.quantity) }))
    .filter((l) => l.variant_id !== '' && l.q > NO_QUANTITY)
    .map((l) => ({ variant_id: l.variant_id, quantity: quantityNumber(l.q) }));
}

// Every line comes back: what was typed, "0" for a line left empty.
export function closeBody(tournee: Tournee, returned: Readonly<Record<string, string>>, note: string): TourneeCloseBody {
  const returns = tournee.lines.map((l) => ({ variant_id: l.variant_id, quantity_returned: (returned[l.variant_id] ?? '').trim() || '0' }));
  return note.trim() === '' ? { returns } : { returns, note: note.trim() };
}

export function transferLines(tournee: Tournee, given: Readonly<Record<string, string>>): ManifestLineBody[] {
  return tournee.lines
    .map((l) => ({ variant_id: l.variant_id, q: typedQuantity(given[l.variant_id] ?? '') }))
    .filter((l) => l.q > NO_QUANTITY)
    .map((l) => ({ variant_id: l.variant_id, quantity: quantityNumber(l.q) }));
}

export const SALE_INCOMPLETE = 'Indiquez le nom et le téléphone de la boutique, et au moins un article.';

export function tourneeSaleBody(tournee: Tournee, shop: string, phone: string, lines: readonly ManifestLineForm[]): TourneeSaleBody | null {
  const kept = manifestLines(lines);
  if (shop.trim() === '' || phone.trim() === '' || kept.length === 0) return null;
  return { store_id: tournee.mobile_store_id, new_customer: { full_name: shop.trim(), phone: phone.trim() }, lines: kept };
}

// ---- home deliveries ----------------------------------------------------------------------

const leftToDeliver = (sale: DeliverableSale) => sale.items.filter((i) => quantityOf(i.remaining_qty) > NO_QUANTITY);

// Web-shop orders and paid sales in one list by id (the paid sale wins), those still holding
// something to deliver.
export function deliveryCandidates(online: readonly DeliverableSale[], paid: readonly DeliverableSale[]): DeliverableSale[] {
  const byId = new Map<string, DeliverableSale>();
  for (const sale of online) byId.set(sale.id, sale);
  for (const sale of paid) byId.set(sale.id, sale);
  return [...byId.values()].filter((s) => s.status !== 'cancelled' && leftToDeliver(s).length > 0);
}

export const itemsToDeliver = leftToDeliver;

// A sale paid at the counter: its goods may be delivered, never with a fee.
export const isPaidCounterSale = (sale: DeliverableSale | undefined) => !!sale && sale.channel !== 'online' && sale.status === 'paid';

export function candidateLabel(sale: DeliverableSale, storeName: string): string {
  const number = sale.invoice_number || sale.receipt_number;
  return (
    (number ? number + ' · ' : '') + formatGnf(sale.total_amount) + ' · ' + storeName + ' · ' + (sale.channel === 'online' ? 'en ligne' : 'encaissée')
  );
}

export function deliveryPrefillOf(sale: DeliverableSale | undefined): Record<string, Quantity> {
  const out: Record<string, Quantity> = {};
  if (sale) for (const item of leftToDeliver(sale)) out[item.id] = quantityOf(item.remaining_qty);
  return out;
}

export interface RecipientFields {
  sale_id: string;
  name: string;
  phone: string;
  address: string;
}

// The required fields left empty, in the form's order, as the message names them.
export function missingRecipientText(f: RecipientFields): string | null {
  const missing: string[] = [];
  if (f.sale_id === '') missing.push('la vente');
  if (f.name.trim() === '') missing.push('le destinataire');
  if (f.phone.trim() === '') missing.push('le téléphone');
  if (f.address.trim() === '') missing.push('l’adresse');
  return missing.length === 0 ? null : 'Renseignez ' + missing.join(', ') + '.';
}

export const NOTHING_TO_DELIVER = 'Indiquez une quantité à livrer pour au moins un article.';

export function homeDeliveryLines(sale: DeliverableSale, quantities: Readonly<Record<string, Quantity>>) {
  return leftToDeliver(sale)
    .map((i) => ({ sale_item_id: i.id, q: quantities[i.id] ?? NO_QUANTITY }))
    .filter((l) => l.q > NO_QUANTITY)
    .map((l) => ({ sale_item_id: l.sale_item_id, quantity: quantityNumber(l.q) }));
}

// ---- dates --------------------------------------------------------------------------------

let dayFormat: Intl.DateTimeFormat | undefined;
let minuteFormat: Intl.DateTimeFormat | undefined;

// A date ("2026-03-05", read as that day wherever the device is) or an instant.
function dateOf(text: string): Date {
  const day = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  return day ? new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3])) : new Date(text);
}

export function frDate(text: string | null | undefined): string {
  if (!text) return '—';
  const date = dateOf(text);
  if (Number.isNaN(date.getTime())) return text;
  dayFormat ??= new Intl.DateTimeFormat('fr-FR', { day: '2-digit', month: '2-digit', year: 'numeric' });
  return dayFormat.format(date);
}

export function frDateTime(text: string | null | undefined): string {
  if (!text) return '—';
  const date = dateOf(text);
  if (Number.isNaN(date.getTime())) return text;
  minuteFormat ??= new Intl.DateTimeFormat('fr-FR', { day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit' });
  return minuteFormat.format(date);
}

// A reference, else the id's first 8 characters.
export const referenceOf = (reference: string | null | undefined, id: string) => reference || id.slice(0, 8);
