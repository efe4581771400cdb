import { describe, expect, it } from 'vitest';
import type { TenantProfile } from '../../core/records';
import {
  CURRENCY_PROBLEM,
  IMAGE_TOO_LARGE,
  IMAGE_TYPE_PROBLEM,
  MAX_IMAGE_BYTES,
  MULTIPLIER_PROBLEM,
  VAT_RATE_PROBLEM,
  WEBSITE_PROBLEM,
  bonusPatch,
  identityPatch,
  imageProblem,
  isRecruiterMultiplier,
  isVatRate,
  isWebAddress,
  loyaltyPatch,
  overrideChoice,
  overridesWith,
  settingsFields,
  vatPatch,
} from './profile';

// A profile as an older server sends it: the fields with defaults are absent.
const profile = {
  name: 'Boutique Camara',
  legal_name: 'Camara & Fils SARL',
  sector: null,
  description: null,
  website: null,
  country: 'Guinée',
  nif: null,
  rccm: null,
  currency: 'GNF',
  business_type: 'retail',
  available_business_types: [],
  capability_catalog: [],
  capabilities: {},
  feature_overrides: {},
  vat_enabled: false,
  invoice_footer: null,
  debt_acknowledgment_enabled: false,
  debt_acknowledgment_text: null,
  whatsapp_default_opt_in: false,
  ingredient_cost_method: 'weighted_average',
  loyalty_gnf_per_point: '1000.00',
  loyalty_point_value_gnf: '50.00',
  document_type_catalog: [],
  document_formats: {},
  logo_url: null,
  stamp_url: null,
  signature_url: null,
} satisfies TenantProfile;

const identity = { name: 'Boutique Camara', legal_name: '', sector: '  ', description: '', website: '', currency: 'gnf' };

describe('identity form', () => {
  it('sends only the fields given, trimmed, with the currency in capitals', () => {
    expect(identityPatch({ ...identity, name: ' Camara ', website: ' https://camara.gn/contact ' })).toEqual({
      patch: { name: 'Camara', website: 'https://camara.gn/contact', currency: 'GNF' },
    });
  });

  it.each([
    ['website', 'javascript:alert(1)', WEBSITE_PROBLEM],
    ['website', 'ftp://camara.gn', WEBSITE_PROBLEM],
    ['website', 'www.camara.gn', WEBSITE_PROBLEM],
    ['website', 'https://user@camara.gn', WEBSITE_PROBLEM],
    ['currency', 'GN', CURRENCY_PROBLEM],
    ['currency', 'G1F', CURRENCY_PROBLEM],
    ['currency', 'ÉUR', CURRENCY_PROBLEM],
  ])('refuses %s "%s"', (field, value, problem) => {
    expect(identityPatch({ ...identity, [field]: value })).toEqual({ problem });
  });

  it('links only http(s) addresses', () => {
    expect(['http://a.gn', 'HTTPS://a.gn/x?y=1#z'].map(isWebAddress)).toEqual([true, true]);
    expect(['javascript://a.gn', 'data:text/html,x', 'https://', 'https://a.gn/"onmouseover'].map(isWebAddress)).toEqual([
      false,
      false,
      false,
      false,
    ]);
  });
});

describe('module choices', () => {
  const overrides = { loyalty: true, payroll: false };

  it('reads and changes a module choice, auto removing only that key', () => {
    expect(['loyalty', 'payroll', 'production'].map((k) => overrideChoice(overrides, k))).toEqual(['on', 'off', 'auto']);
    expect(overridesWith(overrides, 'loyalty', 'auto')).toEqual({ payroll: false });
    expect(overridesWith(overrides, 'production', 'off')).toEqual({ loyalty: true, payroll: false, production: false });
    expect(overridesWith(overrides, 'payroll', 'on')).toEqual({ loyalty: true, payroll: true });
    expect(overrides).toEqual({ loyalty: true, payroll: false });
  });
});

describe('settings cards', () => {
  const fields = settingsFields(profile);

  it('fills the values the profile lacks with their defaults', () => {
    expect(fields).toMatchObject({
      order_invoicing: 'per_delivery',
      invoice_deliver_default: true,
      vat_rate: '18',
      invoice_footer: '',
      debt_acknowledgment_text: '',
      production_bonus_rate: '0',
      distribution_bonus_rate: '0',
      delivery_bonus_rate: '0',
      distribution_recruiter_multiplier: '2',
      loyalty_gnf_per_point: '1000.00',
    });
  });

  it('sends an emptied rate as 0 and emptied texts as null, even with VAT off', () => {
    expect(vatPatch({ ...fields, vat_rate: '', invoice_footer: '' })).toEqual({
      patch: {
        vat_enabled: false,
        vat_rate: '0',
        invoice_footer: null,
        debt_acknowledgment_text: null,
        debt_acknowledgment_enabled: false,
      },
    });
    expect(vatPatch({ ...fields, vat_rate: '101' })).toEqual({ problem: VAT_RATE_PROBLEM });
  });

  it('takes a VAT rate from 0 to 100 with two decimals at most', () => {
    expect(['0', '18', '18.5', '99.99', '100', '100.00'].map(isVatRate)).toEqual(Array(6).fill(true));
    expect(['100.01', '-1', '1e2', '18.555', '', '18,5', '1000'].map(isVatRate)).toEqual(Array(7).fill(false));
  });

  it('takes a multiplier from 1 to 10 by halves', () => {
    expect(['1', '1.5', '2', '9.5', '10', '10.0'].map(isRecruiterMultiplier)).toEqual(Array(6).fill(true));
    expect(['0.5', '0', '1.2', '10.5', '11', '-2', '2.50', 'abc'].map(isRecruiterMultiplier)).toEqual(Array(8).fill(false));
  });

  it('sends the defaults for emptied amounts, and refuses a multiplier off the steps', () => {
    expect(loyaltyPatch({ ...fields, loyalty_gnf_per_point: '', loyalty_point_value_gnf: '' })).toEqual({
      loyalty_gnf_per_point: '1000',
      loyalty_point_value_gnf: '50',
    });
    const emptied = { ...fields, production_bonus_rate: '', distribution_bonus_rate: '250', delivery_bonus_rate: '', distribution_recruiter_multiplier: '' };
    expect(bonusPatch(emptied)).toEqual({
      patch: { production_bonus_rate: '0', distribution_bonus_rate: '250', delivery_bonus_rate: '0', distribution_recruiter_multiplier: '2' },
    });
    expect(bonusPatch({ ...fields, distribution_recruiter_multiplier: '1.2' })).toEqual({ problem: MULTIPLIER_PROBLEM });
  });
});

describe('images', () => {
  it.each([
    [{ type: 'image/png', size: MAX_IMAGE_BYTES }, null],
    [{ type: 'image/jpeg', size: 10 }, null],
    [{ type: 'image/webp', size: 10 }, null],
    [{ type: 'image/png', size: MAX_IMAGE_BYTES + 1 }, IMAGE_TOO_LARGE],
    [{ type: 'image/svg+xml', size: 10 }, IMAGE_TYPE_PROBLEM],
    [{ type: 'image/gif', size: 10 }, IMAGE_TYPE_PROBLEM],
    [{ type: '', size: 10 }, IMAGE_TYPE_PROBLEM],
  ])('%o → %s', (file, problem) => {
    expect(imageProblem(file)).toBe(problem);
  });
});
