import { afterEach, describe, expect, it } from 'vitest';
import {
  QUICK_ACTIONS_STORAGE_KEY,
  customisableQuickActions,
  readQuickActionChoice,
  saveQuickActionChoice,
  visibleQuickActions,
} from './quickActions';
import type { User } from '../core/records';

const user = (role: string) => ({ id: '1', full_name: 'Awa', phone: '', role, permissions: [] }) as unknown as User;

afterEach(() => localStorage.clear());

describe('quick-action choice', () => {
  it.each([
    ['nothing stored', null, ['dashboard', 'customers']],
    ['known and unknown ids', '["expenses","bogus","customers"]', ['expenses', 'customers']],
    ['an object', '{"0":"expenses"}', ['dashboard', 'customers']],
    ['not JSON', 'expenses,customers', ['dashboard', 'customers']],
    ['an empty array', '[]', []],
    ['non-text entries', '[1,null,"delivery"]', ['delivery']],
  ])('reads %s', (_, stored, expected) => {
    if (stored !== null) localStorage.setItem(QUICK_ACTIONS_STORAGE_KEY, stored);
    expect(readQuickActionChoice()).toEqual(expected);
  });

  it('saves the ids as a JSON array', () => {
    saveQuickActionChoice(['delivery', 'expenses']);
    expect(localStorage.getItem(QUICK_ACTIONS_STORAGE_KEY)).toBe('["delivery","expenses"]');
    expect(readQuickActionChoice()).toEqual(['delivery', 'expenses']);
  });

  it('shows the fixed actions, then the chosen ones in the order of the table, for the role', () => {
    const chosen = ['expenses', 'bogus', 'customers'];
    expect(visibleQuickActions(user('manager'), chosen).map((a) => a.label)).toEqual([
      'Nouvelle vente',
      'Nouveau produit',
      'Clients',
      'Dépenses',
    ]);
    expect(visibleQuickActions(user('cashier'), chosen).map((a) => a.label)).toEqual(['Nouvelle vente', 'Clients']);
    expect(visibleQuickActions(user('admin'), []).map((a) => a.id)).toEqual(['sale', 'product']);
  });

  it('offers the cashier only the customers to pick', () => {
    expect(customisableQuickActions(user('cashier')).map((a) => a.id)).toEqual(['customers']);
    expect(customisableQuickActions(user('manager'))).toHaveLength(7);
  });
});
