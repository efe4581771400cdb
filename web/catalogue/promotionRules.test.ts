import { describe, expect, it } from 'vitest';
import { codeBody, promoCodeStatus, promotionBody, promotionStatus, usesText, validityText, valueText, EMPTY_CODE, EMPTY_PROMOTION } from './promotionRules';

const NOW = new Date('2026-06-15T12:00:00');

describe('the state of a promotion, tested in order', () => {
  it.each([
    [{ is_active: false, valid_from: null, valid_until: '2020-01-01T00:00' }, 'Inactif', 'badge bg-danger-subtle text-danger'],
    // An end before the start: the end is tested first.
    [{ is_active: true, valid_from: '2027-01-01T00:00', valid_until: '2026-01-01T00:00' }, 'Expirée', 'badge bg-secondary-subtle text-secondary'],
    [{ is_active: true, valid_from: '2026-06-16T00:00', valid_until: null }, 'Planifiée', 'badge bg-info-subtle text-info'],
    [{ is_active: true, valid_from: '2026-06-15T11:59', valid_until: '2026-06-15T12:01' }, 'Active', 'badge bg-success-subtle text-success'],
    [{ is_active: true, valid_from: null, valid_until: null }, 'Active', 'badge bg-success-subtle text-success'],
  ])('%j reads %s', (p, label, badge) => {
    expect(promotionStatus(p, NOW)).toEqual({ label, badge });
  });
});

describe('the state of a code, tested in order', () => {
  const code = { is_active: true, valid_until: null as string | null, max_uses: null as number | null, used_count: 0 };
  it.each([
    [{ ...code, is_active: false, max_uses: 1, used_count: 1 }, 'Inactif', 'badge bg-danger-subtle text-danger'],
    [{ ...code, valid_until: '2026-06-01T00:00', max_uses: 1, used_count: 1 }, 'Expiré', 'badge bg-secondary-subtle text-secondary'],
    [{ ...code, max_uses: 5, used_count: 5 }, 'Épuisé', 'badge bg-warning-subtle text-warning'],
    [{ ...code, max_uses: 5, used_count: 4 }, 'Actif', 'badge bg-success-subtle text-success'],
    [{ ...code, max_uses: null, used_count: 900 }, 'Actif', 'badge bg-success-subtle text-success'],
  ])('%j reads %s', (c, label, badge) => {
    expect(promoCodeStatus(c, NOW)).toEqual({ label, badge });
  });

  it('has no planned state: a code starting tomorrow is active', () => {
    const tomorrow = { ...code, valid_from: '2026-06-16T00:00' };
    expect(promoCodeStatus(tomorrow, NOW).label).toBe('Actif');
  });
});

describe('the cells', () => {
  it.each([
    [null, null, 'Illimitée', 'Illimitée'],
    [null, null, '—', '—'],
    [null, '2026-07-01T18:00', 'Illimitée', '… → 2026-07-01'],
    ['2026-06-01T08:00', null, '—', '2026-06-01 → ∞'],
    ['2026-06-01T08:00', '2026-07-01T18:00', '—', '2026-06-01 → 2026-07-01'],
  ] as const)('validity of %s to %s', (from, until, none, text) => {
    expect(validityText(from, until, none)).toBe(text);
  });

  it('writes a percentage as stored and an amount in GNF; uses with or without a maximum', () => {
    expect(valueText('percentage', '12.5')).toBe('12.5 %');
    expect(valueText('fixed', '5000').replace(/\s/g, ' ')).toBe('5 000 GNF');
    expect(usesText({ used_count: 3, max_uses: 10 })).toBe('3 / 10');
    expect(usesText({ used_count: 3, max_uses: null })).toBe('3');
  });
});

describe('the bodies', () => {
  it('sends null dates, a scope value only for a scope, the code in capitals, 0 as the minimum', () => {
    expect(promotionBody({ ...EMPTY_PROMOTION, name: 'Marque', value: '5', scope: 'brand' })).toEqual({
      name: 'Marque',
      discount_type: 'percentage',
      value: '5',
      scope: 'brand',
      scope_value: null,
      valid_from: null,
      valid_until: null,
    });
    expect(promotionBody({ ...EMPTY_PROMOTION, name: 'Tout', value: '5', scope: 'all', scope_value: 'reste' }).scope_value).toBeNull();
    expect(codeBody({ ...EMPTY_CODE, code: 'bienvenue10', value: '10', max_uses: '3', valid_from: '2026-06-01T08:00' })).toEqual({
      code: 'BIENVENUE10',
      discount_type: 'percentage',
      value: '10',
      min_amount: '0',
      max_uses: 3,
      valid_from: '2026-06-01T08:00',
      valid_until: null,
      description: null,
    });
    expect(codeBody({ ...EMPTY_CODE, code: 'X', value: '1' }).max_uses).toBeNull();
  });
});
