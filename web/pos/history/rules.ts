// What the sales history computes itself: the paid total, the row actions a sale offers, what is
// left to return on a line, the lines a return sends and the exchange's summary.
import { hasRetailPrice, type Product } from '../../catalogue';
import { compareMoney, multiplyMoney, parseMoney, sumMoney, ZERO, type Money } from '../../core/money';
import {
  NO_QUANTITY,
  parseQuantity,
  quantityOf,
  quantityText,
  readQuantity,
  remainingQuantity,
  type Quantity,
} from '../../core/quantity';
import type { RefundMode, SaleStatus } from '../../core/vocabulary';
import type { Store } from '../../core/records';
import { isOpenSale, type Sale, type SaleItem } from '../records';
import type { QuantityLine } from './records';

export const FILTER_STATUSES: readonly SaleStatus[] = ['draft', 'awaiting_payment', 'paid', 'cancelled', 'refunded'];

const amount = (text: string | null | undefined): Money => parseMoney(text) ?? ZERO;

export function paidSales(sales: readonly Sale[]): Sale[] {
  return sales.filter((s) => s.status === 'paid');
}

export function paidTotal(sales: readonly Sale[]): Money {
  return sumMoney(paidSales(sales), (s) => amount(s.total_amount));
}

export function storeNameOf(stores: readonly Store[], id: string): string {
  return stores.find((s) => s.id === id)?.name ?? id;
}

export function saleName(sale: Pick<Sale, 'receipt_number' | 'id'>): string {
  return sale.receipt_number ?? sale.id;
}

// Sum of the line quantities, added in thousandths so 0.1 + 0.2 shows 0.3.
export function articleCount(sale: Pick<Sale, 'items'>): Quantity {
  return sale.items.reduce((sum, item) => sum + quantityOf(item.quantity), NO_QUANTITY);
}

export function searchText(sale: Sale, storeName: string): string {
  return [sale.receipt_number ?? '', storeName, ...sale.items.map((i) => i.label)].join(' ');
}

// What a line can still give back: sold less what earlier returns took (the server refuses more).
export function returnableQty(item: Pick<SaleItem, 'quantity' | 'returned_qty'>): Quantity {
  return remainingQuantity(quantityOf(item.quantity), quantityOf(item.returned_qty));
}

export function hasReturnable(sale: Pick<Sale, 'items'>): boolean {
  return sale.items.some((i) => returnableQty(i) > NO_QUANTITY);
}

// Once the returns credited the whole sale there is nothing left to refund.
export function canRefund(sale: Pick<Sale, 'status' | 'total_amount' | 'returned_amount'>): boolean {
  if (sale.status !== 'paid') return false;
  const total = amount(sale.total_amount);
  return !(total > ZERO && compareMoney(amount(sale.returned_amount), total) >= 0);
}

// A walk-in sale has no account to carry the credit to, and no owner for a credit note: it is refunded
// in cash.
export function refundModesFor(sale: Pick<Sale, 'customer_id'>): RefundMode[] {
  return sale.customer_id ? ['none', 'cash', 'account_credit'] : ['cash'];
}

export type RowAction = 'receipt' | 'invoice' | 'handover' | 'exchange' | 'resume';

export function rowActions(sale: Sale): RowAction[] {
  if (isOpenSale(sale)) return ['resume'];
  if (sale.status !== 'paid') return [];
  const out: RowAction[] = ['receipt', 'invoice'];
  if (!sale.fully_delivered) out.push('handover');
  if (sale.customer_id && hasReturnable(sale)) out.push('exchange');
  return out;
}

// A typed quantity kept between 0 and `max`; other texts stay as typed (a number being written,
// or empty) and count as nothing.
export function cappedText(typed: string, max: Quantity): string {
  const n = readQuantity(typed);
  if (n === null) return typed;
  if (n > max) return quantityText(max);
  if (n < NO_QUANTITY) return '0';
  return typed;
}

export function isPositiveQuantity(text: string | undefined): boolean {
  const q = text === undefined || text.trim() === '' ? null : parseQuantity(text);
  return q !== null && q > 0n;
}

// The lines that give something back, as the server takes them.
export function quantityLines(items: readonly SaleItem[], quantities: Readonly<Record<string, string>>): QuantityLine[] {
  return items.filter((i) => isPositiveQuantity(quantities[i.id])).map((i) => ({ sale_item_id: i.id, quantity: quantities[i.id].trim() }));
}

// ---- exchange -----------------------------------------------------------------------------------

export interface ExchangeOption {
  id: string;
  label: string;
  price: string;
}

export function exchangeOptions(products: readonly Product[]): ExchangeOption[] {
  return products.flatMap((p) =>
    (p.variants ?? []).filter(hasRetailPrice).map((v) => ({ id: v.id, label: p.name + ' — ' + v.name, price: v.display_price })),
  );
}

export interface NewItem {
  variantId: string;
  quantity: string;
  label: string;
}

export interface ExchangeSummary {
  returned: Money;
  taken: Money;
  difference: Money;
  // The credit note is worth more than the goods taken: the rest stays on it.
  surplus: boolean;
}

export function exchangeSummary(
  items: readonly SaleItem[],
  returned: Readonly<Record<string, string>>,
  news: readonly NewItem[],
  options: readonly ExchangeOption[],
): ExchangeSummary {
  const back = sumMoney(items, (i) => (isPositiveQuantity(returned[i.id]) ? multiplyMoney(amount(i.unit_price), parseQuantity(returned[i.id])!) : ZERO));
  const taken = sumMoney(news, (n) => {
    const price = amount(options.find((o) => o.id === n.variantId)?.price);
    return multiplyMoney(price, parseQuantity(n.quantity) ?? 0n);
  });
  const difference = taken > back ? taken - back : ZERO;
  return { returned: back, taken, difference, surplus: taken < back };
}
