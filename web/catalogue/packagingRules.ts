// The rules of the packagings, wholesale tiers and pack cards that need no page: the edit rows and
// their bodies, the derived price placeholder, the copy from another variant, and the pack's
// component search and sums.
import { amountInputText, moneyText, multiplyMoney, parseMoney, sumMoney, type Money } from '../core/money';
import { parseScaled, units } from '../core/quantity';
import type { BundleItem, Packaging, PackagingBody, PriceTier, Product, Variant } from './records';

// ---- packagings ----

export interface PackagingRow {
  name: string;
  unit_label: string;
  factor: string;
  is_base: boolean;
  display_price: string;
  floor_price: string;
  cost_price: string;
}

export type CustomPrice = 'display_price' | 'floor_price' | 'cost_price';

export const EMPTY_PACKAGING_ROW: PackagingRow = {
  name: '',
  unit_label: '',
  factor: '',
  is_base: false,
  display_price: '',
  floor_price: '',
  cost_price: '',
};

export function packagingRow(p: Packaging): PackagingRow {
  return {
    name: p.name,
    unit_label: p.unit_label,
    factor: p.factor,
    is_base: p.is_base,
    display_price: amountInputText(p.display_price),
    floor_price: amountInputText(p.floor_price),
    cost_price: amountInputText(p.cost_price),
  };
}

// Every row in table order; a custom price goes only when filled.
export function packagingsBody(rows: readonly PackagingRow[]): PackagingBody[] {
  return rows.map((r) => ({
    name: r.name,
    unit_label: r.unit_label,
    factor: r.factor,
    is_base: r.is_base,
    ...(r.display_price !== '' && { display_price: r.display_price }),
    ...(r.floor_price !== '' && { floor_price: r.floor_price }),
    ...(r.cost_price !== '' && { cost_price: r.cost_price }),
  }));
}

// Factors are typed with any number of decimals; nine are kept, which no packaging goes beyond.
const FACTOR_DECIMALS = 9;
const FACTOR_SCALE = 10n ** BigInt(FACTOR_DECIMALS);

function roundedDivide(numerator: bigint, denominator: bigint): bigint {
  const half = denominator / 2n;
  return numerator < 0n ? -((-numerator + half) / denominator) : (numerator + half) / denominator;
}

// What a packaging costs at the variant's price of the same kind when its field is left empty:
// factor × price with two decimals and a point, or "linéaire" when either is 0 or not a number.
export function derivedPricePlaceholder(factor: string, price: string | null | undefined): string {
  const f = parseScaled(factor, FACTOR_DECIMALS);
  const p: Money | null = parseMoney(price ?? '0');
  if (f === null || p === null || f === 0n || p === 0n) return 'linéaire';
  return moneyText(roundedDivide(p * f, FACTOR_SCALE));
}

export function variantPrice(v: Variant | undefined, kind: CustomPrice): string {
  if (!v) return '0';
  return (kind === 'cost_price' ? v.cost_price : v[kind]) ?? '0';
}

const nameKey = (name: string) => name.trim().toLowerCase();

// The rows after a copy: a current row named like a copied one (trimmed, case aside) gives way,
// and the copies come after the rows that stay, in their order.
export function copyPackagings(current: readonly PackagingRow[], source: readonly Packaging[], withPrices: boolean): PackagingRow[] {
  const copies = source.map((p) => {
    const row = packagingRow(p);
    return withPrices ? row : { ...row, display_price: '', floor_price: '', cost_price: '' };
  });
  const copied = new Set(copies.map((c) => nameKey(c.name)));
  return [...current.filter((r) => !copied.has(nameKey(r.name))), ...copies];
}

export const NOTHING_TO_COPY_TEXT = "Cette variante n'a aucun conditionnement à copier.";

export function copiedText(count: number, sourceName: string): string {
  return `${count} conditionnement(s) copié(s) depuis « ${sourceName} » : vérifiez puis cliquez sur Enregistrer.`;
}

// ---- wholesale tiers ----

export interface TierRow {
  min_quantity: string;
  unit_price: string;
}

export function tierRow(t: PriceTier): TierRow {
  return { min_quantity: String(t.min_quantity), unit_price: amountInputText(t.unit_price) };
}

// The page neither sorts nor checks: an empty quantity is 0, the price goes as typed.
export function tiersBody(rows: readonly TierRow[]): PriceTier[] {
  return rows.map((r) => ({ min_quantity: r.min_quantity.trim() === '' ? 0 : Number(r.min_quantity), unit_price: r.unit_price }));
}

export const CLEAR_TIERS_QUESTION =
  'Supprimer tous les paliers de cette variante ? Les ventes en gros utiliseront alors le prix de gros ou le prix affiché.';

export function tiersSavedText(saved: readonly PriceTier[]): string {
  return saved.length === 0 ? 'Paliers supprimés.' : 'Paliers enregistrés.';
}

// ---- packs ----

export function componentCount(n: number): string {
  return `${n} composant${n > 1 ? 's' : ''}`;
}

export function collapsedPackText(isBundle: boolean, loaded: number): string {
  return isBundle ? `Pack de ${componentCount(loaded)}.` : "Cette variante n'est pas un pack.";
}

// The number typed in "Quantité": its integer part, at least 1.
export function packQuantity(text: string): number {
  const n = Math.trunc(Number(text));
  return Number.isFinite(n) && n > 1 ? n : 1;
}

export function itemSubtotal(item: BundleItem): Money {
  return multiplyMoney(parseMoney(item.component_display_price) ?? 0n, units(item.quantity));
}

export function packTotal(items: readonly BundleItem[]): Money {
  return sumMoney(items, itemSubtotal);
}

export interface ComponentChoice {
  variant_id: string;
  product_name: string;
  variant_name: string;
  sku: string | null;
  display_price: string;
}

export const PACK_SEARCH_MIN = 2;
export const PACK_SEARCH_SHOWN = 10;

// The active catalogue, ready to be searched at each keystroke: each product's lower-cased name
// made once per fetch.
export interface PackCatalogue {
  products: readonly Product[];
  names: readonly string[];
}

export function packCatalogue(products: readonly Product[]): PackCatalogue {
  return { products, names: products.map((p) => p.name.toLowerCase()) };
}

// Product names only, never the pack itself, in the catalogue's order, the first ten.
export function searchComponents(catalogue: PackCatalogue, text: string, packVariantId: string): ComponentChoice[] {
  if (text.length < PACK_SEARCH_MIN) return [];
  const q = text.toLowerCase();
  const out: ComponentChoice[] = [];
  for (let i = 0; i < catalogue.products.length && out.length < PACK_SEARCH_SHOWN; i++) {
    if (!catalogue.names[i].includes(q)) continue;
    const p = catalogue.products[i];
    for (const v of p.variants) {
      if (v.id === packVariantId) continue;
      out.push({ variant_id: v.id, product_name: p.name, variant_name: v.name, sku: v.sku, display_price: v.display_price });
      if (out.length === PACK_SEARCH_SHOWN) break;
    }
  }
  return out;
}

export const choiceLabel = (c: ComponentChoice) => `${c.product_name} — ${c.variant_name}`;
