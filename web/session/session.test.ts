import { describe, expect, it } from 'vitest';
import { hasPermission, isStaffRole, labelOf, PIN_ROLE_LABELS, ROLE_LABELS } from '../core/auth';
import type { User } from '../core/records';
import { restorePause } from './AuthProvider';
import { pinDigits } from './digits';

const user = (role: string, permissions?: string[]): User => ({
  id: '1',
  full_name: 'Test',
  phone: '+224620000000',
  role,
  store_id: null,
  permissions,
});

describe('hasPermission', () => {
  it.each([
    [null, 'users.manage', false],
    [user('admin', []), 'settings.manage', true],
    [user('admin'), 'anything', true],
    [user('manager', ['pos.discount']), 'pos.discount', true],
    [user('manager', ['pos.discount']), 'users.manage', false],
    [user('cashier'), 'pos.discount', false],
  ])('%#', (who, permission, expected) => {
    expect(hasPermission(who, permission)).toBe(expected);
  });
});

describe('session helpers', () => {
  it('pauses 1 s, 2 s, then 3 s between restore tries', () => {
    expect([1, 2, 3, 4, 44].map(restorePause)).toEqual([1000, 2000, 3000, 3000, 3000]);
  });

  it('admits the four staff roles only', () => {
    expect(['manager', 'admin', 'cashier', 'agent'].every(isStaffRole)).toBe(true);
    expect(['client', 'owner', '', null].some(isStaffRole)).toBe(false);
  });

  it('labels roles, an unknown one by its code', () => {
    expect(labelOf(ROLE_LABELS, 'agent')).toBe('Livreur');
    expect(labelOf(PIN_ROLE_LABELS, 'agent')).toBe('agent');
    expect(labelOf(ROLE_LABELS, 'toString')).toBe('toString');
  });

  it('keeps at most six digits of a typed PIN', () => {
    expect(pinDigits('12a3-4 5678')).toBe('123456');
    expect(pinDigits('abc')).toBe('');
  });
});
