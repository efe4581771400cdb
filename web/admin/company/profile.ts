// The company profile's form values, the bodies its cards send, and the checks made before
// sending: pure, apart from the screen.
import type { DocumentFormat, IngredientCostMethod, OrderInvoicingMode, TenantProfile } from '../../core/records';
import type { TenantProfilePatch } from '../records';

// ---- identity --------------------------------------------------------------------------------

export interface IdentityFields {
  name: string;
  legal_name: string;
  sector: string;
  description: string;
  website: string;
  currency: string;
}

export function identityFields(p: TenantProfile): IdentityFields {
  return {
    name: p.name,
    legal_name: p.legal_name ?? '',
    sector: p.sector ?? '',
    description: p.description ?? '',
    website: p.website ?? '',
    currency: p.currency,
  };
}

export const WEBSITE_PROBLEM = 'Le site web doit être une adresse http:// ou https://.';
export const CURRENCY_PROBLEM = 'La devise est un code ISO de trois lettres majuscules (ex. GNF).';

// Only http(s) addresses with a host are links: anything else (javascript:, data:...) never
// becomes an href.
export function isWebAddress(text: string): boolean {
  return /^https?:\/\/[^\s/?#@"<>\\]+([/?#][^\s"<>\\]*)?$/i.test(text);
}

export function isCurrencyCode(text: string): boolean {
  return /^[A-Z]{3}$/.test(text);
}

export type Checked = { patch: TenantProfilePatch } | { problem: string };

// Only the fields whose trimmed text is not empty: an emptied field keeps its stored value.
export function identityPatch(f: IdentityFields): Checked {
  const patch: TenantProfilePatch = {};
  const keys = ['name', 'legal_name', 'sector', 'description', 'website'] as const;
  for (const key of keys) {
    const text = f[key].trim();
    if (text !== '') patch[key] = text;
  }
  const currency = f.currency.trim().toUpperCase();
  if (currency !== '') patch.currency = currency;
  if (patch.website !== undefined && !isWebAddress(patch.website)) return { problem: WEBSITE_PROBLEM };
  if (patch.currency !== undefined && !isCurrencyCode(patch.currency)) return { problem: CURRENCY_PROBLEM };
  return { patch };
}

// ---- modules and document formats ------------------------------------------------------------

export type OverrideChoice = 'auto' | 'on' | 'off';

export const OVERRIDE_CHOICES: { value: OverrideChoice; label: string }[] = [
  { value: 'auto', label: 'Auto (selon type)' },
  { value: 'on', label: 'Toujours activé' },
  { value: 'off', label: 'Toujours masqué' },
];

export function overrideChoice(overrides: Record<string, boolean>, key: string): OverrideChoice {
  if (!(key in overrides)) return 'auto';
  return overrides[key] ? 'on' : 'off';
}

// A copy of the company's choices with this module's changed; auto removes it.
export function overridesWith(
  overrides: Record<string, boolean>,
  key: string,
  choice: OverrideChoice,
): Record<string, boolean> {
  const next = { ...overrides };
  if (choice === 'auto') delete next[key];
  else next[key] = choice === 'on';
  return next;
}

// A module the server does not mark false is shown.
export function moduleShown(capabilities: Record<string, boolean>, key: string): boolean {
  return capabilities[key] !== false;
}

export function documentFormat(p: TenantProfile, key: string, fallback: DocumentFormat): DocumentFormat {
  return p.document_formats[key] ?? fallback;
}

// The formats already chosen, plus this one.
export function formatsWith(
  formats: Record<string, DocumentFormat>,
  key: string,
  format: DocumentFormat,
): Record<string, DocumentFormat> {
  return { ...formats, [key]: format };
}

// ---- settings cards --------------------------------------------------------------------------

export interface SettingsFields {
  order_invoicing: OrderInvoicingMode;
  invoice_deliver_default: boolean;
  ingredient_cost_method: IngredientCostMethod;
  whatsapp_default_opt_in: boolean;
  vat_enabled: boolean;
  vat_rate: string;
  invoice_footer: string;
  debt_acknowledgment_enabled: boolean;
  debt_acknowledgment_text: string;
  loyalty_gnf_per_point: string;
  loyalty_point_value_gnf: string;
  production_bonus_rate: string;
  distribution_bonus_rate: string;
  delivery_bonus_rate: string;
  distribution_recruiter_multiplier: string;
}

// The profile's values, with the defaults for those it has none of.
export function settingsFields(p: TenantProfile): SettingsFields {
  return {
    order_invoicing: p.order_invoicing ?? 'per_delivery',
    invoice_deliver_default: p.invoice_deliver_default ?? true,
    ingredient_cost_method: p.ingredient_cost_method,
    whatsapp_default_opt_in: p.whatsapp_default_opt_in,
    vat_enabled: p.vat_enabled,
    vat_rate: p.vat_rate ?? '18',
    invoice_footer: p.invoice_footer ?? '',
    debt_acknowledgment_enabled: p.debt_acknowledgment_enabled,
    debt_acknowledgment_text: p.debt_acknowledgment_text ?? '',
    loyalty_gnf_per_point: String(p.loyalty_gnf_per_point ?? ''),
    loyalty_point_value_gnf: String(p.loyalty_point_value_gnf ?? ''),
    production_bonus_rate: p.production_bonus_rate ?? '0',
    distribution_bonus_rate: p.distribution_bonus_rate ?? '0',
    delivery_bonus_rate: p.delivery_bonus_rate ?? '0',
    distribution_recruiter_multiplier: p.distribution_recruiter_multiplier ?? '2',
  };
}

export const VAT_RATE_PROBLEM = 'Le taux de TVA doit être compris entre 0 et 100.';
export const MULTIPLIER_PROBLEM = 'Le multiplicateur va de 1 à 10, par pas de 0,5.';

// 0 to 100, two decimals at most.
export function isVatRate(text: string): boolean {
  const m = /^(\d{1,3})(?:\.(\d{1,2}))?$/.exec(text);
  if (!m) return false;
  const hundredths = Number(m[1]) * 100 + Number((m[2] ?? '').padEnd(2, '0'));
  return hundredths <= 10000;
}

// 1 to 10 by halves, counted in tenths so that no float decides.
export function isRecruiterMultiplier(text: string): boolean {
  const m = /^(\d{1,2})(?:\.(\d))?$/.exec(text);
  if (!m) return false;
  const tenths = Number(m[1]) * 10 + Number(m[2] ?? '0');
  return tenths >= 10 && tenths <= 100 && tenths % 5 === 0;
}

export function invoicingPatch(f: SettingsFields): TenantProfilePatch {
  return { order_invoicing: f.order_invoicing, invoice_deliver_default: f.invoice_deliver_default };
}

export function vatPatch(f: SettingsFields): Checked {
  const rate = f.vat_rate.trim() === '' ? '0' : f.vat_rate.trim();
  // Sent even with VAT off, so it is checked then too.
  if (!isVatRate(rate)) return { problem: VAT_RATE_PROBLEM };
  return {
    patch: {
      vat_enabled: f.vat_enabled,
      vat_rate: rate,
      invoice_footer: f.invoice_footer === '' ? null : f.invoice_footer,
      debt_acknowledgment_text: f.debt_acknowledgment_text === '' ? null : f.debt_acknowledgment_text,
      debt_acknowledgment_enabled: f.debt_acknowledgment_enabled,
    },
  };
}

export function loyaltyPatch(f: SettingsFields): TenantProfilePatch {
  return {
    loyalty_gnf_per_point: f.loyalty_gnf_per_point === '' ? '1000' : f.loyalty_gnf_per_point,
    loyalty_point_value_gnf: f.loyalty_point_value_gnf === '' ? '50' : f.loyalty_point_value_gnf,
  };
}

export function bonusPatch(f: SettingsFields): Checked {
  const multiplier = f.distribution_recruiter_multiplier.trim() === '' ? '2' : f.distribution_recruiter_multiplier.trim();
  if (!isRecruiterMultiplier(multiplier)) return { problem: MULTIPLIER_PROBLEM };
  const rate = (text: string) => (text === '' ? '0' : text);
  return {
    patch: {
      production_bonus_rate: rate(f.production_bonus_rate),
      distribution_bonus_rate: rate(f.distribution_bonus_rate),
      delivery_bonus_rate: rate(f.delivery_bonus_rate),
      distribution_recruiter_multiplier: multiplier,
    },
  };
}

// ---- images ----------------------------------------------------------------------------------

export const MAX_IMAGE_BYTES = 1024 * 1024;
export const IMAGE_TOO_LARGE = "L'image dépasse 1 Mo.";
export const IMAGE_TYPE_PROBLEM = "Format d'image non pris en charge : PNG, JPEG ou WebP uniquement.";
const IMAGE_TYPES = ['image/png', 'image/jpeg', 'image/webp'];

// Checked again by the server from the bytes; this spares sending a file it will refuse.
export function imageProblem(file: { type: string; size: number }): string | null {
  if (!IMAGE_TYPES.includes(file.type)) return IMAGE_TYPE_PROBLEM;
  if (file.size > MAX_IMAGE_BYTES) return IMAGE_TOO_LARGE;
  return null;
}
