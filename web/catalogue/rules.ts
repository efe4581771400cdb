// The product screens' rules that need no page: the list's remembered filters and cells, the
// creation body, the duplication's steps, and the sheet's edit bodies.
import { amountInputText } from '../core/money';
import { readTab, writeTab } from '../core/storage';
import {
  DIMENSION_MODES,
  PRODUCT_TYPES,
  PRODUCT_TYPE_LABELS,
  isStockOnlyType,
  type CatalogueRefItem,
  type DimensionMode,
  type NewProductBody,
  type NewVariantBody,
  type PackagingCopy,
  type Product,
  type ProductType,
  type ProductUpdateBody,
  type Variant,
  type VariantUpdateBody,
} from './records';

// ---- the list's filters ----

// The key the tab has kept them under since before the "zelko." scheme.
export const PRODUCT_FILTERS_KEY = 'durnam:filters:products';

export interface ProductListFilters {
  type: string;
  status: 'active' | 'inactive';
  query: string;
}

export const DEFAULT_PRODUCT_FILTERS: ProductListFilters = { type: '', status: 'active', query: '' };

export function loadProductListFilters(read: (key: string) => string | null = readTab): ProductListFilters {
  try {
    const text = read(PRODUCT_FILTERS_KEY);
    if (text === null) return DEFAULT_PRODUCT_FILTERS;
    const value: unknown = JSON.parse(text);
    const o = value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {};
    return {
      type: typeof o.type === 'string' ? o.type : '',
      status: o.status === 'inactive' ? 'inactive' : 'active',
      query: typeof o.query === 'string' ? o.query : '',
    };
  } catch {
    return DEFAULT_PRODUCT_FILTERS;
  }
}

export function saveProductListFilters(filters: ProductListFilters): void {
  writeTab(PRODUCT_FILTERS_KEY, JSON.stringify(filters));
}

export function typeLabel(type: string): string {
  return PRODUCT_TYPE_LABELS[type as ProductType] ?? type;
}

// The strip's text, or null when every filter is at its default.
export function filterStripText(f: ProductListFilters): string | null {
  if (f.type === '' && f.status === 'active' && f.query === '') return null;
  let text = 'Liste filtrée';
  if (f.status === 'inactive') text += ' · Inactifs';
  if (f.type !== '') text += ' · ' + typeLabel(f.type);
  if (f.query !== '') text += ' · recherche : « ' + f.query + ' »';
  return text;
}

// ---- the list's cells ----

export function shortDescription(text: string | null | undefined): string {
  if (!text) return '';
  const chars = Array.from(text);
  return chars.length > 60 ? chars.slice(0, 60).join('') + '...' : text;
}

// The "Prix affiche" cell: "—" for a stock-only type, "-" without a variant, otherwise the first
// variant's display price (shown with formatGnf).
export function listPriceCell(product: Pick<Product, 'product_type' | 'variants'>): '—' | '-' | { amount: string } {
  if (isStockOnlyType(product.product_type)) return '—';
  const first = product.variants[0];
  return first ? { amount: first.display_price } : '-';
}

// The text a search is matched against: the product's names, then every variant's codes.
export function productSearchText(p: Product): string {
  const parts = [p.name, p.category, p.family, p.brand, p.collection];
  for (const v of p.variants) parts.push(v.sku, v.barcode);
  return parts.map((x) => x ?? '').join(' ');
}

export function deletedText(name: string, mode: string): string {
  return mode === 'deactivated'
    ? `Produit "${name}" désactivé : il a déjà servi ou a du stock, son historique est conservé.`
    : `Produit "${name}" supprime.`;
}

export const deleteQuestion = (name: string) => `Supprimer le produit "${name}" ?`;

// ---- creation ----

export interface CreateFields {
  name: string;
  product_type: ProductType;
  category: string;
  family: string;
  brand: string;
  unit: string;
  base_unit: string;
  quantity_precision: number;
  dimension_mode: DimensionMode;
  sold_by_weight: boolean;
  description: string;
  variant_name: string;
  sku: string;
  barcode: string;
  variant_description: string;
  display_price: string;
  floor_price: string;
  cost_price: string;
  negotiable: boolean;
}

function knownType(type: string): ProductType {
  return (PRODUCT_TYPES as readonly string[]).includes(type) ? (type as ProductType) : 'finished_good';
}

function knownDimension(mode: string | undefined): DimensionMode {
  return (DIMENSION_MODES as readonly string[]).includes(mode ?? '') ? (mode as DimensionMode) : 'none';
}

export function createFieldsFrom(source?: Product | null): CreateFields {
  const v = source?.variants[0];
  return {
    name: source ? source.name + ' (copie)' : '',
    product_type: source ? knownType(source.product_type) : 'finished_good',
    category: source?.category ?? '',
    family: source?.family ?? '',
    brand: source?.brand ?? '',
    unit: source?.unit ?? '',
    base_unit: source?.base_unit ?? 'piece',
    quantity_precision: source?.quantity_precision ?? 0,
    dimension_mode: knownDimension(source?.dimension_mode),
    sold_by_weight: source?.sold_by_weight ?? false,
    description: source?.description ?? '',
    variant_name: v ? v.name : 'Standard',
    sku: '',
    barcode: '',
    variant_description: v?.description ?? '',
    display_price: v ? amountInputText(v.display_price) : '',
    floor_price: v ? amountInputText(v.floor_price) : '',
    cost_price: v ? amountInputText(v.cost_price ?? '0') || '0' : '0',
    negotiable: v ? v.negotiable : true,
  };
}

// Sold by weight counts in fractions: an integer count becomes thousandths.
export function withSoldByWeight<T extends { sold_by_weight: boolean; quantity_precision: number }>(
  fields: T,
  on: boolean,
): T {
  return { ...fields, sold_by_weight: on, quantity_precision: on && fields.quantity_precision === 0 ? 3 : fields.quantity_precision };
}

export const MISSING_FIELDS_TEXT = 'Nom, prix affiche et prix plancher sont obligatoires.';

// The name is tested as typed: blanks alone count as a name.
export function missingFields(f: CreateFields): boolean {
  if (f.name === '') return true;
  return !isStockOnlyType(f.product_type) && (f.display_price === '' || f.floor_price === '');
}

const orOmit = (value: string) => (value === '' ? undefined : value);

export function createBody(f: CreateFields, source?: Product | null): NewProductBody {
  const stockOnly = isStockOnlyType(f.product_type);
  const wholesale = source?.variants[0]?.wholesale_price;
  const variant: NewVariantBody = {
    name: f.variant_name === '' ? 'Standard' : f.variant_name,
    ...(f.sku !== '' && { sku: f.sku }),
    ...(f.barcode !== '' && { barcode: f.barcode }),
    ...(f.variant_description !== '' && { description: f.variant_description }),
    display_price: stockOnly ? '0' : f.display_price,
    floor_price: stockOnly ? '0' : f.floor_price,
    cost_price: f.cost_price === '' ? '0' : f.cost_price,
    ...(source && wholesale && { wholesale_price: wholesale }),
    negotiable: f.negotiable,
  };
  const body: NewProductBody = {
    name: f.name,
    base_unit: f.base_unit,
    quantity_precision: Number(f.quantity_precision),
    dimension_mode: f.dimension_mode,
    product_type: f.product_type,
    sold_by_weight: f.sold_by_weight,
    variants: [variant],
  };
  for (const key of ['description', 'category', 'family', 'brand', 'unit'] as const) {
    const value = orOmit(f[key]);
    if (value !== undefined) body[key] = value;
  }
  return body;
}

// ---- duplication ----

export function duplicationStrip(name: string): string {
  return `Duplication de « ${name} » : variantes et conditionnements repris, SKU et codes-barres vidés.`;
}

export function otherVariantsLine(source: Product): string | null {
  const n = source.variants.length - 1;
  return n > 0 ? `Les ${n} autre(s) variante(s) seront reprises à la création.` : null;
}

export function packagingCopies(v: Variant): PackagingCopy[] {
  return (v.packagings ?? []).map((k) => ({
    name: k.name,
    unit_label: k.unit_label,
    factor: k.factor,
    is_base: k.is_base,
    barcode: null,
  }));
}

export function copiedVariantBody(v: Variant, stockOnly: boolean): NewVariantBody {
  return {
    name: v.name,
    ...(v.description && { description: v.description }),
    display_price: stockOnly ? '0' : v.display_price,
    floor_price: stockOnly ? '0' : v.floor_price,
    cost_price: v.cost_price || '0',
    ...(v.wholesale_price && { wholesale_price: v.wholesale_price }),
    negotiable: v.negotiable,
  };
}

// One call of a creation, in order: the product, then per source variant its creation (not the
// first's) and its packagings (only when it has some).
export type CreationStep =
  | { kind: 'product' }
  | { kind: 'variant'; index: number }
  | { kind: 'packagings'; index: number };

export function creationSteps(source?: Product | null): CreationStep[] {
  const steps: CreationStep[] = [{ kind: 'product' }];
  (source?.variants ?? []).forEach((v, index) => {
    if (index > 0) steps.push({ kind: 'variant', index });
    if ((v.packagings ?? []).length > 0) steps.push({ kind: 'packagings', index });
  });
  return steps;
}

// What a creation has done so far: kept by the page so that a second submission resumes.
export interface CreationProgress {
  productId: string | null;
  // The new variant of each source variant, by index.
  variantIds: Record<number, string>;
  done: number;
  // The type the product was created with: the copies follow it, whatever the form says since.
  stockOnly: boolean;
}

export const NO_PROGRESS: CreationProgress = { productId: null, variantIds: {}, done: 0, stockOnly: false };

export interface CreationCalls {
  createProduct: (body: NewProductBody) => Promise<Product>;
  createVariant: (productId: string, body: NewVariantBody) => Promise<Variant>;
  replacePackagings: (variantId: string, packagings: PackagingCopy[]) => Promise<unknown>;
}

export class CreationStepError extends Error {
  constructor(
    readonly step: CreationStep,
    readonly progress: CreationProgress,
    override readonly cause: unknown,
  ) {
    super('creation step failed');
  }
}

export function stepLabel(step: CreationStep, source?: Product | null): string {
  if (step.kind === 'product') return 'Création du produit';
  const name = source?.variants[step.index]?.name ?? '';
  return step.kind === 'variant' ? `Création de la variante « ${name} »` : `Copie des conditionnements de « ${name} »`;
}

// Runs the steps left from `from`; each done step is counted before the next starts, so a
// failure leaves a progress from which nothing runs twice.
export async function runCreation(
  fields: CreateFields,
  source: Product | null | undefined,
  from: CreationProgress,
  calls: CreationCalls,
): Promise<CreationProgress> {
  const steps = creationSteps(source);
  let progress = from;
  for (let i = progress.done; i < steps.length; i++) {
    const step = steps[i];
    try {
      if (step.kind === 'product') {
        const made = await calls.createProduct(createBody(fields, source));
        const first = made.variants[0]?.id;
        progress = {
          productId: made.id,
          variantIds: first ? { 0: first } : {},
          done: i + 1,
          stockOnly: isStockOnlyType(fields.product_type),
        };
        continue;
      }
      const sourceVariant = source!.variants[step.index];
      if (step.kind === 'variant') {
        const made = await calls.createVariant(progress.productId!, copiedVariantBody(sourceVariant, progress.stockOnly));
        progress = { ...progress, variantIds: { ...progress.variantIds, [step.index]: made.id }, done: i + 1 };
      } else {
        await calls.replacePackagings(progress.variantIds[step.index], packagingCopies(sourceVariant));
        progress = { ...progress, done: i + 1 };
      }
    } catch (cause) {
      throw new CreationStepError(step, progress, cause);
    }
  }
  return progress;
}

// The names of a list, with the current value first when the list lacks it: a stored value is sent
// unchanged until another is picked.
export function nameOptions(list: readonly CatalogueRefItem[], current: string, empty?: string) {
  const names = list.map((e) => e.name);
  const options = names.map((n) => ({ value: n, label: n }));
  if (current !== '' && !names.includes(current)) options.unshift({ value: current, label: current });
  return empty === undefined ? options : [{ value: '', label: empty }, ...options];
}

// ---- the sheet ----

export interface ProductEditValues {
  name: string;
  product_type: ProductType;
  category: string;
  family: string;
  brand: string;
  collection: string;
  unit: string;
  base_unit: string;
  quantity_precision: number;
  dimension_mode: DimensionMode;
  description: string;
  sold_by_weight: boolean;
  is_active: boolean;
}

export function productEditValues(p: Product): ProductEditValues {
  return {
    name: p.name,
    product_type: knownType(p.product_type),
    category: p.category ?? '',
    family: p.family ?? '',
    brand: p.brand ?? '',
    collection: p.collection ?? '',
    unit: p.unit ?? '',
    base_unit: p.base_unit,
    quantity_precision: p.quantity_precision,
    dimension_mode: knownDimension(p.dimension_mode),
    description: p.description ?? '',
    sold_by_weight: p.sold_by_weight,
    is_active: p.is_active !== false,
  };
}

const orNull = (value: string) => (value === '' ? null : value);

export function productUpdateBody(e: ProductEditValues): ProductUpdateBody {
  return {
    name: e.name,
    description: orNull(e.description),
    category: orNull(e.category),
    family: orNull(e.family),
    brand: orNull(e.brand),
    collection: orNull(e.collection),
    unit: orNull(e.unit),
    base_unit: e.base_unit,
    quantity_precision: Number(e.quantity_precision),
    dimension_mode: e.dimension_mode,
    product_type: e.product_type,
    sold_by_weight: e.sold_by_weight,
    is_active: e.is_active,
  };
}

export interface VariantFormValues {
  name: string;
  sku: string;
  barcode: string;
  display_price: string;
  floor_price: string;
  cost_price: string;
  wholesale_price: string;
  description: string;
  negotiable: boolean;
}

export const EMPTY_VARIANT_FORM: VariantFormValues = {
  name: '',
  sku: '',
  barcode: '',
  display_price: '',
  floor_price: '',
  cost_price: '',
  wholesale_price: '',
  description: '',
  negotiable: true,
};

export function variantFormValues(v: Variant): VariantFormValues {
  return {
    name: v.name,
    sku: v.sku ?? '',
    barcode: v.barcode ?? '',
    display_price: amountInputText(v.display_price),
    floor_price: amountInputText(v.floor_price),
    cost_price: amountInputText(v.cost_price ?? ''),
    wholesale_price: amountInputText(v.wholesale_price ?? ''),
    description: v.description ?? '',
    negotiable: v.negotiable,
  };
}

export function newVariantBody(f: VariantFormValues, stockOnly: boolean): NewVariantBody {
  return {
    name: f.name === '' ? 'Standard' : f.name,
    sku: orNull(f.sku),
    barcode: orNull(f.barcode),
    description: orNull(f.description),
    display_price: stockOnly ? '0' : f.display_price,
    floor_price: stockOnly ? '0' : f.floor_price,
    cost_price: f.cost_price === '' ? '0' : f.cost_price,
    wholesale_price: orNull(f.wholesale_price),
    negotiable: f.negotiable,
  };
}

export function variantUpdateBody(f: VariantFormValues): VariantUpdateBody {
  return {
    name: f.name,
    sku: orNull(f.sku),
    barcode: orNull(f.barcode),
    description: orNull(f.description),
    display_price: f.display_price,
    floor_price: f.floor_price,
    cost_price: f.cost_price === '' ? '0' : f.cost_price,
    wholesale_price: orNull(f.wholesale_price),
    negotiable: f.negotiable,
  };
}

export const VARIANT_DEACTIVATED_TEXT = 'Variante désactivée : elle a déjà servi ou a du stock, son historique est conservé.';
