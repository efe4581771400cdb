// The production records of the local server, with the status vocabulary of production orders.
import type { Tone } from '../core/format';

export interface BomComponent {
  variant_id: string;
  label?: string;
  quantity: number;
}

export interface BomByProduct extends BomComponent {
  note: string | null;
}

export interface Bom {
  id: string;
  name: string;
  output_variant_id: string;
  output_label?: string;
  output_quantity: number;
  components: BomComponent[];
  by_products: BomByProduct[];
  next_bom_id: string | null;
  labor_cost: string;
  overhead_cost: string;
  shelf_life_days: number | null;
}

// What the recipe forms send; an edit sends no output.
export interface BomBody {
  name: string;
  output_variant_id?: string;
  output_quantity: number;
  labor_cost: string;
  overhead_cost: string;
  shelf_life_days: number | null;
  components: { variant_id: string; quantity: number }[];
  by_products: { variant_id: string; quantity: number; note: string | null }[];
  next_bom_id: string | null;
}

export type ProductionOrderStatus = 'draft' | 'in_progress' | 'completed' | 'cancelled';

export const PRODUCTION_ORDER_STATUS_LABELS: Record<ProductionOrderStatus, string> = {
  draft: 'Brouillon',
  in_progress: 'En cours',
  completed: 'Fabriqué',
  cancelled: 'Annulé',
};

export const PRODUCTION_ORDER_STATUS_BADGES: Record<ProductionOrderStatus, Tone> = {
  draft: 'secondary',
  in_progress: 'warning',
  completed: 'success',
  cancelled: 'danger',
};

export interface ProductionOrder {
  id: string;
  reference: string;
  bom_id: string;
  // The recipe's name as the order keeps it, also once the recipe is deleted.
  bom_name?: string;
  store_id: string;
  planned_quantity: number;
  produced_quantity: number | null;
  unit_cost: string | null;
  total_cost: string | null;
  batch: { batch_code: string; expiry_date: string | null } | null;
  parent_order_id: string | null;
  status: ProductionOrderStatus | (string & {});
}

export interface CompletionBody {
  produced_quantity: string;
  consumptions: { variant_id: string; quantity: string }[];
  by_products: { variant_id: string; quantity: string }[];
}

export interface PlanStep {
  bom_id: string;
  bom_name: string;
  output_quantity: number;
  components: { label: string; needed: number }[];
  by_products: { label: string; quantity: number }[];
}

export interface Batch {
  id: string;
  batch_code: string;
  variant_id: string;
  store_id: string;
  quantity: number;
  secondary_quantity: number;
  expiry_date: string | null;
  created_at: string;
}

export interface BatchContribution {
  employee_id: string;
  quantity: number | string;
}

export interface ConsolidatedRow {
  variant_id: string;
  label: string;
  produced: number;
  on_hand: number;
  wholesale_sold: number;
  retail_sold: number;
}

// What the production screens read of other areas' records.
export interface NamedStore {
  id: string;
  name: string;
}

export interface EmployeePick {
  id: string;
  name: string;
  is_active: boolean;
}

export interface CatalogueVariant {
  id: string;
  name: string;
  sku: string | null;
}

export interface CatalogueProduct {
  id: string;
  name: string;
  unit?: string | null;
  base_unit?: string;
  variants: CatalogueVariant[];
}
