// Wire records of the administration area: the bodies it sends for stores and the company profile,
// and the labels of the profile's vocabularies. `Store` and `TenantProfile` are shared (core/records).
import type { DocumentFormat, IngredientCostMethod, OrderInvoicingMode } from '../core/records';

export type { DocumentFormat, IngredientCostMethod, OrderInvoicingMode, Store, TenantProfile } from '../core/records';

// A new store: empty contact texts are left out.
export interface NewStore {
  name: string;
  address?: string;
  city?: string;
  phone?: string;
}

// An edit leaves the name out when emptied and clears a contact text with null.
export interface StoreEdit {
  name?: string;
  address: string | null;
  city: string | null;
  phone: string | null;
}

export type StoreChange = StoreEdit | { is_active: boolean };

export type TenantImageKind = 'logo' | 'stamp' | 'signature';

// Any subset of the profile's editable fields.
export interface TenantProfilePatch {
  name?: string;
  legal_name?: string;
  sector?: string;
  description?: string;
  website?: string;
  currency?: string;
  business_type?: string;
  feature_overrides?: Record<string, boolean>;
  document_formats?: Record<string, DocumentFormat>;
  order_invoicing?: OrderInvoicingMode;
  invoice_deliver_default?: boolean;
  ingredient_cost_method?: IngredientCostMethod;
  whatsapp_default_opt_in?: boolean;
  vat_enabled?: boolean;
  vat_rate?: string;
  invoice_footer?: string | null;
  debt_acknowledgment_text?: string | null;
  debt_acknowledgment_enabled?: boolean;
  loyalty_gnf_per_point?: string;
  loyalty_point_value_gnf?: string;
  production_bonus_rate?: string;
  distribution_bonus_rate?: string;
  delivery_bonus_rate?: string;
  distribution_recruiter_multiplier?: string;
}

export const ORDER_INVOICING_LABELS: Record<OrderInvoicingMode, string> = {
  per_delivery: 'À chaque bon de livraison (recommandé)',
  grouped: 'Regroupée, à la demande (ex. en fin de mois)',
};

export const INGREDIENT_COST_LABELS: Record<IngredientCostMethod, string> = {
  weighted_average: 'Coût moyen pondéré (recommandé)',
  last_purchase: "Dernier prix d'achat",
};

export const DOCUMENT_FORMATS: readonly DocumentFormat[] = ['A4', 'A5'];

// The WhatsApp settings: the access token is write-only, `has_token` says one is stored.
export interface MessagingConfig {
  business_name: string | null;
  phone_number_id: string | null;
  default_country_code: string;
  enabled: boolean;
  has_token: boolean;
}

// The settings sent by the page; `access_token` only when one was typed.
export interface MessagingConfigBody {
  business_name: string | null;
  phone_number_id: string | null;
  default_country_code: string;
  enabled: boolean;
  access_token?: string;
}

// A line of the send log; `status` is a `MessageStatus` code, or another the server may add.
export interface MessageLogEntry {
  id: string;
  created_at: string;
  to_phone: string;
  doc_type: string;
  status: string;
  body: string | null;
  error: string | null;
}

// The fields of a customer the test send reads.
export interface MessagingCustomer {
  id: string;
  full_name: string;
  phone: string;
  whatsapp_opt_in: boolean;
}

// The reply of an import: `updated` only for the catalogue, which updates rows.
export interface ImportResult {
  created: number;
  updated?: number;
  total_rows: number;
  errors: { sheet?: string; row: number; message: string }[];
}

export type ImportDomainKey = 'clients' | 'products' | 'suppliers' | 'catalogue';
