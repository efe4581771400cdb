// Products as the catalogue lists them, for the area's tests: a finished good sold by the piece.
import type { Product, Variant } from './records';

export function testProduct(id: string, name: string, variants: Variant[]): Product {
  return {
    id,
    name,
    category: null,
    family: null,
    base_unit: 'piece',
    quantity_precision: 0,
    product_type: 'finished_good',
    sold_by_weight: false,
    image_url: null,
    variants,
  };
}

export function testVariant(id: string, name: string, displayPrice: string, floorPrice: string, sku: string | null = null): Variant {
  return { id, name, sku, barcode: null, display_price: displayPrice, floor_price: floorPrice, negotiable: true };
}
