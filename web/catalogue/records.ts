// Records of the catalogue API (products, variants, packagings, vehicles, popularity, promotions)
// and the product vocabulary the other areas share.

export type ProductType = 'finished_good' | 'intermediate' | 'raw_material' | 'consumable' | 'service';
export type DimensionMode = 'none' | 'length_m' | 'area_m2' | 'weight_kg' | 'volume_m3';
export type PromotionDiscountType = 'percentage' | 'fixed';
export type PromotionScope = 'all' | 'category' | 'family' | 'brand';

export interface Packaging {
  id: string;
  name: string;
  unit_label: string;
  factor: string;
  is_base: boolean;
  barcode: string | null;
  display_price: string | null;
  floor_price: string | null;
  cost_price: string | null;
}

export interface Variant {
  id: string;
  name: string;
  sku: string | null;
  barcode: string | null;
  description?: string | null;
  display_price: string;
  floor_price: string;
  cost_price?: string;
  wholesale_price?: string | null;
  negotiable: boolean;
  is_active?: boolean;
  is_bundle?: boolean;
  image_url?: string | null;
  size?: string | null;
  color?: string | null;
  packagings?: Packaging[];
}

export interface Product {
  id: string;
  name: string;
  description?: string | null;
  category: string | null;
  family: string | null;
  brand?: string | null;
  collection?: string | null;
  unit?: string | null;
  base_unit: string;
  quantity_precision: number;
  dimension_mode?: DimensionMode;
  product_type: ProductType | (string & {});
  sold_by_weight: boolean;
  is_active?: boolean;
  image_url: string | null;
  fitted_vehicle_ids?: string[];
  variants: Variant[];
}

export interface Vehicle {
  id: string;
  label: string;
}

export interface ProductPopularity {
  product_id: string;
  sales_count: number;
}

export interface Promotion {
  id: string;
  name: string;
  discount_type: PromotionDiscountType | (string & {});
  value: string;
  scope: PromotionScope | (string & {});
  scope_value: string | null;
  valid_from: string | null;
  valid_until: string | null;
  is_active: boolean;
}

export const PRODUCT_TYPES: readonly ProductType[] = ['finished_good', 'intermediate', 'raw_material', 'consumable', 'service'];

export const PRODUCT_TYPE_LABELS: Record<ProductType, string> = {
  finished_good: 'Produit fini',
  intermediate: 'Semi-fini',
  raw_material: 'Matiere premiere',
  consumable: 'Consommable',
  service: 'Service',
};

export const PRODUCT_TYPE_BADGES: Record<ProductType, string> = {
  finished_good: 'bg-success-subtle text-success',
  intermediate: 'bg-warning-subtle text-warning',
  raw_material: 'bg-secondary-subtle text-secondary',
  consumable: 'bg-secondary-subtle text-secondary',
  service: 'bg-info-subtle text-info',
};

export const DIMENSION_MODES: readonly DimensionMode[] = ['none', 'length_m', 'area_m2', 'weight_kg', 'volume_m3'];

export const DIMENSION_MODE_LABELS: Record<DimensionMode, string> = {
  none: 'Aucune',
  length_m: 'Longueur (m)',
  area_m2: 'Surface (m²)',
  weight_kg: 'Poids (kg)',
  volume_m3: 'Volume (m³)',
};

export const PROMOTION_SCOPE_LABELS: Record<PromotionScope, string> = {
  all: 'Tous les produits',
  category: 'Catégorie',
  family: 'Famille',
  brand: 'Marque',
};

// Bought, stocked and consumed, never sold.
export function isStockOnlyType(type: string | null | undefined): boolean {
  return !!type && (type === 'raw_material' || type === 'consumable');
}

function amountOf(value: string | number | null | undefined): number {
  const n = typeof value === 'number' ? value : Number(value ?? 0);
  return Number.isFinite(n) ? n : 0;
}

export function hasRetailPrice(variant: Pick<Variant, 'display_price'>): boolean {
  return amountOf(variant.display_price) > 0;
}

export function hasAnyPrice(variant: Pick<Variant, 'display_price' | 'wholesale_price'>): boolean {
  return hasRetailPrice(variant) || amountOf(variant.wholesale_price) > 0;
}

// The reply of a deletion: a variant or product with history is only deactivated.
export interface VariantDeleteResult {
  mode: 'deleted' | 'deactivated' | (string & {});
}

// An entry of the catalogue's reference lists (categories, families, brands, collections, units).
export interface CatalogueRefItem {
  id: string;
  name: string;
  description?: string | null;
}

export interface ImageUploadResult {
  image_url: string;
}

export interface NewVariantBody {
  name: string;
  sku?: string | null;
  barcode?: string | null;
  description?: string | null;
  display_price: string;
  floor_price: string;
  cost_price: string;
  wholesale_price?: string | null;
  negotiable: boolean;
}

export interface NewProductBody {
  name: string;
  description?: string;
  category?: string;
  family?: string;
  brand?: string;
  unit?: string;
  base_unit: string;
  quantity_precision: number;
  dimension_mode: DimensionMode;
  product_type: ProductType;
  sold_by_weight: boolean;
  variants: NewVariantBody[];
}

export interface ProductUpdateBody {
  name: string;
  description: string | null;
  category: string | null;
  family: string | null;
  brand: string | null;
  collection: string | null;
  unit: string | null;
  base_unit: string;
  quantity_precision: number;
  dimension_mode: DimensionMode;
  product_type: ProductType;
  sold_by_weight: boolean;
  is_active: boolean;
}

export interface VariantUpdateBody {
  name?: string;
  sku?: string | null;
  barcode?: string | null;
  description?: string | null;
  display_price?: string;
  floor_price?: string;
  cost_price?: string;
  wholesale_price?: string | null;
  negotiable?: boolean;
  is_active?: boolean;
}

export interface PackagingCopy {
  name: string;
  unit_label: string;
  factor: string;
  is_base: boolean;
  barcode: null;
}

// A wholesale quantity tier: from `min_quantity` on, the unit price is `unit_price`.
export interface PriceTier {
  min_quantity: number;
  unit_price: string;
}

// A component of a pack variant.
export interface BundleItem {
  id: string;
  component_variant_id: string;
  component_name: string;
  component_sku: string | null;
  quantity: number;
  component_display_price: string;
}

export interface VariantGridResult {
  created: string[];
  skipped: string[];
}

export interface VariantMoveResult {
  product_id: string;
}

export interface MergeResult {
  moved: { target_qty: string | number }[];
}

// A packaging as a PUT sends it: custom prices only when filled.
export interface PackagingBody {
  name: string;
  unit_label: string;
  factor: string;
  is_base: boolean;
  display_price?: string;
  floor_price?: string;
  cost_price?: string;
}

export interface VariantGridBody {
  sizes: string[];
  colors: string[];
  sku_prefix: string | null;
  display_price: string;
  floor_price: string;
  cost_price: string;
  negotiable: boolean;
}

export interface MergeBody {
  source_variant_id: string;
  target_variant_id: string;
  factor: string;
  note: string | null;
}

// A variant's compatibility with a vehicle of the register.
export interface Fitment {
  id: string;
  vehicle_id: string;
  vehicle_label: string;
  note: string | null;
}

// A vehicle as the register's form and the fitment card type it.
export interface NewVehicle {
  make: string;
  model: string;
  year_from: number | null;
  year_to: number | null;
  trim: string | null;
}

export type FitmentBody = { vehicle_id: string; note: string | null } | (NewVehicle & { note: string | null });

// A row of the parts that fit one vehicle.
export interface VehiclePart {
  variant_id: string;
  product_name: string;
  name: string;
  sku: string | null;
  display_price: string;
}

// What an import of a sheet did: rows created out of those read, and each refused row's reason.
export interface ImportResult {
  created: number;
  total_rows: number;
  errors: { row: number; message: string }[];
}

export interface PromoCode {
  id: string;
  code: string;
  discount_type: PromotionDiscountType | (string & {});
  value: string;
  min_amount: string;
  max_uses: number | null;
  used_count: number;
  valid_from: string | null;
  valid_until: string | null;
  description: string | null;
  is_active: boolean;
}

export interface PromoCodeSimulation {
  discount: string;
  final_amount: string;
  message: string | null;
}

export interface NewPromotionBody {
  name: string;
  discount_type: PromotionDiscountType;
  value: string;
  scope: PromotionScope;
  scope_value: string | null;
  valid_from: string | null;
  valid_until: string | null;
}

export interface NewPromoCodeBody {
  code: string;
  discount_type: PromotionDiscountType;
  value: string;
  min_amount: string;
  max_uses: number | null;
  valid_from: string | null;
  valid_until: string | null;
  description: string | null;
}

export interface CurrencyRate {
  id: string;
  currency_code: string;
  buy_rate: string | null;
  sell_rate: string | null;
  rate_to_base: string;
  rate_date: string | null;
}

export interface CurrencyRateHistoryRow {
  rate_date: string | null;
  currency_code: string;
  buy_rate: string | null;
  sell_rate: string | null;
  mid_rate: string | null;
}

export interface AvailableCurrencies {
  base: string;
  codes: string[];
}

export interface CurrencyConversion {
  amount: string;
  from_currency: string;
  result: string;
  to_currency: string;
}

export interface NewRateBody {
  currency_code: string;
  rate_to_base: string | null;
  buy_rate: string | null;
  sell_rate: string | null;
  base_quantity: string;
  rate_date: string | null;
}

export interface RefEntryBody {
  name: string;
  description: string | null;
}
