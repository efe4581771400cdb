// The register catalogue's pure rules: what is offered, how a search narrows it, paging, stock
// badges and the promotion preview.
import { moneyText, parseMoney, type Money } from '../../core/money';
import { maxQuantity, NO_QUANTITY, quantityOf, quantityStep, readQuantity, type Quantity } from '../../core/quantity';
import { readDevice, writeDevice } from '../../core/storage';
import { hasRetailPrice, isStockOnlyType, type Product, type Promotion, type Variant } from '../../catalogue';

export const ALL = '__all__';

export interface StockInfo {
  qty: number;
  threshold: number;
}

// Only variants with a retail price, only sellable products that keep one.
export function reduceCatalogue(products: readonly Product[]): Product[] {
  const out: Product[] = [];
  for (const product of products) {
    if (isStockOnlyType(product.product_type)) continue;
    const variants = (product.variants ?? []).filter(hasRetailPrice);
    if (variants.length > 0) out.push(variants.length === product.variants.length ? product : { ...product, variants });
  }
  return out;
}

export function keepPromotions(list: readonly Promotion[]): Promotion[] {
  return list.filter((p) => p && typeof p === 'object' && 'scope' in p);
}

// Lower-cased search keys, made once per product so a keystroke only compares texts.
export interface SearchKeys {
  product: string;
  variants: string[];
}

const SEP = '\u0000';

export function searchKeysOf(product: Product): SearchKeys {
  return {
    product: ((product.name ?? '') + SEP + (product.family ?? '')).toLowerCase(),
    variants: product.variants.map((v) => ((v.sku ?? '') + SEP + (v.barcode ?? '') + SEP + (v.name ?? '')).toLowerCase()),
  };
}

export interface Entry {
  id: string;
  name: string;
  product: Product;
  variants: Variant[];
}

// A product of the catalogue with what the register derives from it, each made on first use and
// kept: the first tiles need neither search keys nor entries for the whole catalogue. The same
// product gives the same entry object from one search to the next, so tiles that stay on screen
// are not drawn again.
export class IndexedProduct {
  private searchKeys: SearchKeys | null = null;
  private grouped: Entry | null = null;
  private expanded: Entry[] | null = null;

  constructor(
    readonly product: Product,
    readonly position: number,
  ) {}

  get keys(): SearchKeys {
    return (this.searchKeys ??= searchKeysOf(this.product));
  }

  get entry(): Entry {
    const p = this.product;
    return (this.grouped ??= { id: p.id, name: p.name, product: p, variants: p.variants });
  }

  variantEntry(i: number): Entry {
    const p = this.product;
    const list = (this.expanded ??= []);
    return (list[i] ??= { id: p.id + ':' + p.variants[i].id, name: p.name + ' — ' + p.variants[i].name, product: p, variants: [p.variants[i]] });
  }
}

export function indexCatalogue(products: readonly Product[]): IndexedProduct[] {
  return products.map((product, position) => new IndexedProduct(product, position));
}

// Makes the search keys a slice at a time, each slice in a task of its own, so that the first
// search finds them made without the load or a keystroke paying for all of them. Returns a stop.
export function warmSearchKeys(items: readonly IndexedProduct[], slice = 500): () => void {
  let next = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const step = () => {
    const end = Math.min(items.length, next + slice);
    for (; next < end; next++) void items[next].keys;
    timer = next < items.length ? setTimeout(step, 0) : undefined;
  };
  timer = setTimeout(step, 0);
  return () => clearTimeout(timer);
}

export interface CatalogueFilter {
  search: string;
  category: string;
  vehicle: string;
}

function passes(item: IndexedProduct, filter: CatalogueFilter, text: string): boolean {
  const p = item.product;
  if (filter.category !== ALL && p.category !== filter.category) return false;
  if (filter.vehicle !== ALL && !(p.fitted_vehicle_ids ?? []).includes(filter.vehicle)) return false;
  if (text === '') return true;
  const keys = item.keys;
  return keys.product.includes(text) || keys.variants.some((k) => k.includes(text));
}

// The grouped list: filtered, most sold first, the catalogue's order between equal counts.
export function filterCatalogue(
  items: readonly IndexedProduct[],
  filter: CatalogueFilter,
  popularity: ReadonlyMap<string, number>,
): IndexedProduct[] {
  const text = filter.search.toLowerCase();
  const kept = items.filter((item) => passes(item, filter, text));
  if (popularity.size === 0) return kept;
  return kept.sort(
    (a, b) =>
      (popularity.get(b.product.id) ?? 0) - (popularity.get(a.product.id) ?? 0) || a.position - b.position,
  );
}

export function groupedEntries(items: readonly IndexedProduct[]): Entry[] {
  return items.map((item) => item.entry);
}

// One entry per variant for products with several; a search that only matches variants keeps those.
export function expandedEntries(items: readonly IndexedProduct[], search: string): Entry[] {
  const text = search.toLowerCase();
  const out: Entry[] = [];
  for (const item of items) {
    const { product } = item;
    if (product.variants.length <= 1) {
      out.push(item.entry);
      continue;
    }
    const all = text === '' || item.keys.product.includes(text);
    for (let i = 0; i < product.variants.length; i++) {
      if (all || item.keys.variants[i].includes(text)) out.push(item.variantEntry(i));
    }
  }
  return out;
}

export const PAGE_SIZES = [20, 50, 100, 0] as const;

export interface Page<T> {
  page: number;
  pageCount: number;
  rows: T[];
}

export function pageOf<T>(entries: readonly T[], page: number, size: number): Page<T> {
  if (size <= 0) return { page: 1, pageCount: 1, rows: entries.slice() };
  const pageCount = Math.max(1, Math.ceil(entries.length / size));
  const shown = Math.max(1, Math.min(page, pageCount));
  return { page: shown, pageCount, rows: entries.slice((shown - 1) * size, shown * size) };
}

export type Tone = 'danger' | 'warning' | 'success';

export interface StockSummary {
  qty: Quantity;
  threshold: Quantity;
  tone: Tone;
}

// A product none of whose variants has a stock row counts as out of stock.
export function stockSummary(product: Product, stock: ReadonlyMap<string, StockInfo>): StockSummary | null {
  if (product.product_type === 'service') return null;
  let qty = NO_QUANTITY;
  let threshold = NO_QUANTITY;
  for (const v of product.variants) {
    const info = stock.get(v.id);
    if (!info) continue;
    qty += quantityOf(info.qty);
    threshold += quantityOf(info.threshold);
  }
  const tone: Tone = qty <= NO_QUANTITY ? 'danger' : qty <= threshold ? 'warning' : 'success';
  return { qty, threshold, tone };
}

// A promotion's value in hundredths (of a per cent or of a franc), as the server keeps it.
function valueOf(promotion: Promotion): bigint | null {
  const v = parseMoney(promotion.value);
  return v === null || v < 0n ? null : v;
}

// The price the server charges with this promotion: a percentage is taken off in hundredths of a
// franc, rounded half up; never below 0.
export function promotionalPrice(price: Money, promotion: Promotion): Money {
  const value = valueOf(promotion) ?? 0n;
  const off = promotion.discount_type === 'percentage' ? (price * value + 5000n) / 10000n : value;
  const left = price - off;
  return left > 0n ? left : 0n;
}

// The server folds the case of ASCII letters only: "É" and "é" stay different there.
function asciiLower(text: string | null | undefined): string {
  return (text ?? '').replace(/[A-Z]/g, (c) => c.toLowerCase());
}

function sameText(a: string | null | undefined, b: string | null | undefined): boolean {
  return asciiLower(a) === asciiLower(b);
}

// The server's clock text: UTC, to the second, without zone.
export function serverNow(date: Date = new Date()): string {
  return date.toISOString().slice(0, 19);
}

export function promotionApplies(promotion: Promotion, product: Product, now: string): boolean {
  if (!promotion.is_active || valueOf(promotion) === null) return false;
  if (promotion.valid_from && now < promotion.valid_from) return false;
  if (promotion.valid_until && now > promotion.valid_until) return false;
  switch (promotion.scope) {
    case 'all':
      return true;
    case 'category':
      return sameText(promotion.scope_value, product.category);
    case 'family':
      return sameText(promotion.scope_value, product.family);
    case 'brand':
      return sameText(promotion.scope_value, product.brand);
    default:
      return false;
  }
}

function byServerOrder(a: Promotion, b: Promotion): number {
  const numeric = /^\d+$/;
  if (numeric.test(a.id) && numeric.test(b.id)) {
    const x = BigInt(a.id);
    const y = BigInt(b.id);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  return 0;
}

export interface Preview {
  promotion: Promotion;
  price: Money;
}

// The promotion the server would apply to this price: the lowest resulting price, the oldest
// promotion between equal prices; none when nothing lowers the price.
export function promotionFor(
  product: Product,
  price: Money,
  promotions: readonly Promotion[],
  now: string = serverNow(),
): Preview | null {
  let best: Preview | null = null;
  const ordered = promotions.filter((p) => promotionApplies(p, product, now)).sort(byServerOrder);
  for (const promotion of ordered) {
    const discounted = promotionalPrice(price, promotion);
    if (discounted < (best ? best.price : price)) best = { promotion, price: discounted };
  }
  return best;
}

export function lowestPrice(variants: readonly Variant[]): Money | null {
  let low: Money | null = null;
  for (const v of variants) {
    const p = parseMoney(v.display_price);
    if (p !== null && (low === null || p < low)) low = p;
  }
  return low;
}

export { moneyText };

export function nameHue(name: string): number {
  let h = 0;
  for (let i = 0; i < name.length; i++) h = (h * 31 + name.charCodeAt(i)) & 65535;
  return h % 360;
}

// ---- quantities of the variant dialog -------------------------------------------------------

// The least that can be sold: one step of the product's decimals (1 for pieces).
export function quantityMinimum(precision: number): Quantity {
  return quantityStep(precision);
}

export function stepDown(quantity: Quantity, precision: number): Quantity {
  return maxQuantity(quantityMinimum(precision), quantity - quantityStep(precision));
}

export function stepUp(quantity: Quantity, precision: number): Quantity {
  return quantity + quantityStep(precision);
}

// A typed value: an empty or unreadable field counts as 0, and nothing goes below the minimum.
export function typedQuantity(text: string, precision: number): Quantity {
  return maxQuantity(quantityMinimum(precision), readQuantity(text) ?? NO_QUANTITY);
}

// ---- stored view settings -------------------------------------------------------------------

export const VIEW_KEYS = {
  catalogView: 'pos.catalogView',
  variants: 'pos.catalogVariants',
  pageSize: 'pos.catalogPageSize',
} as const;

export type CatalogView = 'cards' | 'list';
export type VariantDisplay = 'grouped' | 'expanded';

export function readCatalogView(): CatalogView {
  return readDevice(VIEW_KEYS.catalogView) === 'list' ? 'list' : 'cards';
}

export function readVariantDisplay(): VariantDisplay {
  return readDevice(VIEW_KEYS.variants) === 'expanded' ? 'expanded' : 'grouped';
}

export function readPageSize(): number {
  const stored = readDevice(VIEW_KEYS.pageSize);
  const size = PAGE_SIZES.find((s) => String(s) === stored);
  return size ?? 20;
}

export function writeViewSettings(view: CatalogView, variants: VariantDisplay, pageSize: number): void {
  writeDevice(VIEW_KEYS.catalogView, view);
  writeDevice(VIEW_KEYS.variants, variants);
  writeDevice(VIEW_KEYS.pageSize, String(pageSize));
}

// A key pressed in a form field belongs to the field, not to the register's shortcuts.
export function fromField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName);
}

// Of those fields, the ones a cashier types into: the search takes the focus back after a line only
// when the focus is not in one of them (the amount received typed while the line was on its way
// stays where it is).
const NOT_TYPED_INPUTS = new Set(['button', 'checkbox', 'radio', 'submit', 'reset', 'image', 'range', 'color', 'file']);
export function typingElsewhere(active: Element | null, search: Element | null): boolean {
  if (active === search || !fromField(active)) return false;
  if (active instanceof HTMLInputElement) return !NOT_TYPED_INPUTS.has(active.type) && !active.readOnly && !active.disabled;
  return !(active instanceof HTMLTextAreaElement || active instanceof HTMLSelectElement) || !active.disabled;
}
