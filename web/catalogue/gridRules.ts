// The rules of the variant grid, the move of a variant to another product and the merge of a
// duplicate record, without the page: lists, counts, bodies, checks and texts.
import { fold, type SearchSelectOption, type SearchSelectSource } from '../core/components';
import type { AttributeLabels } from '../core/records';
import { parseQuantity, quantityText } from '../core/quantity';
import type { MergeResult, Product, Variant, VariantGridBody } from './records';

// ---- the grid ----

export interface GridLabels {
  first: string;
  second: string;
}

export function gridLabels(labels: AttributeLabels | null | undefined): GridLabels {
  return { first: labels?.first || 'Taille', second: labels?.second || 'Couleur' };
}

export interface GridExamples {
  first: string;
  second: string;
  sku: string;
}

export const VARIANT_GRID_EXAMPLES: Record<'Taille' | 'Teinte' | 'Dosage', GridExamples> = {
  Taille: { first: 'S, M, L, XL', second: 'Noir, Blanc, Bleu nuit', sku: 'TS-COT-M-NOIR' },
  Teinte: { first: 'Blanc, Ivoire, Gris', second: '5 L, 10 L, 20 L', sku: 'PEI-BLANC-10L' },
  Dosage: { first: '500 mg, 1 g', second: 'Comprimé, Sirop', sku: 'PARA-500MG-COMPRIME' },
};

export function gridExamples(first: string): GridExamples {
  return VARIANT_GRID_EXAMPLES[first as keyof typeof VARIANT_GRID_EXAMPLES] ?? VARIANT_GRID_EXAMPLES.Taille;
}

// Comma-separated values, trimmed, blanks dropped, a value repeated whatever its case kept once.
export function splitAttributeList(text: string): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  for (const piece of text.split(',')) {
    const value = piece.trim();
    if (value === '' || seen.has(value.toLowerCase())) continue;
    seen.add(value.toLowerCase());
    out.push(value);
  }
  return out;
}

export function combinationCount(first: readonly string[], second: readonly string[]): number {
  if (first.length > 0 && second.length > 0) return first.length * second.length;
  return first.length + second.length;
}

export function countText(count: number, labels: GridLabels): string {
  return count === 0
    ? `Indiquez au moins une valeur (${labels.first.toLowerCase()} ou ${labels.second.toLowerCase()}).`
    : `${count} combinaison(s) à créer (les existantes sont ignorées).`;
}

export interface GridFields {
  first: string;
  second: string;
  sku_prefix: string;
  display_price: string;
  floor_price: string;
  cost_price: string;
  negotiable: boolean;
}

export const EMPTY_GRID: GridFields = {
  first: '',
  second: '',
  sku_prefix: '',
  display_price: '',
  floor_price: '',
  cost_price: '0',
  negotiable: true,
};

export function gridBody(f: GridFields): VariantGridBody {
  return {
    sizes: splitAttributeList(f.first),
    colors: splitAttributeList(f.second),
    sku_prefix: f.sku_prefix === '' ? null : f.sku_prefix,
    display_price: f.display_price,
    floor_price: f.floor_price,
    cost_price: f.cost_price === '' ? '0' : f.cost_price,
    negotiable: f.negotiable,
  };
}

export function gridSubmitDisabled(f: GridFields, busy: boolean): boolean {
  const count = combinationCount(splitAttributeList(f.first), splitAttributeList(f.second));
  return busy || count === 0 || f.display_price === '' || f.floor_price === '';
}

export function gridResultText(created: number, skipped: number): string {
  return `${created} variante(s) créée(s)` + (skipped > 0 ? `, ${skipped} déjà existante(s) ignorée(s)` : '') + '.';
}

// ---- moving a variant ----

const key = (text: string) => text.trim().toLowerCase();

export function activeVariants(p: Pick<Product, 'variants'>): Variant[] {
  return p.variants.filter((v) => v.is_active !== false);
}

// The text under the name field when the target has a variant of that name, or null.
export function nameClash(target: Product | undefined, newName: string): string | null {
  if (!target || !target.variants.some((v) => key(v.name) === key(newName))) return null;
  return `Ce produit a déjà une variante « ${newName.trim()} » : choisissez un autre nom.`;
}

export function unitMismatch(product: Pick<Product, 'base_unit'>, target: Product | undefined): string | null {
  if (!target || key(target.base_unit) === key(product.base_unit)) return null;
  return `Unités de stock différentes (« ${product.base_unit} » ≠ « ${target.base_unit} ») : déplacement impossible.`;
}

export function moveConfirmLabel(activeCount: number): string {
  return 'Je confirme le déplacement' + (activeCount <= 1 ? ' ; ce produit, sans variante, sera désactivé.' : '.');
}

// Null keeps the variant's name.
export function moveNewName(variant: Pick<Variant, 'name'>, typed: string): string | null {
  return typed === variant.name ? null : typed.trim();
}

// ---- merging a duplicate ----

export interface MergeTarget {
  variant: Variant;
  product: Product;
}

export function mergeTargetLabel(product: Pick<Product, 'name'>, variant: Pick<Variant, 'sku' | 'name'>): string {
  return (variant.sku ? variant.sku + ' · ' : '') + `${product.name} — ${variant.name}`;
}

// One target of the chooser, made when it is drawn or chosen, its label when it is read.
export class MergeTargetOption implements MergeTarget, SearchSelectOption {
  readonly value: string;

  constructor(
    readonly product: Product,
    readonly variant: Variant,
  ) {
    this.value = variant.id;
  }

  get label(): string {
    return mergeTargetLabel(this.product, this.variant);
  }
}

// Every variant of the other products, in their order. The panel opens on 50,000 of them and draws
// fifty: each is found by its product's and its variant's places, and made only when read.
export class MergeTargets implements SearchSelectSource {
  readonly length: number;
  private readonly productAt: Int32Array;
  private readonly variantAt: Int32Array;
  private readonly foldedNames: (string | undefined)[] = [];

  constructor(private readonly candidates: readonly Product[]) {
    let length = 0;
    for (const product of candidates) length += product.variants.length;
    this.length = length;
    this.productAt = new Int32Array(length);
    this.variantAt = new Int32Array(length);
    let i = 0;
    candidates.forEach((product, p) => {
      for (let v = 0; v < product.variants.length; v++, i++) {
        this.productAt[i] = p;
        this.variantAt[i] = v;
      }
    });
  }

  at(index: number): MergeTargetOption {
    const product = this.candidates[this.productAt[index]];
    return new MergeTargetOption(product, product.variants[this.variantAt[index]]);
  }

  // The label folded: each product's name once for all its variants.
  searched(index: number): string {
    const p = this.productAt[index];
    const variant = this.candidates[p].variants[this.variantAt[index]];
    const name = (this.foldedNames[p] ??= fold(this.candidates[p].name));
    return mergeTargetLabel({ name }, { sku: variant.sku && fold(variant.sku), name: fold(variant.name) });
  }

  find(value: string): MergeTargetOption | undefined {
    for (const product of this.candidates) for (const variant of product.variants) if (variant.id === value) return new MergeTargetOption(product, variant);
    return undefined;
  }
}

export function factorLabel(product: Pick<Product, 'base_unit'>, target: Product | undefined): string {
  return `1 ${product.base_unit} de cette fiche = combien de ${target?.base_unit ?? 'unités'} ?`;
}

// A packaging's factor as a plain number: "12.000" is 12.
export function plainFactor(factor: string | number): string {
  const q = parseQuantity(factor);
  return q === null ? String(factor) : quantityText(q);
}

export function factorUsable(factor: string): boolean {
  const n = Number(factor);
  return factor.trim() !== '' && Number.isFinite(n) && n > 0;
}

// The credited quantities added exactly, shown to three decimals at most with no trailing zero.
export function mergedTotal(result: MergeResult): string {
  const total = result.moved.reduce((sum, m) => sum + (parseQuantity(m.target_qty) ?? 0n), 0n);
  return quantityText(total);
}

export function mergedText(result: MergeResult, target: Product | undefined): string {
  return `Fusion effectuée : ${mergedTotal(result)} ${target?.base_unit || 'unités'} crédités sur la fiche conservée.`;
}
