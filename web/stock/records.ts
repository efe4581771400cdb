// Records of the stock API the other areas read.

// The stock of one variant in one store (rows of GET /stock/); quantities are decimal texts.
export interface StockLevel {
  id: string;
  store_id: string;
  variant_id: string;
  product: string;
  variant: string;
  sku?: string | null;
  quantity: string | number;
  unit: string;
  reserved?: string | number | null;
  threshold: number | string;
  stock_value: string;
  needs_reorder: boolean;
}
