// Records of the administration API that the whole client shares: the staff account (with the
// fields that only the signed-in session carries), its role, the store and the company profile.

export type UserRole = 'client' | 'agent' | 'cashier' | 'manager' | 'admin';

// A role outside this table ranks 0.
export const ROLE_RANKS: Record<UserRole, number> = {
  client: 0,
  agent: 1,
  cashier: 2,
  manager: 3,
  admin: 4,
};

export function roleRank(role: string | null | undefined): number {
  return role && role in ROLE_RANKS ? ROLE_RANKS[role as UserRole] : 0;
}

export interface AttributeLabels {
  first?: string | null;
  second?: string | null;
}

export interface User {
  id: string;
  full_name: string;
  phone: string;
  // The server may know roles this client does not: they are shown as their code.
  role: UserRole | (string & {});
  store_id: string | null;
  is_active?: boolean;
  employee_id?: string | null;
  // Session only.
  permissions?: string[];
  tenant_name?: string | null;
  tenant_logo_url?: string | null;
  attribute_labels?: AttributeLabels | null;
  // Session only: the module states of the company profile (false = hidden).
  capabilities?: Record<string, boolean>;
}

export interface Store {
  id: string;
  name: string;
  address: string | null;
  city: string | null;
  phone: string | null;
  is_active: boolean;
}

export type OrderInvoicingMode = 'per_delivery' | 'grouped';
export type IngredientCostMethod = 'weighted_average' | 'last_purchase';
export type DocumentFormat = 'A4' | 'A5';

export interface CodeLabel {
  code: string;
  label: string;
}

export interface KeyLabel {
  key: string;
  label: string;
}

export interface DocumentTypeEntry {
  key: string;
  label: string;
  default: DocumentFormat;
}

export interface TenantProfile {
  name: string;
  legal_name: string | null;
  sector: string | null;
  description: string | null;
  website: string | null;
  country: string;
  nif: string | null;
  rccm: string | null;
  currency: string;
  business_type: string;
  available_business_types: CodeLabel[];
  capability_catalog: KeyLabel[];
  capabilities: Record<string, boolean>;
  feature_overrides: Record<string, boolean>;
  vat_enabled: boolean;
  vat_rate?: string;
  invoice_footer: string | null;
  debt_acknowledgment_enabled: boolean;
  debt_acknowledgment_text: string | null;
  whatsapp_default_opt_in: boolean;
  ingredient_cost_method: IngredientCostMethod;
  order_invoicing?: OrderInvoicingMode;
  invoice_deliver_default?: boolean;
  loyalty_gnf_per_point: string | number;
  loyalty_point_value_gnf: string | number;
  production_bonus_rate?: string;
  distribution_bonus_rate?: string;
  delivery_bonus_rate?: string;
  distribution_recruiter_multiplier?: string;
  document_type_catalog: DocumentTypeEntry[];
  document_formats: Record<string, DocumentFormat>;
  logo_url: string | null;
  stamp_url: string | null;
  signature_url: string | null;
}
