import { describe, expect, it } from 'vitest';
import { ALERT_ROLES, hasRole, PRODUCT_SEARCH_ROLES } from './roles';

describe('who sees the alerts and finds products in the top bar', () => {
  it.each<[string | null | undefined, boolean]>([
    ['admin', true],
    ['manager', true],
    ['agent', true],
    ['cashier', false],
    // Roles not let in by name see nothing, whatever they are called.
    ['client', false],
    ['superviseur', false],
    ['', false],
    [null, false],
    [undefined, false],
  ])('%j: %s', (role, allowed) => {
    expect(hasRole(role, ALERT_ROLES)).toBe(allowed);
    expect(hasRole(role, PRODUCT_SEARCH_ROLES)).toBe(allowed);
  });
});
