import { describe, expect, it } from 'vitest';
import type { User } from '../../core/records';
import { userRoleLabel, type UserPermissions } from './records';
import {
  canAdjustPermissions,
  canManageUser,
  canResetPassword,
  canSetApprovalPin,
  canToggleActive,
  editBody,
  EMPTY_NEW_USER,
  grantableRoles,
  newUserBody,
  overridesOf,
  pinLengthOk,
  storeLabel,
  storeOptions,
  wantedFrom,
} from './rules';

function user(id: string, role: string, permissions: string[] = []): User {
  return { id, full_name: 'Compte ' + id, phone: '+2246200000' + id, role, store_id: null, is_active: true, permissions };
}

const admin = user('1', 'admin');
const admin2 = user('2', 'admin');
const manager = user('3', 'manager', ['users.manage']);
const manager2 = user('4', 'manager', ['users.manage']);
const plainManager = user('5', 'manager', ['stores.manage']);
const cashier = user('6', 'cashier');
const agent = user('7', 'agent');
const client = user('8', 'client');
const stranger = user('9', 'superviseur');

describe('who may act on whom', () => {
  it.each([
    ['nobody', null, cashier, false],
    ['admin → other admin', admin, admin2, true],
    ['admin → self', admin, admin, false],
    ['manager → cashier', manager, cashier, true],
    ['manager → agent', manager, agent, true],
    ['manager → other manager', manager, manager2, false],
    ['manager → admin', manager, admin, false],
    ['manager → self', manager, manager, false],
    ['manager without users.manage → cashier', plainManager, cashier, true],
    ['cashier → agent', cashier, agent, true],
    ['manager → unknown role', manager, stranger, true],
  ])('reset password: %s', (_, actor, target, expected) => {
    expect(canResetPassword(actor, target)).toBe(expected);
  });

  // [edit, activation, permissions, approval PIN]
  it.each([
    ['admin → self', admin, admin, [true, false, false, true]],
    ['admin → other admin', admin, admin2, [true, true, false, true]],
    ['admin → manager', admin, manager, [true, true, true, true]],
    ['admin → cashier', admin, cashier, [true, true, true, false]],
    ['manager → cashier', manager, cashier, [true, true, true, false]],
    ['manager → client', manager, client, [true, true, true, false]],
    ['manager → other manager', manager, manager2, [false, false, false, false]],
    ['manager → self', manager, manager, [false, false, false, false]],
    ['manager → admin', manager, admin, [false, false, false, false]],
    ['manager without users.manage → cashier', plainManager, cashier, [false, false, false, false]],
    ['nobody → cashier', null, cashier, [false, false, false, false]],
  ])('row actions: %s', (_, actor, target, expected) => {
    expect([
      canManageUser(actor, target),
      canToggleActive(actor, target),
      canAdjustPermissions(actor, target),
      canSetApprovalPin(actor, target),
    ]).toEqual(expected);
  });

  it.each([
    ['admin', admin, ['agent', 'cashier', 'manager', 'admin']],
    ['manager', manager, ['agent', 'cashier']],
    ['cashier', cashier, ['agent']],
    ['nobody', null, []],
  ])('roles the %s may give', (_, actor, expected) => {
    expect(grantableRoles(actor)).toEqual(expected);
  });

  it('labels the roles of this page, and an unknown one by its code', () => {
    expect(['client', 'agent', 'cashier', 'manager', 'admin', 'superviseur'].map(userRoleLabel)).toEqual([
      'Client',
      'Livreur',
      'Caissier',
      'Gérant',
      'Administrateur',
      'superviseur',
    ]);
  });
});

describe('permission overrides', () => {
  const permissions: UserPermissions = {
    catalog: { 'settings.manage': 'Réglages', 'users.manage': 'Utilisateurs', 'stores.manage': 'Magasins', 'pos.discount': 'Remise' },
    role_defaults: ['stores.manage', 'pos.discount'],
    // One override already stored: users.manage granted.
    effective: ['users.manage', 'stores.manage', 'pos.discount'],
  };

  it('starts from what is granted now', () => {
    expect(wantedFrom(permissions)).toEqual({
      'settings.manage': false,
      'users.manage': true,
      'stores.manage': true,
      'pos.discount': true,
    });
  });

  it.each([
    ['as opened', {}, { 'users.manage': true }],
    ['a default refused', { 'pos.discount': false }, { 'users.manage': true, 'pos.discount': false }],
    ['a default refused then ticked again', { 'pos.discount': true }, { 'users.manage': true }],
    ['the stored override taken back', { 'users.manage': false }, {}],
    ['everything granted', { 'settings.manage': true }, { 'settings.manage': true, 'users.manage': true }],
  ])('sends only the differences from the role: %s', (_, changes, expected) => {
    expect(overridesOf(permissions, { ...wantedFrom(permissions), ...changes })).toEqual(expected);
  });
});

describe('forms', () => {
  const filled = { ...EMPTY_NEW_USER, fullName: 'Mariama Bah', phone: '+224 620 00 00 50', password: 'assez-long' };

  it.each([
    ['no name', { fullName: '' }, null],
    ['a blank name', { fullName: '   ' }, null],
    ['no phone', { phone: '' }, null],
    ['no password', { password: '' }, null],
    ['no store, no PIN', {}, { full_name: 'Mariama Bah', phone: '+224 620 00 00 50', password: 'assez-long', role: 'agent' }],
    [
      'a store',
      { storeId: '3', role: 'cashier' },
      { full_name: 'Mariama Bah', phone: '+224 620 00 00 50', password: 'assez-long', role: 'cashier', store_id: '3' },
    ],
    [
      'a manager with a PIN',
      { role: 'manager', pin: '4826' },
      { full_name: 'Mariama Bah', phone: '+224 620 00 00 50', password: 'assez-long', role: 'manager', pin: '4826' },
    ],
    [
      'a PIN typed, then the role changed to cashier',
      { role: 'cashier', pin: '4826' },
      { full_name: 'Mariama Bah', phone: '+224 620 00 00 50', password: 'assez-long', role: 'cashier' },
    ],
  ] as const)('creation body: %s', (_, change, expected) => {
    expect(newUserBody({ ...filled, ...change })).toEqual(expected);
  });

  it.each([
    [{ fullName: 'Nouveau nom', role: 'cashier', storeId: '2' }, { full_name: 'Nouveau nom', role: 'cashier', store_id: '2' }],
    [{ fullName: '  ', role: 'cashier', storeId: '' }, { role: 'cashier', store_id: null }],
    [{ fullName: 'Nom', role: '', storeId: '' }, { full_name: 'Nom', store_id: null }],
  ])('edit body %j', (draft, expected) => {
    expect(editBody(draft)).toEqual(expected);
  });

  it.each([
    ['123', false],
    ['1234', true],
    ['ab12cd34', true],
    ['123456789', false],
    ['éééé', true],
    // Four characters outside the basic plane are eight UTF-16 units.
    ['😀😀😀😀', true],
    ['😀😀', false],
  ])('PIN %s has 4 to 8 characters: %s', (pin, expected) => {
    expect(pinLengthOk(pin)).toBe(expected);
  });

  it('names the store, or shows its id when it is not in the list', () => {
    const stores = [{ id: '1', name: 'Magasin Centre', address: null, city: null, phone: null, is_active: true }];
    expect([storeLabel(null, stores), storeLabel('1', stores), storeLabel('42', stores)]).toEqual(['—', 'Magasin Centre', '42']);
    const values = (kept?: string) => storeOptions(stores, kept).map((o) => o.value);
    expect([values(), values(''), values('1'), values('42')]).toEqual([['', '1'], ['', '1'], ['', '1'], ['', '42', '1']]);
  });
});
