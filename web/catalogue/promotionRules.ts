// The promotions page's rules without the page: each row's state against the clock, the texts of
// its cells, and the bodies of the two forms.
import { formatGnf } from '../core/format';
import { parseMoney } from '../core/money';
import type {
  NewPromoCodeBody,
  NewPromotionBody,
  PromoCode,
  Promotion,
  PromotionDiscountType,
  PromotionScope,
} from './records';
import { PROMOTION_SCOPE_LABELS } from './records';

export interface RowState {
  label: string;
  badge: string;
}

// Dates without a zone are the shop's day and time, read as the browser reads them.
const before = (iso: string | null, now: Date) => iso !== null && new Date(iso).getTime() < now.getTime();
const after = (iso: string | null, now: Date) => iso !== null && new Date(iso).getTime() > now.getTime();

export function promotionStatus(p: Pick<Promotion, 'is_active' | 'valid_from' | 'valid_until'>, now: Date): RowState {
  if (!p.is_active) return { label: 'Inactif', badge: 'badge bg-danger-subtle text-danger' };
  if (before(p.valid_until, now)) return { label: 'Expirée', badge: 'badge bg-secondary-subtle text-secondary' };
  if (after(p.valid_from, now)) return { label: 'Planifiée', badge: 'badge bg-info-subtle text-info' };
  return { label: 'Active', badge: 'badge bg-success-subtle text-success' };
}

// A code has no planned state: one whose start is still to come reads "Actif".
export function promoCodeStatus(c: Pick<PromoCode, 'is_active' | 'valid_until' | 'max_uses' | 'used_count'>, now: Date): RowState {
  if (!c.is_active) return { label: 'Inactif', badge: 'badge bg-danger-subtle text-danger' };
  if (before(c.valid_until, now)) return { label: 'Expiré', badge: 'badge bg-secondary-subtle text-secondary' };
  if (c.max_uses !== null && c.used_count >= c.max_uses) return { label: 'Épuisé', badge: 'badge bg-warning-subtle text-warning' };
  return { label: 'Actif', badge: 'badge bg-success-subtle text-success' };
}

export function validityText(from: string | null, until: string | null, none: 'Illimitée' | '—'): string {
  if (!from && !until) return none;
  return (from ? from.slice(0, 10) : '…') + ' → ' + (until ? until.slice(0, 10) : '∞');
}

export const DISCOUNT_TYPE_LABELS: Record<PromotionDiscountType, string> = { percentage: 'Pourcentage', fixed: 'Montant fixe' };
export const DISCOUNT_TYPE_FORM_LABELS: Record<PromotionDiscountType, string> = {
  percentage: 'Pourcentage (%)',
  fixed: 'Montant fixe (GNF)',
};

export function typeText(type: string): string {
  return DISCOUNT_TYPE_LABELS[type as PromotionDiscountType] ?? type;
}

// A percentage as stored, never localised; an amount in GNF.
export function valueText(type: string, value: string): string {
  return type === 'percentage' ? value + ' %' : formatGnf(value);
}

export function scopeText(p: Pick<Promotion, 'scope' | 'scope_value'>): string {
  if (p.scope === 'all') return PROMOTION_SCOPE_LABELS.all;
  const label = PROMOTION_SCOPE_LABELS[p.scope as PromotionScope] ?? p.scope;
  return p.scope_value ? label + ' : ' + p.scope_value : '—';
}

export function minimumText(minAmount: string): string {
  const m = parseMoney(minAmount);
  return m !== null && m > 0n ? formatGnf(minAmount) : '—';
}

export function usesText(c: Pick<PromoCode, 'used_count' | 'max_uses'>): string {
  return String(c.used_count) + (c.max_uses !== null ? ' / ' + c.max_uses : '');
}

export const SCOPE_PLACEHOLDERS: Record<Exclude<PromotionScope, 'all'>, string> = {
  category: 'Yaourts',
  family: 'Produits laitiers',
  brand: 'Danone',
};

export interface PromotionFields {
  name: string;
  discount_type: PromotionDiscountType;
  value: string;
  scope: PromotionScope;
  scope_value: string;
  valid_from: string;
  valid_until: string;
}

export const EMPTY_PROMOTION: PromotionFields = {
  name: '',
  discount_type: 'percentage',
  value: '',
  scope: 'all',
  scope_value: '',
  valid_from: '',
  valid_until: '',
};

const orNull = (text: string) => (text === '' ? null : text);

export const PROMOTION_MISSING_TEXT = 'Nom et valeur de remise sont obligatoires.';

export function promotionBody(f: PromotionFields): NewPromotionBody {
  return {
    name: f.name,
    discount_type: f.discount_type,
    value: f.value,
    scope: f.scope,
    scope_value: f.scope !== 'all' && f.scope_value !== '' ? f.scope_value : null,
    valid_from: orNull(f.valid_from),
    valid_until: orNull(f.valid_until),
  };
}

export interface CodeFields {
  code: string;
  discount_type: PromotionDiscountType;
  value: string;
  min_amount: string;
  max_uses: string;
  valid_from: string;
  valid_until: string;
  description: string;
}

export const EMPTY_CODE: CodeFields = {
  code: '',
  discount_type: 'percentage',
  value: '',
  min_amount: '',
  max_uses: '',
  valid_from: '',
  valid_until: '',
  description: '',
};

export const CODE_MISSING_TEXT = 'Code et valeur de remise sont obligatoires.';

export function codeBody(f: CodeFields): NewPromoCodeBody {
  return {
    code: f.code.toUpperCase(),
    discount_type: f.discount_type,
    value: f.value,
    min_amount: f.min_amount === '' ? '0' : f.min_amount,
    max_uses: f.max_uses === '' ? null : Number(f.max_uses),
    valid_from: orNull(f.valid_from),
    valid_until: orNull(f.valid_until),
    description: orNull(f.description),
  };
}

export const SIMULATION_MISSING_TEXT = 'Entrez un code et un montant pour simuler.';
