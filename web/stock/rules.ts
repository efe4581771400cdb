// The stock and purchasing screens' rules, without React: variant options, book quantities, the
// inventory gap, transfer charges, order lines and their amounts, the grid merge, receptions,
// foreign-currency amounts and the forecast's figures. Money and quantities stay exact.
import { multiplyMoney, parseMoney, ZERO, type Money } from '../core/money';
import { parseQuantity, quantityOf, quantityText, readQuantity, type Quantity } from '../core/quantity';
import type { Packaging, Product } from '../catalogue';
import { TRANSFER_CHARGE_DEFAULT_CATEGORIES, TRANSFER_CHARGE_KINDS } from './labels';
import type {
  CurrencyRate,
  ExpenseCategory,
  OrderLineBody,
  PurchaseOrder,
  PurchaseOrderItem,
  ReceiveBody,
  StockLevel,
  TransferCharge,
  TransferChargeKind,
} from './records';

export const NO_UNIT = 'unité(s)';

export interface VariantOption {
  id: string;
  label: string;
  unit?: string;
  packagings: Packaging[];
}

// Every variant of every product: "SKU · Produit — Variante".
export function variantOptions(products: readonly Product[]): VariantOption[] {
  const out: VariantOption[] = [];
  for (const p of products)
    for (const v of p.variants ?? [])
      out.push({
        id: v.id,
        label: (v.sku ? v.sku + ' · ' : '') + p.name + ' — ' + v.name,
        unit: p.base_unit || p.unit || undefined,
        packagings: v.packagings ?? [],
      });
  return out;
}

export function unitLabel(option: VariantOption | undefined): string {
  return option?.unit || NO_UNIT;
}

// A typed quantity ("" counts 0), in thousandths.
export function typedQuantity(text: string): Quantity {
  return readQuantity(text) ?? 0n;
}

// The quantity as the wire's number: at most three decimals, exact.
export function quantityNumber(quantity: Quantity): number {
  return Number(quantityText(quantity));
}

// The store's book quantity of the variant, reserved goods included: 0 without a row, none until
// both are chosen.
export function bookQuantity(levels: readonly StockLevel[], storeId: string, variantId: string): Quantity | null {
  if (!storeId || !variantId) return null;
  const row = levels.find((l) => l.store_id === storeId && l.variant_id === variantId);
  return row ? quantityOf(row.quantity) : 0n;
}

export function availableQuantity(level: StockLevel): Quantity {
  return quantityOf(level.quantity) - quantityOf(level.reserved);
}

export interface Gap {
  text: string;
  tone: 'secondary' | 'success' | 'warning';
}

// What a count changes: "+2" in green, "-4" in amber, "0" in grey.
export function inventoryGap(counted: Quantity, book: Quantity): Gap {
  const gap = counted - book;
  const text = 'Écart : ' + (gap > 0n ? '+' : '') + quantityText(gap) + ' ' + NO_UNIT;
  return { text, tone: gap === 0n ? 'secondary' : gap > 0n ? 'success' : 'warning' };
}

export interface ChargeRow {
  amount: string;
  category_id: string;
}
export type ChargeRows = Record<TransferChargeKind, ChargeRow>;

export const EMPTY_CHARGES: ChargeRows = {
  transport: { amount: '', category_id: '' },
  handling_source: { amount: '', category_id: '' },
  handling_destination: { amount: '', category_id: '' },
  other: { amount: '', category_id: '' },
};

export function chargeAbove0(row: ChargeRow): boolean {
  const amount = parseMoney(row.amount);
  return amount !== null && amount > ZERO;
}

// The charges a transfer sends: the kinds whose amount is above 0, in their order.
export function chargesToSend(rows: ChargeRows, accountId: string, description: string): TransferCharge[] {
  return TRANSFER_CHARGE_KINDS.filter((kind) => chargeAbove0(rows[kind])).map((kind) => {
    const charge: TransferCharge = { kind, amount: rows[kind].amount, account_id: accountId };
    if (rows[kind].category_id) charge.category_id = rows[kind].category_id;
    if (kind === 'other' && description.trim() !== '') charge.description = description.trim();
    return charge;
  });
}

// Each kind without a category takes the first one named exactly as its default; a choice stays.
export function withDefaultCategories(rows: ChargeRows, categories: readonly ExpenseCategory[]): ChargeRows {
  if (categories.length === 0) return rows;
  let changed = false;
  const next = { ...rows };
  for (const kind of TRANSFER_CHARGE_KINDS) {
    if (rows[kind].category_id) continue;
    const found = categories.find((c) => c.name === TRANSFER_CHARGE_DEFAULT_CATEGORIES[kind]);
    if (!found) continue;
    next[kind] = { ...rows[kind], category_id: found.id };
    changed = true;
  }
  return changed ? next : rows;
}

// ---- purchase order lines ---------------------------------------------------------------------

export interface PurchaseOrderLineInput {
  variant_id: string;
  quantity: string; // as typed: in the packaging when there is one, else in the base unit
  unit_cost: string; // per packaging when there is one, in the order's currency
  line_note: string;
  packaging_id: string | null;
  free?: boolean;
  label?: string;
}

export function newStockLine(): PurchaseOrderLineInput {
  return { variant_id: '', quantity: '1', unit_cost: '0', line_note: '', packaging_id: null };
}
export function newFreeLine(): PurchaseOrderLineInput {
  return { ...newStockLine(), free: true, label: '' };
}

export function isCompleteLine(line: PurchaseOrderLineInput): boolean {
  return line.free ? (line.label ?? '').trim() !== '' : line.variant_id !== '';
}

// Quantity × unit cost, each 0 when it is not a number.
export function lineAmount(line: PurchaseOrderLineInput): Money {
  const cost = parseMoney(line.unit_cost) ?? ZERO;
  return multiplyMoney(cost, readQuantity(line.quantity) ?? 0n);
}

export function linesTotal(lines: readonly PurchaseOrderLineInput[]): Money {
  return lines.filter(isCompleteLine).reduce((sum, line) => sum + lineAmount(line), ZERO);
}

// The complete lines as the order bodies carry them.
export function linesToSend(lines: readonly PurchaseOrderLineInput[], confirmed = false): OrderLineBody[] {
  return lines.filter(isCompleteLine).map((line) => {
    const body: OrderLineBody = { quantity: quantityNumber(typedQuantity(line.quantity)) };
    if (line.free) body.label = (line.label ?? '').trim();
    else body.variant_id = line.variant_id;
    if (line.unit_cost !== '') body.unit_cost = line.unit_cost;
    if (line.line_note !== '') body.line_note = line.line_note;
    if (!line.free && line.packaging_id) body.packaging_id = line.packaging_id;
    if (confirmed) body.price_confirmed = true;
    return body;
  });
}

// A stored order reopened in the editor: every line per base unit, without a packaging.
export function linesOfOrder(order: PurchaseOrder): PurchaseOrderLineInput[] {
  if (order.items.length === 0) return [newStockLine()];
  return order.items.map((item) => ({
    variant_id: item.variant_id ?? '',
    quantity: quantityText(quantityOf(item.quantity)),
    unit_cost: item.unit_cost_fx ?? item.unit_cost,
    line_note: item.line_note ?? '',
    packaging_id: null,
    ...(item.variant_id === null ? { free: true, label: item.label } : {}),
  }));
}

export interface GridLine {
  variant_id: string;
  quantity: string;
  unit_cost: string;
}

// The grid's lines go into the order: a variant already there has its first line updated (quantity
// and cost replaced, note kept, packaging cleared) and its other lines removed; a new one is added at
// the end. Free lines and lines of other variants stay where they are; empty new lines give way.
export function mergeGridLines(current: readonly PurchaseOrderLineInput[], grid: readonly GridLine[]): PurchaseOrderLineInput[] {
  if (grid.length === 0) return [...current];
  const byVariant = new Map(grid.map((g) => [g.variant_id, g]));
  const placed = new Set<string>();
  const out: PurchaseOrderLineInput[] = [];
  for (const line of current) {
    if (!line.free && line.variant_id === '') continue;
    const g = !line.free ? byVariant.get(line.variant_id) : undefined;
    if (!g) {
      out.push(line);
      continue;
    }
    if (placed.has(g.variant_id)) continue;
    placed.add(g.variant_id);
    out.push({ ...line, quantity: g.quantity, unit_cost: g.unit_cost, packaging_id: null });
  }
  for (const g of grid)
    if (!placed.has(g.variant_id))
      out.push({ variant_id: g.variant_id, quantity: g.quantity, unit_cost: g.unit_cost, line_note: '', packaging_id: null });
  return out;
}

export interface GridVariant {
  id: string;
  name: string;
  size?: string | null;
  color?: string | null;
}
export interface GridModel {
  id: string;
  name: string;
  variants: GridVariant[];
}

export function gridModels(products: readonly Product[]): GridModel[] {
  return products
    .filter((p) => (p.variants ?? []).some((v) => !!v.size || !!v.color))
    .map((p) => ({
      id: p.id,
      name: p.name,
      variants: p.variants.map((v) => ({ id: v.id, name: v.name, size: v.size ?? null, color: v.color ?? null })),
    }));
}

// Sizes and colours in order of first appearance; a missing one is "" (headed "—").
export function gridAxes(model: GridModel): { sizes: string[]; colors: string[] } {
  const sizes: string[] = [];
  const colors: string[] = [];
  for (const v of model.variants) {
    const size = v.size ?? '';
    const color = v.color ?? '';
    if (!sizes.includes(size)) sizes.push(size);
    if (!colors.includes(color)) colors.push(color);
  }
  return { sizes, colors };
}

export function gridCell(model: GridModel, size: string, color: string): GridVariant | undefined {
  return model.variants.find((v) => (v.size ?? '') === size && (v.color ?? '') === color);
}

// The variants typed above 0, in the model's order, each at the grid's cost.
export function gridLines(model: GridModel | undefined, typed: Record<string, string>, cost: string): GridLine[] {
  if (!model) return [];
  return model.variants
    .filter((v) => typedQuantity(typed[v.id] ?? '') > 0n)
    .map((v) => ({ variant_id: v.id, quantity: quantityText(typedQuantity(typed[v.id] ?? '')), unit_cost: cost }));
}

export function gridPieces(lines: readonly GridLine[]): Quantity {
  return lines.reduce((sum, l) => sum + typedQuantity(l.quantity), 0n);
}

export const USUAL_PRICE_MARK = 'prix habituel de cette variante';

export function isUsualPriceRefusal(message: string): boolean {
  return message.includes(USUAL_PRICE_MARK);
}

export function usualPriceQuestion(message: string): string {
  return message + '\n\nContinuer quand même ?';
}

// The rate a currency takes: none for GNF, else the exchange rates' own, else none.
export function rateOf(currency: string, rates: readonly CurrencyRate[]): string {
  if (currency === 'GNF') return '';
  return rates.find((r) => r.currency_code === currency)?.rate_to_base ?? '';
}

export function orderReference(order: Pick<PurchaseOrder, 'id' | 'reference'>): string {
  return order.reference || order.id.slice(0, 8);
}

// ---- receptions --------------------------------------------------------------------------------

export function remainderOf(item: PurchaseOrderItem): Quantity {
  return quantityOf(item.quantity) - quantityOf(item.received_qty);
}

export function totalAfter(item: PurchaseOrderItem, typed: string): Quantity {
  return quantityOf(item.received_qty) + typedQuantity(typed);
}

export type ReceptionCheck = { error: string } | { lines: ReceiveBody['lines'] };

// Every stock line is sent with its cumulative quantity; free lines never. An order of free lines
// only is received with no line at all, which bills them.
export function receptionLines(items: readonly PurchaseOrderItem[], typed: Record<string, string>): ReceptionCheck {
  const stock = items.filter((i) => i.variant_id !== null);
  for (const item of stock)
    if (totalAfter(item, typed[item.variant_id as string] ?? '') > quantityOf(item.quantity))
      return { error: item.label + ' : la quantité dépasse le reste à recevoir (' + quantityText(remainderOf(item)) + ').' };
  if (stock.length > 0 && !stock.some((i) => typedQuantity(typed[i.variant_id as string] ?? '') > 0n))
    return { error: 'Indiquez la quantité reçue sur au moins une ligne.' };
  return {
    lines: stock.map((i) => ({
      variant_id: i.variant_id as string,
      received_qty: quantityText(totalAfter(i, typed[i.variant_id as string] ?? '')),
    })),
  };
}

// A chosen day as midnight UTC.
export function midnightUtc(date: string): string {
  return date + 'T00:00:00.000Z';
}

// ---- money in a currency -----------------------------------------------------------------------

const DECIMAL = /^(\d+)(?:\.(\d*))?$/;

// An amount times a rate, both exact decimals, to the hundredth half up; null when either is
// missing or not a number.
export function timesRate(amountText: string, rateText: string): Money | null {
  const amount = parseMoney(amountText);
  const match = DECIMAL.exec(rateText.trim());
  if (amount === null || !match) return null;
  const decimals = match[2] ?? '';
  const rate = BigInt(match[1] + decimals);
  const scale = 10n ** BigInt(decimals.length);
  const product = amount * rate;
  return (product + scale / 2n) / scale;
}

// The sum of every supplier's balance: advances lower it.
export function totalOwed(balances: readonly string[]): Money {
  return balances.reduce((sum, b) => sum + (parseMoney(b) ?? ZERO), ZERO);
}

// ---- forecast ----------------------------------------------------------------------------------

const fixed = (digits: number) =>
  new Intl.NumberFormat('fr-FR', { minimumFractionDigits: digits, maximumFractionDigits: digits, roundingMode: 'halfExpand' } as Intl.NumberFormatOptions);
const TWO = fixed(2);
const ONE = fixed(1);

export function formatDailySales(value: number): string {
  return TWO.format(value);
}
export function formatDaysRemaining(value: number | null): string {
  return value === null ? '∞' : ONE.format(value);
}

export function forecastTotal(rows: readonly { recommended_quantity: number; unit_cost: string }[]): Money {
  return rows.reduce(
    (sum, r) => sum + multiplyMoney(parseMoney(r.unit_cost) ?? ZERO, parseQuantity(r.recommended_quantity) ?? 0n),
    ZERO,
  );
}

const RATE = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 6 });

// A rate as French readers write it ("17,5"); shown only, never computed with.
export function formatRate(rate: string | number | null | undefined): string {
  const n = typeof rate === 'number' ? rate : Number(rate ?? '');
  return rate === null || rate === undefined || rate === '' || !Number.isFinite(n) ? '' : RATE.format(n);
}

// Today in UTC as an ISO date.
export function todayUtc(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

// One key per payment, made when its form starts and kept until the server has it.
export function newPaymentKey(): string {
  const random = globalThis.crypto?.randomUUID?.();
  return 'supplier-payment-' + (random ?? Date.now().toString(36) + '-' + Math.random().toString(36).slice(2));
}
