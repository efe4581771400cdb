// What the production screens compute before they send or show: quantities rounded to the
// thousandth (exactly, as thousandths), the recipe's costs and shelf life, the quantities a
// completion expects and the corrections it sends, the plan check's quantity, days to expiry and
// the sum of a batch's shares.
import { amountInputText } from '../core/money';
import { formatQuantity, quantityText, readQuantity, scaledFromNumber, type Quantity } from '../core/quantity';
import type { Tone } from '../core/format';
import type { Bom, BomBody, CatalogueProduct } from './records';

// A number to the nearest thousandth, as thousandths; what is not a finite number is 0.
export function round3(value: number): Quantity {
  return scaledFromNumber(value, 3) ?? 0n;
}

// Yields, component and by-product quantities and planned quantities: at least 0.001, and 1 for
// what rounds to 0 (an emptied field, 0, less than 0.0005).
export function positiveQuantity(value: number): Quantity {
  const rounded = round3(value);
  if (rounded === 0n) return 1000n;
  return rounded > 1n ? rounded : 1n;
}

// A quantity of the wire as a JSON number: the server reads quantities as numbers.
export function quantityNumber(quantity: Quantity): number {
  return Number(quantityText(quantity));
}

// The number a number field holds; its emptied text is 0.
export function fieldNumber(text: string): number {
  return text.trim() === '' ? 0 : Number(text);
}

// Shelf life: none when the field is empty; otherwise at least one whole day, 1 for 0 or no number.
export function shelfLifeDays(text: string): number | null {
  if (text.trim() === '') return null;
  const days = Math.trunc(Number(text));
  if (!Number.isFinite(days) || days === 0) return 1;
  return Math.max(1, days);
}

// A cost per run as a plain decimal text: "1500.5"; "0" for an empty field or no amount.
export function costText(text: string): string {
  return amountInputText(text) || '0';
}

// The plan check of the recipes list: the whole part of "Qté plan", at least 1.
export function planCheckQuantity(text: string): number {
  const whole = Math.trunc(Number(text));
  return Number.isFinite(whole) && whole > 0 ? whole : 1;
}

export interface VariantOption {
  value: string;
  label: string;
  unit: string;
}

// Every variant of every product: "SKU · Produit — Variante", with the product's unit.
export function variantOptions(products: readonly CatalogueProduct[]): VariantOption[] {
  return products.flatMap((p) =>
    p.variants.map((v) => ({
      value: v.id,
      label: (v.sku ? v.sku + ' · ' : '') + p.name + ' — ' + v.name,
      unit: p.unit ?? p.base_unit ?? '',
    })),
  );
}

export function labelOf(options: readonly VariantOption[], variantId: string): string {
  return options.find((o) => o.value === variantId)?.label ?? variantId;
}

export type Expected = Map<string, Quantity>;

function divideRounded(numerator: bigint, denominator: bigint): bigint {
  const half = denominator / 2n;
  return numerator < 0n ? -((-numerator + half) / denominator) : (numerator + half) / denominator;
}

// What the recipe gives for `produced` of its output: each line's quantity × produced ÷ yield, to
// the thousandth; the later line wins for a variant listed twice. None without a recipe or above 0.
export function expectedQuantities(recipe: Bom | undefined, produced: number): { components: Expected; byProducts: Expected } | null {
  const made = round3(produced);
  if (!recipe || !(produced > 0) || made <= 0n) return null;
  const yieldQ = round3(recipe.output_quantity);
  if (yieldQ <= 0n) return null;
  const scale = (lines: readonly { variant_id: string; quantity: number }[]) => {
    const out: Expected = new Map();
    for (const l of lines) out.set(l.variant_id, divideRounded(round3(l.quantity) * made, yieldQ));
    return out;
  };
  return { components: scale(recipe.components), byProducts: scale(recipe.by_products) };
}

// The lines whose typed value, rounded, differs from what the recipe gives; an emptied field is 0.
export function corrections(fields: Readonly<Record<string, string>>, expected: Expected): { variant_id: string; quantity: string }[] {
  const out: { variant_id: string; quantity: string }[] = [];
  for (const [variantId, wanted] of expected) {
    const typed = round3(fieldNumber(fields[variantId] ?? ''));
    if (typed !== wanted) out.push({ variant_id: variantId, quantity: quantityText(typed) });
  }
  return out;
}

// The fields of a completion, filled with what the recipe gives (empty without an expectation).
export function expectedFields(expected: Expected | undefined, variantIds: readonly string[]): Record<string, string> {
  const out: Record<string, string> = {};
  for (const id of variantIds) {
    const q = expected?.get(id);
    out[id] = q === undefined ? '' : quantityText(q);
  }
  return out;
}

// Days from today's local midnight to the expiry date, read as a local date too; none for an
// empty text or one that is no date.
export function daysToExpiry(expiry: string | null | undefined, today: Date = new Date()): number | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec(expiry ?? '');
  if (!match) return null;
  const date = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  if (Number.isNaN(date.getTime()) || date.getDate() !== Number(match[3])) return null;
  const midnight = new Date(today.getFullYear(), today.getMonth(), today.getDate());
  return Math.round((date.getTime() - midnight.getTime()) / 86_400_000);
}

export function expiryBadge(days: number): { text: string; tone: Tone } {
  if (days < 0) return { text: 'Périmé', tone: 'danger' };
  return { text: 'J-' + days, tone: days <= 30 ? 'warning' : 'success' };
}

// A batch's articles: finished units and by-products.
export function batchTotal(batch: { quantity: number; secondary_quantity: number }): Quantity {
  return round3(batch.quantity) + round3(batch.secondary_quantity);
}

export interface ShareRow {
  employee_id: string;
  quantity: string;
}

// What is sent: the rows with an employee and a quantity above 0, the quantity as typed.
export function sharesToSend(rows: readonly ShareRow[]): ShareRow[] {
  return rows.filter((r) => r.employee_id !== '' && Number(r.quantity) > 0).map((r) => ({ employee_id: r.employee_id, quantity: r.quantity }));
}

// The shares' sum, each quantity read as a number (0 when empty or unreadable).
export function shareSum(rows: readonly { quantity: string }[]): Quantity {
  return rows.reduce((sum, r) => sum + (readQuantity(r.quantity) ?? 0n), 0n);
}

export function quantityLabel(quantity: Quantity): string {
  return formatQuantity(quantity);
}

// Dates as dd/mm/yyyy (an instant on the local calendar); a text that is no date as it is, an
// empty one as "—".
export function frDate(text: string | null | undefined): string {
  if (!text) return '—';
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (match) return `${match[3]}/${match[2]}/${match[1]}`;
  const instant = new Date(text);
  if (!/^\d{4}-\d{2}-\d{2}T/.test(text) || Number.isNaN(instant.getTime())) return text;
  return instant.toLocaleDateString('fr-FR', { day: '2-digit', month: '2-digit', year: 'numeric' });
}

export interface BomForm {
  name: string;
  output: string;
  yield: string;
  labor: string;
  overhead: string;
  shelf: string;
  components: { variant: string; quantity: string }[];
  byProducts: { variant: string; quantity: string; note: string }[];
  next: string;
}

export const EMPTY_BOM_FORM: BomForm = {
  name: '',
  output: '',
  yield: '1',
  labor: '0',
  overhead: '0',
  shelf: '',
  components: [{ variant: '', quantity: '1' }],
  byProducts: [],
  next: '',
};

// The form of a recipe read back for its edit.
export function bomForm(bom: Bom): BomForm {
  return {
    name: bom.name,
    output: bom.output_variant_id,
    yield: String(bom.output_quantity),
    labor: amountInputText(bom.labor_cost) || '0',
    overhead: amountInputText(bom.overhead_cost) || '0',
    shelf: bom.shelf_life_days ? String(bom.shelf_life_days) : '',
    components: bom.components.map((c) => ({ variant: c.variant_id, quantity: String(c.quantity) })),
    byProducts: bom.by_products.map((b) => ({ variant: b.variant_id, quantity: String(b.quantity), note: b.note ?? '' })),
    next: bom.next_bom_id ?? '',
  };
}

const formQuantity = (text: string) => quantityNumber(positiveQuantity(fieldNumber(text)));

// What the form sends, or the first check that fails. Rows without a variant are dropped.
export function bomBody(form: BomForm, creating: boolean): { body: BomBody } | { error: string } {
  const components = form.components.filter((c) => c.variant !== '');
  if (form.name.trim() === '') return { error: 'Le nom de la nomenclature est obligatoire.' };
  if (creating && form.output === '') return { error: 'Sélectionnez le produit fini.' };
  if (components.length === 0) return { error: 'Ajoutez au moins un composant.' };
  const body: BomBody = {
    name: form.name.trim(),
    output_quantity: formQuantity(form.yield),
    labor_cost: costText(form.labor),
    overhead_cost: costText(form.overhead),
    shelf_life_days: shelfLifeDays(form.shelf),
    components: components.map((c) => ({ variant_id: c.variant, quantity: formQuantity(c.quantity) })),
    by_products: form.byProducts
      .filter((b) => b.variant !== '')
      .map((b) => ({ variant_id: b.variant, quantity: formQuantity(b.quantity), note: b.note.trim() === '' ? null : b.note.trim() })),
    next_bom_id: form.next === '' ? null : form.next,
  };
  if (creating) body.output_variant_id = form.output;
  return { body };
}
